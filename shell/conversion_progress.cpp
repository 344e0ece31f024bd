#include "conversion_progress.h"

namespace {

constexpr double kMebibyte = 1024.0 * 1024.0;

} // namespace

ConversionProgress::ConversionProgress(int files, Clock::time_point started)
    : files_(files), started_(started) {}

void ConversionProgress::StartFile(int index) {
    index_ = index;
    bytesInFile_ = 0;
}

void ConversionProgress::Read(std::uint64_t bytesInFile) {
    bytesInFile_ = bytesInFile;
}

void ConversionProgress::FileDone() {
    bytesBefore_ += bytesInFile_;
    bytesInFile_ = 0;
}

QString ConversionProgress::Text(Clock::time_point now) const {
    const double mebibytes = static_cast<double>(bytesBefore_ + bytesInFile_) / kMebibyte;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const double speed = seconds > 0 ? mebibytes / seconds : 0.0;
    return QStringLiteral("файл %1 из %2, %3 МиБ, %4 МиБ/с")
        .arg(index_ + 1)
        .arg(files_)
        .arg(mebibytes, 0, 'f', 1)
        .arg(speed, 0, 'f', 1);
}
