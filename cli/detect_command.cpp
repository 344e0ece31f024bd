#include "detect_command.h"

#include "reasons.h"

#include "kirlet/detect.h"
#include "kirlet/io_error.h"
#include "kirlet/source_file.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>
#include <vector>

namespace kirlet::cli {

namespace {

// Reads up to buffer.size() bytes of fd; the errno of a failure, or 0.
int ReadPrefix(int fd, std::vector<std::uint8_t>& buffer, std::size_t& size) {
    size = 0;
    while (size < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + size, buffer.size() - size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    return 0;
}

} // namespace

ExitStatus RunDetection(const CommandLine& commandLine, const Messages& messages, Console& console) {
    ExitStatus status = kAllConverted;
    std::vector<std::uint8_t> buffer(kDetectionPrefix);
    for (const std::string& file : commandLine.files) {
        const std::string name = Shown(file, messages);
        struct stat fileStatus {};
        UniqueFd opened;
        if (file != "-") {
            opened = file.empty() ? UniqueFd() : OpenSource(file, &fileStatus);
            if (!opened) {
                const int error = WhyNotOpened(file);
                console.Say(messages.Format(Message::CannotRead, {name, SystemReason(error)}));
                status = kSomeSkipped;
                continue;
            }
        }
        std::size_t size = 0;
        if (const int error = ReadPrefix(opened ? opened.get() : STDIN_FILENO, buffer, size); error != 0) {
            console.Say(messages.Format(Message::CannotRead, {name, SystemReason(error)}));
            status = kSomeSkipped;
            continue;
        }
        // A large file is looked at in windows spread over it, read in place.
        Detection detection;
        try {
            detection = DetectEncodingOf(opened ? opened.get() : STDIN_FILENO,
                                         std::span<const std::uint8_t>(buffer.data(), size), file);
        } catch (const IoError& error) {
            console.Say(messages.Format(Message::CannotRead, {name, SystemReason(error.systemError())}));
            status = kSomeSkipped;
            continue;
        }
        console.Print(messages.Format(Message::Detected, {name, EncodingName(detection.encoding),
                                                          std::to_string(detection.confidence)}));
        console.Print("\n");
    }
    if (!console.Flush()) {
        console.Say(messages.Format(Message::StandardOutputFailed, {SystemReason(console.outputError())}));
        status = kSomeSkipped;
    }
    return status;
}

} // namespace kirlet::cli
