// A conversion ended by a signal half way leaves the old destination whole and nothing else behind:
// the new file has no name until it is complete; where it must have one, the signal handler removes it.
#include "scratch_files.h"
#include "text_generators.h"

#include "kirlet/recode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kirlet {
namespace {

using ::testing::ElementsAre;

struct Interruption {
    const char* name;
    int signal;
    bool namedTemporary; // as on a file system without unnamed files
};

void PrintTo(const Interruption& c, std::ostream* os) {
    *os << c.name;
}

class Interrupted : public ::testing::TestWithParam<Interruption> {};

// The child converts, tells the parent once it is half way, and waits there to be killed.
[[noreturn]] void ConvertUntilKilled(const test::ScratchDir& dir, int ready, bool namedTemporary) {
    InterruptCleanup cleanup;
    RecodeOptions options;
    options.namedTemporaryOnly = namedTemporary;
    options.cleanup = &cleanup;
    options.progress = [ready](std::uint64_t bytes) {
        if (bytes >= (4u << 20)) {
            [[maybe_unused]] const ssize_t told = ::write(ready, "x", 1);
            ::pause();
        }
    };
    try {
        Recoder().RecodeFile(dir / "in.txt", dir / "out.txt", options);
    } catch (...) {
    }
    ::_exit(3); // never here: the signal ends the child first
}

TEST_P(Interrupted, LeavesTheOldDestinationAndNoOtherFile) {
    const test::ScratchDir dir;
    test::Random random(3);
    std::string text;
    while (text.size() < (16u << 20)) {
        text += test::Lines(random, 10000, 0, 80);
    }
    test::WriteFile(dir / "in.txt", text);
    test::WriteFile(dir / "out.txt", "the old destination");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ends[0]);
        ConvertUntilKilled(dir, ends[1], GetParam().namedTemporary);
    }
    ::close(ends[1]);
    char byte = 0;
    ASSERT_EQ(::read(ends[0], &byte, 1), 1) << "the child did not get half way";
    ::close(ends[0]);
    if (GetParam().namedTemporary) {
        EXPECT_EQ(test::ListDirectory(dir.path()).size(), 3u) << "a named temporary file while it works";
    }
    ASSERT_EQ(::kill(child, GetParam().signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().signal) << "so that a shell sees 128 + the signal";
    EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt", "out.txt"));
    EXPECT_EQ(test::ReadFile(dir / "out.txt"), "the old destination");
}

const Interruption kInterruptions[] = {
    {"KillWithAnUnnamedFile", SIGKILL, false}, {"TermWithAnUnnamedFile", SIGTERM, false},
    {"IntWithANamedFile", SIGINT, true},       {"TermWithANamedFile", SIGTERM, true},
    {"HangUpWithANamedFile", SIGHUP, true},
};

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::ValuesIn(kInterruptions),
                         [](const ::testing::TestParamInfo<Interruption>& p) {
                             return std::string(p.param.name);
                         });

// The handlers are the process's only while the cleanup lives; a second one at once is refused.
TEST(InterruptCleanup, OneAtATimeAndTheOldHandlersComeBack) {
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    {
        InterruptCleanup cleanup;
        EXPECT_THROW(InterruptCleanup second, std::logic_error);
        struct sigaction during {};
        ASSERT_EQ(::sigaction(SIGTERM, nullptr, &during), 0);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    InterruptCleanup again; // and it can be made anew
}

} // namespace
} // namespace kirlet
