#pragma once
// The line on a terminal that tells how far a long run has got: files done, bytes, speed. It appears
// only once the run has taken a second, and is wiped before anything else is said and at the end.

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace kirlet::cli {

class ProgressLine {
public:
    // Shows nothing unless terminal is true.
    ProgressLine(std::FILE* stream, bool terminal, std::size_t files);
    ~ProgressLine() { Wipe(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // bytesInFile of the file being converted have been read.
    void Update(std::uint64_t bytesInFile);
    // The file being converted is done.
    void FileDone(std::uint64_t bytesInFile);
    // Clears the line, if it is shown, so that a message can take its place.
    void Wipe();

private:
    using Clock = std::chrono::steady_clock;
    void Show(Clock::time_point now);

    std::FILE* stream_;
    bool terminal_;
    std::size_t files_;
    std::size_t filesDone_ = 0;
    std::uint64_t bytesBefore_ = 0; // of the files done
    std::uint64_t bytes_ = 0;
    Clock::time_point started_ = Clock::now();
    Clock::time_point shown_{};
    bool visible_ = false;
};

} // namespace kirlet::cli
