#pragma once
// How far a conversion command has got, as the status line shows it while it runs: the file being
// converted (i of n), the bytes read of all there are, the share done, the speed and the time left
// ("файл 3 из 200, 612,0 из 800,0 МиБ (77%), 801,5 МиБ/с, осталось 1 с"). Numbers are written as the
// locale writes them: a decimal comma in Russian.

#include <QLocale>
#include <QString>

#include <chrono>
#include <cstdint>

class ConversionProgress {
public:
    using Clock = std::chrono::steady_clock;

    // totalBytes: the sizes of all the files, as they were when the run started.
    ConversionProgress(int files, std::uint64_t totalBytes, const QLocale& locale = QLocale(),
                       Clock::time_point started = Clock::now());

    // File index (from 0) is the one being converted; bytesRead of all the files have been read.
    void Update(int index, std::uint64_t bytesRead);
    // The sizes of all the files, once they are known (they are looked at while the first are done).
    void SetTotalBytes(std::uint64_t totalBytes) { totalBytes_ = totalBytes; }

    QString Text(Clock::time_point now = Clock::now()) const;

private:
    QString Mebibytes(std::uint64_t bytes) const;
    QString TimeLeft(double seconds) const;

    int files_;
    std::uint64_t totalBytes_;
    QLocale locale_;
    Clock::time_point started_;
    int index_ = 0;
    std::uint64_t bytesRead_ = 0;
};
