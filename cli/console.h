#pragma once
// kirlet-recode's two standard streams: messages on standard error, each a line of its own behind the
// program's name, and text on standard output, buffered, with the first failure to write kept.

#include "progress_line.h"

#include <string>
#include <string_view>

namespace kirlet::cli {

class Console {
public:
    Console(int outputFd, int errorFd) : outputFd_(outputFd), errorFd_(errorFd) {}
    ~Console() { Flush(); }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The progress line to wipe before a message; may be null.
    void SetProgress(ProgressLine* progress) { progress_ = progress; }

    // "kirlet-recode: <line>" on standard error; what standard output holds is written first, so that
    // the two keep their order where they meet.
    void Say(std::string_view line);
    // A line of its own on standard error, as it is (the hint after a usage error).
    void SayPlain(std::string_view line);
    // Text for standard output, written when the buffer fills or on Flush.
    void Print(std::string_view text);
    // Writes what is buffered; false when standard output could not take all of it, now or before.
    bool Flush();
    // The errno of the first write to standard output that failed; 0 when none did.
    int outputError() const { return outputError_; }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    int outputFd_;
    int errorFd_;
    ProgressLine* progress_ = nullptr;
    std::string buffer_;
    int outputError_ = 0;
};

// While it lives, console wipes progress before each message; it must not outlive progress, which
// goes first should the run end in an exception.
class ProgressOnConsole {
public:
    ProgressOnConsole(Console& console, ProgressLine& progress) : console_(console) {
        console_.SetProgress(&progress);
    }
    ~ProgressOnConsole() { console_.SetProgress(nullptr); }
    ProgressOnConsole(const ProgressOnConsole&) = delete;
    ProgressOnConsole& operator=(const ProgressOnConsole&) = delete;

private:
    Console& console_;
};

// Writes all of text to fd, retrying where a signal cut a write short; the errno of a failure, or 0.
int WriteAll(int fd, std::string_view text);

} // namespace kirlet::cli
