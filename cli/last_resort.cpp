/*
 * Installs a terminate handler that works without allocating: it writes a message stored
 * beforehand straight to the descriptor and leaves by _exit, skipping destructors and exit
 * handlers.
 */
#include "last_resort.h"

#include "file_report.h"

#include <exception>
#include <unistd.h>

namespace kirlet::cli {

namespace {

std::string_view terminateMessage; // set once, before anything can fail; read by the handler alone

void WriteAll(std::string_view text) {
    while (!text.empty()) {
        // write may take part of the text; the rest goes round again.
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

[[noreturn]] void SayAndEnd() {
    WriteAll("kirlet-recode: ");
    WriteAll(terminateMessage);
    WriteAll("\n");
    ::_exit(kFailed);
}

} // namespace

void EndQuietlyOnTerminate(std::string_view message) {
    terminateMessage = message;
    std::set_terminate(SayAndEnd);
}

} // namespace kirlet::cli
