#pragma once
// What converting one file has to say, gathered while it runs (perhaps on a worker thread) and told
// by the main thread in the order of the files, so that a run with several jobs reads as one without.

#include <algorithm>
#include <string>
#include <vector>

namespace kirlet::cli {

enum ExitStatus : int {
    kAllConverted = 0,
    kSomeSkipped = 1, // those sources were skipped (not opened, not convertible, a name already written)
    kFailed = 2,      // an I/O error with some file, wrong arguments, no memory
};

struct FileReport {
    std::string output;                // for standard output: what a dry run would write
    std::string converted;             // -v: "SOURCE -> DESTINATION", or the destination kept
    std::vector<std::string> messages; // for standard error, each without the program's name
    ExitStatus status = kAllConverted;
    bool fatal = false; // the run cannot go on after this file (no memory, standard output lost)

    void Warn(std::string message) { messages.push_back(std::move(message)); }
    void Fail(ExitStatus worse, std::string message) {
        messages.push_back(std::move(message));
        status = std::max(status, worse);
    }
};

} // namespace kirlet::cli
