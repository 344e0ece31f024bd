#pragma once
// Runs the built kirlet-recode as a user would, with its standard streams redirected to files.

#include <string>
#include <vector>

namespace kirlet::test {

struct Redirects {
    std::string input = "/dev/null"; // standard input
    std::string output;              // standard output; empty: captured
    bool appendOutput = false;       // open standard output as `>>` does
};

struct ProcessResult {
    int exitStatus = -1; // -1 when it was killed or did not end in time
    bool timedOut = false;
    std::string output; // what it wrote to standard output, when captured
    std::string errors; // what it wrote to standard error
};

// Runs kirlet-recode with arguments in workDirectory, in the C.UTF-8 locale. A run that takes longer
// than a few seconds is killed; files it writes are limited to 256 MiB.
ProcessResult RunRecode(const std::string& workDirectory, const std::vector<std::string>& arguments,
                        const Redirects& redirects = {});

} // namespace kirlet::test
