#include "progress_line.h"

#include "texts.h"

namespace kirlet::cli {

namespace {

constexpr std::chrono::seconds kQuietStart{1};
constexpr std::chrono::milliseconds kRedrawEvery{100};
constexpr double kMebibyte = 1024.0 * 1024.0;

} // namespace

ProgressLine::ProgressLine(std::FILE* stream, bool terminal, std::size_t files)
    : stream_(stream), terminal_(terminal), files_(files) {}

void ProgressLine::Update(std::uint64_t bytesInFile) {
    bytes_ = bytesBefore_ + bytesInFile;
    if (!terminal_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - started_ >= kQuietStart && now - shown_ >= kRedrawEvery) {
        Show(now);
    }
}

void ProgressLine::FileDone(std::uint64_t bytesInFile) {
    ++filesDone_;
    Update(bytesInFile);
    bytesBefore_ = bytes_;
}

void ProgressLine::Show(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const double mebibytes = static_cast<double>(bytes_) / kMebibyte;
    std::fprintf(stream_, "\r%s: %s %zu %s %zu, %.1f %s, %.1f %s\033[K", texts::kProgram, texts::kFile,
                 filesDone_ + (filesDone_ < files_ ? 1 : 0), texts::kOf, files_, mebibytes, texts::kMebibytes,
                 mebibytes / seconds, texts::kPerSecond);
    std::fflush(stream_);
    shown_ = now;
    visible_ = true;
}

void ProgressLine::Wipe() {
    if (visible_) {
        std::fputs("\r\033[K", stream_);
        std::fflush(stream_);
        visible_ = false;
    }
}

} // namespace kirlet::cli
