// kirlet-recode's extras for script users: UTF-8 output, keeping dates, dry runs, the progress line.
#include "recode_process.h"
#include "scratch_files.h"
#include "text_generators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kirlet {
namespace {

using test::ProcessResult;
using test::ReadFile;
using test::RunRecode;
using test::ScratchDir;
using test::WriteFile;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string kFixtures = KIRLET_FIXTURES_DIR;

class KirletRecodeExtras : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return work / name; }
    ProcessResult Run(const std::vector<std::string>& arguments) const { return RunRecode(work.path(), arguments); }

    ScratchDir work;
};

// What glibc's iconv makes of Windows-1251 bytes.
std::string IconvToUtf8(const ScratchDir& scratch, const std::string& windows1251) {
    WriteFile(scratch / "iconv.in", windows1251);
    const std::string command =
        "iconv -f CP1251 -t UTF-8 < '" + (scratch / "iconv.in") + "' > '" + (scratch / "iconv.out") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(scratch / "iconv.out");
}

std::string EveryByteOnALine() {
    std::string line;
    for (int b = 0; b < 256; ++b) {
        if (b != 0x0D && b != 0x1A) {
            line += static_cast<char>(b);
        }
    }
    return line + "\r\n";
}

TEST_F(KirletRecodeExtras, Utf8OutputIsWhatIconvMakesOfTheWindows1251Output) {
    std::vector<std::pair<std::string, std::string>> inputs = {
        {"letter", ReadFile(kFixtures + "/wp42_letter.txt")},
        {"every byte", EveryByteOnALine()},
    };
    for (unsigned seed = 1; seed <= 3; ++seed) {
        test::Random random(seed);
        inputs.emplace_back("random bytes " + std::to_string(seed), test::RandomBytes(random, 200000));
        inputs.emplace_back("line ends " + std::to_string(seed), test::LineEndHeavyMix(random, 200000, false));
    }
    const ScratchDir scratch;
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        WriteFile(Path("in.txt"), bytes);
        const ProcessResult windows1251 = Run({"-q", "in.txt"});
        const ProcessResult utf8 = Run({"-q", "-u", "in.txt"});
        const ProcessResult utf8Long = Run({"-q", "--utf8", "in.txt"});
        ASSERT_EQ(windows1251.exitStatus, 0);
        ASSERT_EQ(utf8.exitStatus, 0);
        EXPECT_TRUE(utf8.output == IconvToUtf8(scratch, windows1251.output));
        EXPECT_TRUE(utf8Long.output == utf8.output);
    }
}

TEST_F(KirletRecodeExtras, Utf8GoesIntoTheDirectoryToo) {
    WriteFile(Path("a.txt"), "\x90\xE9\xE1\xA3\xA6\xEB\r\n"); // "Привет"
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
    ASSERT_EQ(Run({"-u", "-d", "out", "a.txt"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(Path("out/a.txt")), "Привет\r\n");
}

TEST_F(KirletRecodeExtras, KeepDateGivesTheDestinationTheSourcesModificationTime) {
    WriteFile(Path("a.txt"), "a\r\n");
    const timespec old[2] = {{981158400, 0}, {981158400, 123456789}}; // 3 February 2001
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("a.txt").c_str(), old, 0), 0);
    ASSERT_EQ(::mkdir(Path("kept").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Path("new").c_str(), 0755), 0);
    ASSERT_EQ(Run({"-k", "-d", "kept", "a.txt"}).exitStatus, 0);
    ASSERT_EQ(Run({"-d", "new", "a.txt"}).exitStatus, 0);
    struct stat kept {};
    struct stat fresh {};
    ASSERT_EQ(::stat(Path("kept/a.txt").c_str(), &kept), 0);
    ASSERT_EQ(::stat(Path("new/a.txt").c_str(), &fresh), 0);
    EXPECT_EQ(kept.st_mtim.tv_sec, old[1].tv_sec);
    EXPECT_EQ(kept.st_mtim.tv_nsec, old[1].tv_nsec);
    EXPECT_GT(fresh.st_mtim.tv_sec, old[1].tv_sec);
    EXPECT_EQ(ReadFile(Path("kept/a.txt")), "a\r\n");
}

TEST_F(KirletRecodeExtras, DryRunNamesWhatWouldBeWrittenAndTheCutLinesAndWritesNothing) {
    WriteFile(Path("a.txt"), "a\r\n");
    WriteFile(Path("long.txt"), "short\r\n" + std::string(300, 'x') + "\r\nshort\r\n" + std::string(256, 'y'));
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);

    const ProcessResult toDirectory = Run({"-n", "-d", "out", "a.txt", "long.txt"});
    EXPECT_EQ(toDirectory.exitStatus, 0);
    EXPECT_EQ(toDirectory.output, "a.txt -> out/a.txt\n"
                                  "long.txt -> out/long.txt\n"
                                  "  строка 2: 300 байт, будет укорочена до 255\n"
                                  "  строка 4: 256 байт, будет укорочена до 255\n");
    EXPECT_THAT(test::ListDirectory(Path("out")), IsEmpty());

    const ProcessResult toOutput = Run({"--dry-run", "a.txt", "missing.txt"});
    EXPECT_EQ(toOutput.exitStatus, 1);
    EXPECT_EQ(toOutput.output, "a.txt -> стандартный вывод\n");
    EXPECT_THAT(toOutput.errors, HasSubstr("missing.txt"));
}

// kirlet-recode reading from a pipe that the test feeds slowly, its standard error a terminal or not.
struct SlowRun {
    int exitStatus = -1;
    std::string output;
    std::string errors;
};

SlowRun RunFedSlowly(bool errorsOnTerminal) {
    // Every descriptor is closed on exec: the program must hold only its own ends, or it would never
    // see the end of its input.
    int input[2];
    int output[2];
    EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
    int terminal = -1;
    int terminalSide = -1;
    const ScratchDir scratch;
    int errors = -1;
    if (errorsOnTerminal) {
        EXPECT_EQ(::openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr), 0);
        ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
        ::fcntl(terminalSide, F_SETFD, FD_CLOEXEC);
        errors = terminalSide;
    } else {
        errors = ::open((scratch / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    char program[] = KIRLET_RECODE_BINARY;
    char* argv[] = {program, nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    ::close(errors);

    // Two lines, 1.5 s apart: the run takes longer than a second.
    EXPECT_EQ(::write(input[1], "a\r\n", 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(::write(input[1], "b\r\n", 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(input[1]);

    SlowRun run;
    char buffer[4096];
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) {
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (errorsOnTerminal) {
        pollfd ready{terminal, POLLIN, 0};
        while (::poll(&ready, 1, 200) > 0) {
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            run.errors.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(terminal);
    } else {
        run.errors = ReadFile(scratch / "stderr");
    }
    return run;
}

TEST(KirletRecodeProgress, ShownOnATerminalWhenTheRunTakesLongerThanASecond) {
    const SlowRun run = RunFedSlowly(true);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "a\r\nb\r\n");
    EXPECT_THAT(run.errors, HasSubstr("kirlet-recode: файл 1 из 1, "));
    EXPECT_THAT(run.errors, HasSubstr(" МиБ/с"));
    // It is wiped at the end, leaving the terminal's line clean.
    EXPECT_TRUE(run.errors.ends_with("\r\033[K")) << run.errors;
}

TEST(KirletRecodeProgress, NotShownWhenStandardErrorIsNoTerminal) {
    const SlowRun run = RunFedSlowly(false);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "a\r\nb\r\n");
    EXPECT_EQ(run.errors, "");
}

TEST_F(KirletRecodeExtras, NoProgressOnAQuickRunEvenOnATerminal) {
    // A run of a moment says nothing; the slow runs above show the difference is the time taken.
    WriteFile(Path("a.txt"), "a\r\n");
    int terminal = -1;
    int terminalSide = -1;
    ASSERT_EQ(::openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr), 0);
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    const std::string command = std::string(KIRLET_RECODE_BINARY) + " '" + Path("a.txt") + "' > /dev/null 2>&" +
                                std::to_string(terminalSide);
    EXPECT_EQ(std::system(command.c_str()), 0);
    ::close(terminalSide);
    pollfd ready{terminal, POLLIN, 0};
    char buffer[256];
    const bool said = ::poll(&ready, 1, 100) > 0 && ::read(terminal, buffer, sizeof buffer) > 0;
    ::close(terminal);
    EXPECT_FALSE(said);
}

} // namespace
} // namespace kirlet
