#pragma once
// How far a conversion command has got, as the status line shows it while it runs: the file being
// converted (i of n), the bytes read so far and the speed, in the words of the command line's
// progress line ("файл 3 из 200, 612.0 МиБ, 801.5 МиБ/с").

#include <QString>

#include <chrono>
#include <cstdint>

class ConversionProgress {
public:
    using Clock = std::chrono::steady_clock;

    explicit ConversionProgress(int files, Clock::time_point started = Clock::now());

    // File index (from 0) is being converted; bytesInFile of it have been read.
    void StartFile(int index);
    void Read(std::uint64_t bytesInFile);
    // The file being converted is done (or was left alone).
    void FileDone();

    // The files may be counted again while the command runs.
    void SetFiles(int files) { files_ = files; }

    QString Text(Clock::time_point now = Clock::now()) const;

private:
    int files_;
    int index_ = 0;
    std::uint64_t bytesBefore_ = 0; // of the files done
    std::uint64_t bytesInFile_ = 0;
    Clock::time_point started_;
};
