/*
 * Converts one named file into another, passing the source's status to the destination and
 * committing only after the whole conversion has succeeded.
 */
#include "destination_file.h"
#include "kirlet/recode.h"
#include "kirlet/source_file.h"

namespace kirlet {

bool RecodeFile(const std::string& source, const std::string& destination, const RecodeOptions& options) {
    struct stat sourceStatus {};
    UniqueFd input;
    // An empty source name stands for no input at all, never for standard input.
    if (!source.empty()) {
        input = OpenSource(source, &sourceStatus);
        // Returns before the destination is opened, so a source that gives no descriptor leaves it
        // alone.
        if (!input) {
            return false;
        }
    }
    detail::DestinationFile output(destination, input ? &sourceStatus : nullptr);
    RecodeStats stats;
    if (input) {
        stats = RecodeStream(input.get(), output.fd(), source, destination, options);
    }
    const bool keepTime = input && options.keepModificationTime;
    input.reset();
    // An exception from the conversion skips this, and the caller's stats are set only after it.
    output.Commit(keepTime ? &sourceStatus.st_mtim : nullptr);
    if (options.stats != nullptr) {
        *options.stats = stats;
    }
    return true;
}

} // namespace kirlet
