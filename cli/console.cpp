#include "console.h"

#include <cerrno>
#include <unistd.h>

namespace kirlet::cli {

int WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

void Console::Say(std::string_view line) {
    Flush();
    if (progress_ != nullptr) {
        progress_->Wipe();
    }
    std::string message = "kirlet-recode: ";
    message += line;
    message += '\n';
    WriteAll(errorFd_, message); // a message that cannot be told has nowhere else to go
}

void Console::SayPlain(std::string_view line) {
    Flush();
    if (progress_ != nullptr) {
        progress_->Wipe();
    }
    WriteAll(errorFd_, std::string(line) + "\n");
}

void Console::Print(std::string_view text) {
    if (outputError_ != 0) {
        return;
    }
    buffer_ += text;
    if (buffer_.size() >= kBufferSize) {
        Flush();
    }
}

bool Console::Flush() {
    if (outputError_ == 0 && !buffer_.empty()) {
        outputError_ = WriteAll(outputFd_, buffer_);
    }
    buffer_.clear();
    return outputError_ == 0;
}

} // namespace kirlet::cli
