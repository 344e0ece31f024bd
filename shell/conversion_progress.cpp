/*
 * Turns the index of the current file, the bytes read and the time since the start into one line
 * of status text. Update only stores its two figures; Text works out the share, the speed and the
 * time left anew at each call and changes nothing. The time left assumes that the remaining bytes
 * go at the average speed of the run so far.
 */
#include "conversion_progress.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMebibyte = 1024.0 * 1024.0;
// Before this much of the run has passed, the speed says too little to tell the time left.
constexpr double kSecondsBeforeTimeLeft = 1.0;

} // namespace

ConversionProgress::ConversionProgress(int files, std::uint64_t totalBytes, const QLocale& locale,
                                       Clock::time_point started)
    : files_(files), totalBytes_(totalBytes), locale_(locale), started_(started) {
    locale_.setNumberOptions(QLocale::OmitGroupSeparator);
}

void ConversionProgress::Update(int index, std::uint64_t bytesRead) {
    index_ = index;
    bytesRead_ = bytesRead;
}

QString ConversionProgress::Mebibytes(std::uint64_t bytes) const {
    return locale_.toString(static_cast<double>(bytes) / kMebibyte, 'f', 1);
}

QString ConversionProgress::TimeLeft(double seconds) const {
    // Rounded up before the unit is chosen, so 0.2 s shows as 1 s, and 59.3 s becomes 60 and shows
    // as "1 мин 0 с".
    const auto whole = static_cast<long long>(std::ceil(seconds));
    if (whole < 60) {
        return QStringLiteral("%1 с").arg(whole);
    }
    if (whole < 3600) {
        return QStringLiteral("%1 мин %2 с").arg(whole / 60).arg(whole % 60);
    }
    return QStringLiteral("%1 ч %2 мин").arg(whole / 3600).arg(whole % 3600 / 60);
}

QString ConversionProgress::Text(Clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const double speed = seconds > 0 ? static_cast<double>(bytesRead_) / kMebibyte / seconds : 0.0;
    // Files may grow while they are read: the share never passes the whole.
    const std::uint64_t total = std::max(totalBytes_, bytesRead_);
    // With no bytes to measure by, the share counts files instead: index 1 of 4 gives 25%.
    const double share = total > 0    ? static_cast<double>(bytesRead_) / static_cast<double>(total)
                         : files_ > 0 ? static_cast<double>(index_) / files_
                                      : 0.0;
    QString text = QStringLiteral("файл %1 из %2, %3 из %4 МиБ (%5%), %6 МиБ/с")
                       .arg(index_ + 1)
                       .arg(files_)
                       .arg(Mebibytes(bytesRead_), Mebibytes(total))
                       .arg(static_cast<int>(share * 100))
                       .arg(locale_.toString(speed, 'f', 1));
    if (seconds >= kSecondsBeforeTimeLeft && bytesRead_ > 0 && total > bytesRead_) {
        // With 200 of 800 bytes read in 10 s, 10 * 600 / 200 leaves 30 s.
        text += QStringLiteral(", осталось ") +
                TimeLeft(seconds * static_cast<double>(total - bytesRead_) / static_cast<double>(bytesRead_));
    }
    return text;
}
