// Nothing left behind: a signal over thousands of small files with every job at work removes every
// hidden file; what kill -9 leaves, the next run into that directory removes, and only that.
#include "recode_process.h"
#include "sample_texts.h"
#include "scratch_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kirlet {
namespace {

using test::ScratchDir;
using test::WriteFile;
using ::testing::IsEmpty;

const std::string& kOld = test::kPrivetWp42;
const std::string& kNew = test::kPrivetConverted;
constexpr int kFiles = 3000;

std::vector<std::string> Hidden(const std::string& directory) {
    std::vector<std::string> hidden;
    for (const std::string& name : test::ListDirectory(directory)) {
        if (name.starts_with(".kirlet-")) {
            hidden.push_back(name);
        }
    }
    return hidden;
}

std::string Name(int i) {
    return "f" + std::to_string(10000 + i) + ".txt";
}

// out/src/ with an older result of each source, which a run replaces: each replacement has a hidden
// name for a moment, however the file system makes new files.
void WriteOldResults(const ScratchDir& work) {
    for (int i = 0; i < kFiles; ++i) {
        WriteFile(work / ("out/src/" + Name(i)), "old result\r\n");
    }
}

// src/ with kFiles small files, and their old results.
void MakeTree(const ScratchDir& work) {
    ASSERT_EQ(::mkdir((work / "src").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((work / "out").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((work / "out/src").c_str(), 0755), 0);
    std::string text;
    for (int line = 0; line < 20; ++line) {
        text += kOld;
    }
    for (int i = 0; i < kFiles; ++i) {
        WriteFile(work / ("src/" + Name(i)), text);
    }
    WriteOldResults(work);
}

// Starts kirlet-recode in work with arguments, its standard streams on /dev/null.
pid_t Start(const ScratchDir& work, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {test::RecodeBinary()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = test::RunEnvironment("C");
    std::vector<char*> argvPointers;
    for (std::string& argument : argv) {
        argvPointers.push_back(argument.data());
    }
    argvPointers.push_back(nullptr);
    std::vector<char*> environmentPointers;
    for (std::string& variable : environment) {
        environmentPointers.push_back(variable.data());
    }
    environmentPointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addchdir_np(&actions, work.path().c_str());
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(),
                                    environmentPointers.data());
    ::posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0);
    return pid;
}

// Signals the run somewhere in its middle, delay after it has replaced its first file (however slowly
// it starts, under a sanitizer too); answers how it ended (a wait status).
int InterruptAfter(const ScratchDir& work, pid_t pid, int signal, std::chrono::microseconds delay) {
    const std::string first = work / ("out/src/" + Name(0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (test::ReadFile(first) == "old result\r\n" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(delay);
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Every result whole: the old one or the new one, never a mixture.
void ExpectEveryFileWhole(const ScratchDir& work) {
    std::string converted;
    for (int line = 0; line < 20; ++line) {
        converted += kNew;
    }
    int bad = 0;
    for (const std::string& name : test::ListDirectory(work / "out/src")) {
        const std::string text = test::ReadFile(work / ("out/src/" + name));
        bad += (text == converted || text == "old result\r\n") ? 0 : 1;
    }
    EXPECT_EQ(bad, 0);
}

TEST(Leftovers, ASignalOverManySmallFilesWithEveryJobLeavesNone) {
    const ScratchDir work;
    MakeTree(work);
    std::minstd_rand random(17);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(::strsignal(signal)) + ", round " + std::to_string(round));
            WriteOldResults(work);
            const pid_t pid = Start(work, {"-q", "-r", "-d", "out", "src"});
            const auto delay = std::chrono::microseconds(random() % 20000);
            const int status = InterruptAfter(work, pid, signal, delay);
            EXPECT_TRUE(
                (WIFSIGNALED(status) && WTERMSIG(status) == signal) ||
                (WIFEXITED(status) && (WEXITSTATUS(status) == 128 + signal || WEXITSTATUS(status) == 0)))
                << status;
            EXPECT_THAT(Hidden(work / "out/src"), IsEmpty());
            ExpectEveryFileWhole(work);
        }
    }
}

// kill -9 gives no handler a chance; the hidden files it leaves go with the next run there.
TEST(Leftovers, WhatKillLeavesTheNextRunRemoves) {
    const ScratchDir work;
    MakeTree(work);
    std::minstd_rand random(9);
    std::size_t left = 0;
    for (int round = 0; round < 20 && left == 0; ++round) {
        WriteOldResults(work);
        const pid_t pid = Start(work, {"-q", "-r", "-d", "out", "src"});
        InterruptAfter(work, pid, SIGKILL, std::chrono::microseconds(random() % 20000));
        left = Hidden(work / "out/src").size();
        ExpectEveryFileWhole(work);
    }
    if (left == 0) {
        GTEST_SKIP() << "no kill in 20 came while a file had a hidden name";
    }
    WriteFile(work / "one.txt", kOld);
    test::Redirects redirects;
    redirects.locale = "C";
    const test::ProcessResult next = test::RunRecode(work.path(), {"-d", "out/src", "one.txt"}, redirects);
    EXPECT_EQ(next.exitStatus, 0) << next.errors;
    EXPECT_THAT(Hidden(work / "out/src"), IsEmpty()) << left << " left by kill -9";
}

// A process that has ended, for its number.
pid_t DeadProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// Which hidden files a run removes: only those whose writer is gone, known by the lock a writer
// holds, not by its process number alone.
TEST(Leftovers, ARunRemovesOnlyWhatNobodyHolds) {
    const ScratchDir work;
    ASSERT_EQ(::mkdir((work / "out").c_str(), 0755), 0);
    WriteFile(work / "a.txt", kOld);
    const std::string dead = std::to_string(DeadProcess());
    const std::string live = std::to_string(::getpid());
    const std::string gone = ".kirlet-" + dead + "-aBcDeFgHiJ.tmp";        // its writer is gone
    const std::string held = ".kirlet-" + dead + "-kLmNoPqRsT.tmp";        // a live process holds it
    const std::string young = ".kirlet-" + live + "-uVwXyZ0123.tmp";       // its writer lives, just made
    const std::string foreign = ".kirlet-notours.tmp";                     // not a name of ours
    const std::string othersUsers = ".kirlet-" + dead + "-4567890abc.tmp"; // another user's
    for (const std::string& name : {gone, held, young, foreign, othersUsers}) {
        WriteFile(work / ("out/" + name), "half a file");
    }
    const int holder = ::open((work / ("out/" + held)).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((work / ("out/" + othersUsers)).c_str(), 1234, 1234), 0);
    }
    test::Redirects redirects;
    redirects.locale = "C";
    if (root) {
        redirects.user = test::UnprivilegedUser();
        ASSERT_EQ(::chown(work.path().c_str(), *redirects.user, *redirects.user), 0);
        ASSERT_EQ(::chown((work / "out").c_str(), *redirects.user, *redirects.user), 0);
        for (const std::string& name : {gone, held, young, foreign}) {
            ASSERT_EQ(::chown((work / ("out/" + name)).c_str(), *redirects.user, *redirects.user), 0);
        }
    }
    const test::ProcessResult result = test::RunRecode(work.path(), {"-d", "out", "a.txt"}, redirects);
    ::close(holder);
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    std::vector<std::string> expected = {foreign, held, young};
    if (root) {
        expected.push_back(othersUsers);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Hidden(work / "out"), expected);
    EXPECT_EQ(test::ReadFile(work / "out/a.txt"), kNew);
}

} // namespace
} // namespace kirlet
