#include "progress_line.h"

#include "console.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <sys/ioctl.h>
#include <wchar.h>

namespace kirlet::cli {

namespace {

constexpr std::chrono::seconds kQuietStart{1};
constexpr std::chrono::milliseconds kRedrawEvery{100};
constexpr double kMebibyte = 1024.0 * 1024.0;

std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The bytes of the UTF-8 character that starts with lead (1 for a byte that starts none).
std::size_t Utf8Length(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// As much of text as fits in columns, as the locale reads its characters; where it reads none (our
// UTF-8 in the C locale), a character of UTF-8 takes one column.
std::string FitToColumns(std::string text, std::size_t columns) {
    std::mbstate_t state{};
    std::size_t at = 0;
    std::size_t used = 0;
    while (at < text.size()) {
        wchar_t character = 0;
        std::size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
        int width = 1;
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
            length = std::min(Utf8Length(static_cast<unsigned char>(text[at])), text.size() - at);
            state = std::mbstate_t{};
        } else {
            length = std::max<std::size_t>(length, 1);
            width = std::max(0, ::wcwidth(character));
        }
        if (used + static_cast<std::size_t>(width) > columns) {
            break;
        }
        used += static_cast<std::size_t>(width);
        at += length;
    }
    text.resize(at);
    return text;
}

} // namespace

ProgressLine::ProgressLine(int fd, bool shown, std::size_t files, const Messages& messages)
    : fd_(fd), enabled_(shown), files_(files), messages_(messages) {}

void ProgressLine::Refresh() {
    if (!enabled_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - started_ >= kQuietStart && now - shown_ >= kRedrawEvery) {
        Show(now);
    }
}

void ProgressLine::Show(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const double mebibytes = static_cast<double>(bytes_.load(std::memory_order_relaxed)) / kMebibyte;
    const std::size_t done = filesDone_.load(std::memory_order_relaxed);
    std::string text = "kirlet-recode: " +
                       messages_.Format(Message::Progress, {std::to_string(done + (done < files_ ? 1 : 0)),
                                                            std::to_string(files_), Decimal(mebibytes),
                                                            Decimal(mebibytes / seconds)});
    // Asked at every drawing, so that the line follows the window as it is resized (SIGWINCH) without
    // a handler of its own, which would break the engine's waits; the last column is left free, where
    // a terminal would wrap.
    struct winsize size {};
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        text = FitToColumns(std::move(text), size.ws_col - 1u);
    }
    WriteAll(fd_, "\r" + text + "\033[K");
    shown_ = now;
    visible_ = true;
}

void ProgressLine::Wipe() {
    if (visible_) {
        WriteAll(fd_, "\r\033[K");
        visible_ = false;
    }
}

} // namespace kirlet::cli
