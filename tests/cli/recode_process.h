#pragma once
// Runs the built kirlet-recode as a user would, with its standard streams redirected to files.

#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kirlet::test {

// How the program is started.
struct Redirects {
    std::string input = "/dev/null"; // standard input
    std::string output;              // standard output; empty: captured
    bool appendOutput = false;       // open standard output as `>>` does
    bool closeOutput = false;        // start with standard output closed, as `>&-` does
    bool closeInput = false;         // start with standard input closed, as `<&-` does
    // LC_ALL for the run; empty: no locale variable at all. The program speaks English in C.UTF-8.
    // The other locales are the tests' own (LOCPATH), where they could be made.
    std::string locale = "C.UTF-8";
    std::vector<std::string> environment;       // more variables ("NAME=value")
    std::optional<uid_t> user;                  // run as this user (and group), not as the test's
    std::vector<std::pair<int, rlim_t>> limits; // resource limits (RLIMIT_...) of the run
};

struct ProcessResult {
    int exitStatus = -1; // -1 when it was killed or did not end in time
    bool timedOut = false;
    std::string output; // what it wrote to standard output, when captured
    std::string errors; // what it wrote to standard error
};

// The program the tests run: the one built beside them, or another build named by the environment
// variable KIRLET_RECODE_UNDER_TEST (to show what an older version does with a test).
const char* RecodeBinary();

// Runs kirlet-recode with arguments in workDirectory. A run that takes longer than a few seconds is
// killed; files it writes are limited to 256 MiB.
ProcessResult RunRecode(const std::string& workDirectory, const std::vector<std::string>& arguments,
                        const Redirects& redirects = {});

// The environment a run gets: the test's, its locale variables replaced by LC_ALL=locale (none when
// locale is empty) and LOCPATH naming the tests' own locales.
std::vector<std::string> RunEnvironment(const std::string& locale);

// Whether the tests' locales have locale ("ru_RU.KOI8-R"); the C locales are always there.
bool LocaleAvailable(const std::string& locale);

// An unprivileged user to run as (nobody), when the test runs as root; empty otherwise.
std::optional<uid_t> UnprivilegedUser();

} // namespace kirlet::test
