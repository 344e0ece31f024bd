#include "progress_line.h"

#include "console.h"

#include <cstdio>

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

} // namespace

ProgressLine::ProgressLine(int fd, bool terminal, std::size_t files, const Messages& messages)
    : fd_(fd), terminal_(terminal), files_(files), messages_(messages) {}

void ProgressLine::Refresh() {
    if (!terminal_) {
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
    const std::string line =
        "\rkirlet-recode: " +
        messages_.Format(Message::Progress,
                         {std::to_string(done + (done < files_ ? 1 : 0)), std::to_string(files_),
                          Decimal(mebibytes), Decimal(mebibytes / seconds)}) +
        "\033[K";
    WriteAll(fd_, line);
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
