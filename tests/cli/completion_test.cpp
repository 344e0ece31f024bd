// The bash completion of kirlet-recode as a user meets it: an interactive bash on a terminal, the
// completion loaded, a line typed with Tab and run. Whatever the completion inserts must reach the
// program as the word offered, not as what the shell makes of it.
#include "scratch_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kirlet {
namespace {

using test::ScratchDir;

const std::string kCompletion = std::string(KIRLET_PACKAGING_DIR) + "/bash-completion/kirlet-recode";

// An interactive bash on a terminal of its own, where kirlet-recode is a function that prints the
// words it was given ("ARGS:[--mask][*.txt]").
class InteractiveBash {
public:
    explicit InteractiveBash(const ScratchDir& work) {
        test::WriteFile(work / "rc",
                        "PS1='$ '\n"
                        "source '" +
                            kCompletion +
                            "'\n"
                            "kirlet-recode() { printf 'ARGS:'; printf '[%s]' \"$@\"; printf '\\n'; }\n"
                            "printf 'COMPLETE:%s\\n' \"$(complete -p kirlet-recode)\"\n"
                            "cd '" +
                            work.path() + "'\n");
        pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            ::setenv("TERM", "dumb", 1);
            ::setenv("INPUTRC", "/dev/null", 1);
            const std::string rc = work / "rc";
            ::execlp("bash", "bash", "--noprofile", "--rcfile", rc.c_str(), "-i",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    ~InteractiveBash() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0) {
            ::close(terminal_);
        }
    }

    bool started() const { return pid_ > 0; }

    void Type(const std::string& keys) const {
        EXPECT_EQ(::write(terminal_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // What the terminal shows until it has shown count lines that start with prefix (or a few seconds
    // have gone by): those lines, without prefix.
    std::vector<std::string> Lines(const std::string& prefix, std::size_t count) {
        std::vector<std::string> found;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (found.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{terminal_, POLLIN, 0};
            if (::poll(&ready, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                shown_.append(buffer, static_cast<std::size_t>(got));
            }
            found.clear();
            for (std::size_t at = shown_.find(prefix); at != std::string::npos;
                 at = shown_.find(prefix, at + 1)) {
                const std::size_t end = shown_.find_first_of("\r\n", at);
                if (end == std::string::npos) {
                    break;
                }
                found.push_back(shown_.substr(at + prefix.size(), end - at - prefix.size()));
            }
        }
        return found;
    }

    const std::string& shown() const { return shown_; }

private:
    int terminal_ = -1;
    pid_t pid_ = -1;
    std::string shown_;
};

struct CompletionCase {
    std::string typed; // after "kirlet-recode ", then Tab and Enter
    std::string words; // what the program is given
};

TEST(BashCompletion, OffersWordsThatReachTheProgramAsOffered) {
    const ScratchDir work;
    for (const char* name : {"x.txt", "y.txt", "with space.txt", "it's.txt"}) {
        test::WriteFile(work / name, "x");
    }
    ASSERT_EQ(::mkdir((work / "out dir").c_str(), 0755), 0);
    // clang-format off
    const CompletionCase cases[] = {
        {"--mask *.t", "[--mask][*.txt]"},           // not x.txt y.txt
        {"-r --mask=*.T", "[-r][--mask=*.TXT]"},
        {"--mask '*.t", "[--mask][*.txt]"},
        {"--eol=l", "[--eol=lf]"},
        {"--eol c", "[--eol][crlf]"},
        {"--from=koi", "[--from=koi8-r]"},
        {"--from mac", "[--from][mac-cyrillic]"},
        {"-d ou", "[-d][out dir/]"},
        {"--directory=ou", "[--directory=out dir/]"},
        {"-d out\\ dir/ wi", "[-d][out dir/][with space.txt]"},
        {"it", "[it's.txt]"},
        {"--verb", "[--verbose]"},
        {"--no-cl", "[--no-clobber]"},
    };
    // clang-format on
    InteractiveBash bash(work);
    ASSERT_TRUE(bash.started());
    const std::vector<std::string> registered = bash.Lines("COMPLETE:", 1);
    ASSERT_EQ(registered, std::vector<std::string>{"complete -F _kirlet_recode kirlet-recode"})
        << bash.shown();
    for (const CompletionCase& c : cases) {
        bash.Type("kirlet-recode " + c.typed + "\t\n");
    }
    const std::vector<std::string> given = bash.Lines("ARGS:", std::size(cases));
    ASSERT_EQ(given.size(), std::size(cases)) << bash.shown();
    for (std::size_t i = 0; i < given.size(); ++i) {
        EXPECT_EQ(given[i], cases[i].words) << "kirlet-recode " << cases[i].typed << "<Tab>";
    }
}

} // namespace
} // namespace kirlet
