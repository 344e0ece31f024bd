// kirlet-recode's extras for script users: UTF-8 output, keeping dates, dry runs, the progress line.
#include "recode_process.h"
#include "reference_recoder.h"
#include "scratch_files.h"
#include "text_generators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kirlet {
namespace {

using test::ProcessResult;
using test::ReadFile;
using test::RunRecode;
using test::ScratchDir;
using test::WriteFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Runs the built kirlet-recode in scratch directories and compares its exit status, output,
// messages and files with values written out here, with iconv or with a reference recoder. Most
// tests go through the fixture's Run(); those on progress and signals start the process
// themselves, because they must hold a pipe or terminal open while it works. Parameterised suites
// put one test body over a table of cases. In the statuses expected here 1 stands for a source
// skipped or unreadable, and 2 for a graver failure such as a refused destination or lack of
// memory.
const std::string kFixtures = KIRLET_FIXTURES_DIR;

class KirletRecodeExtras : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return work / name; }
    // The program works in the scratch directory, so arguments can be relative names while the
    // test itself reaches the same files through Path(). A run that hangs is recorded as a failure
    // here, and the result is still returned so that the caller's checks add their details.
    ProcessResult Run(const std::vector<std::string>& arguments,
                      const test::Redirects& redirects = {}) const {
        ProcessResult result = RunRecode(work.path(), arguments, redirects);
        EXPECT_FALSE(result.timedOut) << "kirlet-recode did not end";
        return result;
    }

    // GoogleTest builds a new fixture object for each test, so no test sees the files of another.
    ScratchDir work;
};

// What glibc's iconv makes of Windows-1251 bytes.
std::string IconvToUtf8(const ScratchDir& scratch, const std::string& windows1251) {
    WriteFile(scratch / "iconv.in", windows1251);
    const std::string command =
        "iconv -f CP1251 -t UTF-8 < '" + (scratch / "iconv.in") + "' > '" + (scratch / "iconv.out") + "'";
    // iconv fails on a byte that its source encoding has no character for, so this also demands
    // that the program's Windows-1251 output hold assigned bytes only.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(scratch / "iconv.out");
}

std::string EveryByteOnALine() {
    std::string line;
    for (int b = 0; b < 256; ++b) {
        // CR is left out because it would end the line. Without the two values the line has 254
        // bytes, one below the 255 at which lines are cut, so none of the others is lost to the
        // cut.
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
    // The seeds are fixed and become part of the name, so a failure names the input that caused it
    // and comes again on the next run.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        test::Random random(seed);
        inputs.emplace_back("random bytes " + std::to_string(seed), test::RandomBytes(random, 200000));
        inputs.emplace_back("line ends " + std::to_string(seed),
                            test::LineEndHeavyMix(random, 200000, false));
    }
    const ScratchDir scratch;
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        WriteFile(Path("in.txt"), bytes);
        const ProcessResult windows1251 = Run({"-q", "--force", "in.txt"});
        const ProcessResult utf8 = Run({"-q", "--force", "-u", "in.txt"});
        const ProcessResult utf8Long = Run({"-q", "--force", "--utf8", "in.txt"});
        ASSERT_EQ(windows1251.exitStatus, 0);
        ASSERT_EQ(utf8.exitStatus, 0);
        // The program's own Windows-1251 output is the input of iconv, so this checks the step to
        // UTF-8 alone, not the recoding before it. Comparing inside EXPECT_TRUE keeps strings of
        // some 200000 bytes out of the failure report.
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
    // utimensat() takes the access time first and the modification time second. The odd
    // nanoseconds of the second would expose a copy made in whole seconds.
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
    // The counterpart without -k: its time is that of the run, which shows that the option, and
    // not a plain copy, keeps the old one.
    EXPECT_GT(fresh.st_mtim.tv_sec, old[1].tv_sec);
    EXPECT_EQ(ReadFile(Path("kept/a.txt")), "a\r\n");
}

TEST_F(KirletRecodeExtras, DryRunNamesWhatWouldBeWrittenAndTheCutLinesAndWritesNothing) {
    WriteFile(Path("a.txt"), "a\r\n");
    WriteFile(Path("long.txt"),
              "short\r\n" + std::string(300, 'x') + "\r\nshort\r\n" + std::string(256, 'y'));
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);

    test::Redirects russian;
    russian.locale = "ru_RU.UTF-8";
    const ProcessResult toDirectory = Run({"-n", "-d", "out", "a.txt", "long.txt"}, russian);
    EXPECT_EQ(toDirectory.exitStatus, 0);
    EXPECT_EQ(toDirectory.output, "a.txt -> out/a.txt\n"
                                  "long.txt -> out/long.txt\n"
                                  "  строка 2: 300 байт, будет укорочена до 255\n"
                                  "  строка 4: 256 байт, будет укорочена до 255\n");
    EXPECT_THAT(test::ListDirectory(Path("out")), IsEmpty());

    // Without a directory the destination is named "standard output". A source that cannot be read
    // gives status 1 in a dry run too, while the line for the good one is still printed.
    const ProcessResult toOutput = Run({"--dry-run", "a.txt", "missing.txt"});
    EXPECT_EQ(toOutput.exitStatus, 1);
    EXPECT_EQ(toOutput.output, "a.txt -> standard output\n");
    EXPECT_THAT(toOutput.errors, HasSubstr("missing.txt"));
}

// kirlet-recode reading from a pipe that the test feeds slowly, its standard error a terminal or not.
struct SlowRun {
    // Stays -1 when the program was ended by a signal instead of exiting.
    int exitStatus = -1;
    std::string output;
    std::string errors;
};

struct SlowFeed {
    bool errorsOnTerminal = true;
    std::vector<std::string> arguments;
    unsigned short columns = 80;  // of the terminal
    unsigned short resizedTo = 0; // the terminal's columns once the run has shown its progress
};

// The progress lines drawn on the terminal, each as the user sees it.
std::vector<std::string> ProgressLines(const std::string& shown) {
    // Each carriage return closes a segment, and what follows the last one is dropped. From
    // "\rAB\033[K\rCD\033[K\r\033[K" come "AB" and "CD": the empty segment at the start is
    // skipped, and the final erase sequence has no return after it.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', start)) {
        std::string segment = shown.substr(start, at - start);
        if (segment.ends_with("\033[K")) {
            // The erase sequence is three bytes, ESC, "[" and "K", and takes no column on the
            // screen.
            segment.resize(segment.size() - 3);
        }
        if (!segment.empty()) {
            lines.push_back(segment);
        }
        start = at + 1;
    }
    return lines;
}

// Columns a line of UTF-8 takes: one per character.
std::size_t Columns(const std::string& line) {
    // Continuation bytes of UTF-8 have the form 10xxxxxx and are not counted, so "файл", 8 bytes
    // long, gives 4. Characters that fill two columns would be counted as one.
    return static_cast<std::size_t>(std::count_if(
        line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Starts the program with pipes as its input and output, writes three lines with pauses that add
// up to 1.7 seconds, closes the input, and then collects output, exit status and messages in that
// order. posix_spawn() is used directly because the test has to act while the program runs.
SlowRun RunFedSlowly(const SlowFeed& feed) {
    const bool errorsOnTerminal = feed.errorsOnTerminal;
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
        winsize size{};
        size.ws_row = 24;
        size.ws_col = feed.columns;
        // The test keeps terminal, the side it reads, and the program gets terminalSide as its
        // standard error. openpty() has no close-on-exec flag to ask for, so both are marked
        // afterwards.
        EXPECT_EQ(::openpty(&terminal, &terminalSide, nullptr, nullptr, &size), 0);
        ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
        ::fcntl(terminalSide, F_SETFD, FD_CLOEXEC);
        // From here on errors stands for either the terminal or the file, so the duplication and
        // the closing below are the same for both.
        errors = terminalSide;
    } else {
        errors = ::open((scratch / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    // A duplicate made by dup2 does not inherit close-on-exec. The three standard descriptors
    // therefore survive the start of the program, while the originals they were made from are
    // closed in it.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    char program[] = KIRLET_RECODE_BINARY;
    // A copy is needed because argv wants writable characters and feed is const. The strings must
    // stay alive and in place until posix_spawn() returns, for argv only points into them.
    std::vector<std::string> arguments = feed.arguments;
    std::vector<char*> argv = {program};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // The Russian locale is fixed here, which is why the progress tests look for "файл" and
    // "МиБ/с".
    std::vector<std::string> environment = test::RunEnvironment("ru_RU.UTF-8");
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    // A program that ends early (refusing its arguments) must fail the test, not kill it as the feed
    // meets a pipe nobody reads: the test ignores SIGPIPE, the program gets it back.
    ::signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored in a program started by exec. Naming SIGPIPE in this set,
    // together with the SETSIGDEF flag, gives the program the default action again.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // posix_spawn() returns the error number itself, 0 for success. Afterwards the test closes its
    // copies of the program's ends: with output[1] still open, the read loop below would wait
    // forever for the end of the output.
    EXPECT_EQ(::posix_spawn(&pid, program, &actions, &attributes, argv.data(), envp.data()), 0);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    ::close(errors);

    // Three lines, the second after 1.2 s, so that the run takes longer than a second; the progress
    // line is drawn as each comes, and the terminal may be resized between them.
    EXPECT_EQ(::write(input[1], "a\r\n", 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(::write(input[1], "b\r\n", 3), 3);
    // Gives the program time to draw its line at the old width before the terminal changes size.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (errorsOnTerminal && feed.resizedTo != 0) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = feed.resizedTo;
        EXPECT_EQ(::ioctl(terminal, TIOCSWINSZ, &size), 0);
    }
    EXPECT_EQ(::write(input[1], "c\r\n", 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(input[1]);

    SlowRun run;
    char buffer[4096];
    // The output is read to its end before waitpid(), so a full pipe cannot block the program
    // while the test waits for it. What goes to the terminal is read only after the exit and has
    // to fit into the terminal's buffer meanwhile.
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) {
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (errorsOnTerminal) {
        pollfd ready{terminal, POLLIN, 0};
        // The program has ended by now, so 200 ms without data means that everything has been
        // read. On Linux, reading a terminal whose other side is closed fails once it is empty,
        // and that ends the loop as well.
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
    // The default feed has a terminal of 80 columns and no arguments, so the line appears without
    // being asked for. Standard output must still hold nothing but the text.
    const SlowRun run = RunFedSlowly({});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "a\r\nb\r\nc\r\n");
    EXPECT_THAT(run.errors, HasSubstr("kirlet-recode: файл 1 из 1, "));
    EXPECT_THAT(run.errors, HasSubstr(" МиБ/с"));
    // It is wiped at the end, leaving the terminal's line clean.
    EXPECT_TRUE(run.errors.ends_with("\r\033[K")) << run.errors;
}

TEST(KirletRecodeProgress, NotShownWhenStandardErrorIsNoTerminal) {
    SlowFeed feed;
    feed.errorsOnTerminal = false;
    const SlowRun run = RunFedSlowly(feed);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "a\r\nb\r\nc\r\n");
    EXPECT_EQ(run.errors, "");
}

TEST(KirletRecodeProgress, SilencedByQuietOrNoProgressOnATerminal) {
    // The last pair gives both options at once, and --no-progress prevails over the --progress in
    // front of it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-q"}, std::vector<std::string>{"--no-progress"},
          std::vector<std::string>{"--progress", "--no-progress"}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        SlowFeed feed;
        feed.arguments = arguments;
        const SlowRun run = RunFedSlowly(feed);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output, "a\r\nb\r\nc\r\n");
        EXPECT_EQ(run.errors, "");
    }
}

TEST(KirletRecodeProgress, ForcedOffATerminalAndWithQuiet) {
    // Each turn removes one reason to show the line, a terminal in the first and the absence of -q
    // in the second, and --progress must bring it back.
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "-q --progress on a terminal" : "--progress into a file");
        SlowFeed feed;
        feed.errorsOnTerminal = terminal;
        feed.arguments =
            terminal ? std::vector<std::string>{"-q", "--progress"} : std::vector<std::string>{"--progress"};
        const SlowRun run = RunFedSlowly(feed);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.output, "a\r\nb\r\nc\r\n");
        EXPECT_THAT(run.errors, HasSubstr("kirlet-recode: файл 1 из 1, "));
    }
}

// The whole line is "kirlet-recode: файл 1 из 1, 0,0 МиБ, 0,0 МиБ/с", some 45 columns.
TEST(KirletRecodeProgress, FitsTheTerminalAndFollowsItsResizing) {
    SlowFeed feed;
    feed.columns = 30;
    const SlowRun narrow = RunFedSlowly(feed);
    const std::vector<std::string> cut = ProgressLines(narrow.errors);
    ASSERT_FALSE(cut.empty()) << narrow.errors;
    for (const std::string& line : cut) {
        EXPECT_EQ(Columns(line), 29u) << line; // the last column is left free, where the terminal wraps
        // This beginning takes 26 columns and so fits into the 29 that are left of 30; the cut
        // falls among the figures behind it.
        EXPECT_TRUE(line.starts_with("kirlet-recode: файл 1 из 1")) << line;
    }

    // Started on 80 columns, drawn after the window was narrowed to 24.
    feed.columns = 80;
    feed.resizedTo = 24;
    const SlowRun resized = RunFedSlowly(feed);
    const std::vector<std::string> lines = ProgressLines(resized.errors);
    ASSERT_FALSE(lines.empty()) << resized.errors;
    // Only the last line is measured, since earlier ones may have been drawn at the first width. A
    // terminal of 24 columns leaves 23 for the text.
    EXPECT_EQ(Columns(lines.back()), 23u) << "as wide as the resized terminal: " << lines.back();
}

TEST_F(KirletRecodeExtras, NoProgressOnAQuickRunEvenOnATerminal) {
    // A run of a moment says nothing; the slow runs above show the difference is the time taken.
    WriteFile(Path("a.txt"), "a\r\n");
    int terminal = -1;
    int terminalSide = -1;
    ASSERT_EQ(::openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr), 0);
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    // The shell must inherit terminalSide to redirect into it by number, so only the other side
    // was marked close-on-exec.
    const std::string command = std::string(KIRLET_RECODE_BINARY) + " '" + Path("a.txt") +
                                "' > /dev/null 2>&" + std::to_string(terminalSide);
    EXPECT_EQ(std::system(command.c_str()), 0);
    ::close(terminalSide);
    pollfd ready{terminal, POLLIN, 0};
    char buffer[256];
    // With terminalSide closed, poll() may also wake up because the terminal was hung up. Only a
    // read() that returns bytes proves that something was written.
    const bool said = ::poll(&ready, 1, 100) > 0 && ::read(terminal, buffer, sizeof buffer) > 0;
    ::close(terminal);
    EXPECT_FALSE(said);
}

// "Привет  " CR LF, "Ёё" CR, "lf" LF CR LF: three lines, the LF of the third one text.
const std::string kLineEndsSource = "\x90\xE9\xE1\xA3\xA6\xEB  \r\n\x86\xA7\rlf\n\r\n";

struct LineEndCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string expected;
};

// GoogleTest finds PrintTo() by the type's namespace and calls it for a parameter in its reports;
// otherwise it would show the raw bytes of the structure.
void PrintTo(const LineEndCase& c, std::ostream* os) {
    *os << c.name;
}

class LineEnds : public KirletRecodeExtras, public ::testing::WithParamInterface<LineEndCase> {};

// Runs each case twice, to standard output and into a directory, and wants the same bytes both
// times. The spaces at the end of the first line go, and the lone CR becomes a full line end. The
// LF inside the third line is text and stays, so with --eol=lf that line ends in two LFs, its own
// and the line end.
TEST_P(LineEnds, AreTheOnesAsked) {
    WriteFile(Path("in.txt"), kLineEndsSource);
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
    std::vector<std::string> toOutput = GetParam().arguments;
    toOutput.push_back("in.txt");
    const ProcessResult result = Run(toOutput);
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.output, GetParam().expected);

    std::vector<std::string> intoDirectory = {"-d", "out", "in.txt"};
    intoDirectory.insert(intoDirectory.begin(), GetParam().arguments.begin(), GetParam().arguments.end());
    ASSERT_EQ(Run(intoDirectory).exitStatus, 0);
    EXPECT_EQ(ReadFile(Path("out/in.txt")), GetParam().expected);
}

// clang-format off
const LineEndCase kLineEndCases[] = {
    {"Default", {}, "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xA8\xB8\r\nlf\n\r\n"},
    {"CrLf", {"--eol=crlf"}, "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xA8\xB8\r\nlf\n\r\n"},
    {"Lf", {"--eol=lf"}, "\xCF\xF0\xE8\xE2\xE5\xF2\n\xA8\xB8\nlf\n\n"},
    {"LfInUpperCase", {"--eol", "LF"}, "\xCF\xF0\xE8\xE2\xE5\xF2\n\xA8\xB8\nlf\n\n"},
    {"Utf8", {"-u"}, "Привет\r\nЁё\r\nlf\n\r\n"},
    {"Utf8Lf", {"-u", "--eol=lf"}, "Привет\nЁё\nlf\n\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Output, LineEnds, ::testing::ValuesIn(kLineEndCases),
                         [](const ::testing::TestParamInfo<LineEndCase>& p) { return p.param.name; });

struct KeptCase {
    const char* name;
    std::vector<std::string> arguments;
    mode_t mode; // of the new file, from a source of 0666 under the umask 022
    bool modificationTimeKept;
    bool accessTimeKept;
};

void PrintTo(const KeptCase& c, std::ostream* os) {
    *os << c.name;
}

class KeptAttributes : public KirletRecodeExtras, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptAttributes, OfTheSourceOnANewFile) {
    WriteFile(Path("a.txt"), "a\r\n");
    ASSERT_EQ(::chmod(Path("a.txt").c_str(), 0666), 0);
    // The two times differ by a minute and in their nanoseconds, so a mix-up of access and
    // modification time would show.
    const timespec old[2] = {{981158400, 5000}, {981158460, 123456789}}; // 3 February 2001
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("a.txt").c_str(), old, 0), 0);
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
    std::vector<std::string> arguments = GetParam().arguments;
    for (const char* argument : {"-d", "out", "a.txt"}) {
        arguments.emplace_back(argument);
    }
    // The umask belongs to the whole process and is inherited by the program, so it is set just
    // around the run and put back. A new file then gets 0666 without 022, which is 0644, unless
    // the source's mode is preserved.
    const mode_t umask = ::umask(022);
    const ProcessResult result = Run(arguments);
    ::umask(umask);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    struct stat made {};
    ASSERT_EQ(::stat(Path("out/a.txt").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, GetParam().mode);
    // Equality is compared with the flag of the case, so one check serves both answers: a time
    // that should be new must differ from the old one.
    EXPECT_EQ(made.st_mtim.tv_sec == old[1].tv_sec && made.st_mtim.tv_nsec == old[1].tv_nsec,
              GetParam().modificationTimeKept);
    // The value wanted is the access time set above, not the one the source may get when the
    // program reads it. The test, too, calls stat() on the result before anything opens it.
    EXPECT_EQ(made.st_atim.tv_sec == old[0].tv_sec && made.st_atim.tv_nsec == old[0].tv_nsec,
              GetParam().accessTimeKept);
}

// clang-format off
const KeptCase kKeptCases[] = {
    {"Nothing", {}, 0644, false, false},
    {"KeepDate", {"-k"}, 0644, true, false},
    {"Preserve", {"-p"}, 0666, true, true},
    {"PreserveLong", {"--preserve"}, 0666, true, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Options, KeptAttributes, ::testing::ValuesIn(kKeptCases),
                         [](const ::testing::TestParamInfo<KeptCase>& p) { return p.param.name; });

// In place: the text converted, everything else of the file as it was.
struct FileFacts {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    timespec accessed{};
    timespec modified{};
};

FileFacts FactsOf(const std::string& path) {
    struct stat status {};
    // stat() follows links, so for a link these are the facts of the file behind it. If it fails,
    // the zeros of status are returned along with the recorded failure.
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return {status.st_mode & 07777, status.st_uid, status.st_gid, status.st_atim, status.st_mtim};
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class InPlace : public KirletRecodeExtras {
protected:
    static constexpr const char* kSource = "\x90\xE9\xE1\xA3\xA6\xEB  \r\n";
    static constexpr const char* kConverted = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n";

    // Converts a.txt in place as user (the test's own when empty) and checks what stays.
    void ConvertKeeping(std::optional<uid_t> user, uid_t owner, gid_t group, mode_t mode) {
        WriteFile(Path("a.txt"), kSource);
        ASSERT_EQ(::chown(Path("a.txt").c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(Path("a.txt").c_str(), mode), 0);
        const timespec old[2] = {{981158400, 5000}, {981158460, 123456789}};
        // The times are set after the file has been written, because writing would change them
        // again.
        ASSERT_EQ(::utimensat(AT_FDCWD, Path("a.txt").c_str(), old, 0), 0);
        const FileFacts before = FactsOf(Path("a.txt"));

        test::Redirects redirects;
        redirects.user = user;
        const ProcessResult result = Run({"-i", "a.txt"}, redirects);
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        const FileFacts after = FactsOf(Path("a.txt")); // before reading it changes the access time
        EXPECT_EQ(ReadFile(Path("a.txt")), kConverted);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        EXPECT_TRUE(SameTime(after.modified, before.modified));
        EXPECT_TRUE(SameTime(after.accessed, before.accessed));
        // The listing must hold a.txt alone, so whatever the program made beside it while
        // converting has to be gone.
        EXPECT_EQ(test::ListDirectory(work.path()), std::vector<std::string>{"a.txt"})
            << "something left behind";
    }
};

TEST_F(InPlace, KeepsModeOwnerGroupAndTimesAsRoot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another owner needs root";
    }
    // Neither the owner nor the group is root's, and they differ from each other, so a file made
    // anew and not given back would show. The mode 0640 is not what 0666 under a umask of 022
    // would give either.
    ConvertKeeping(std::nullopt, 1234, 5678, 0640);
}

TEST_F(InPlace, KeepsModeOwnerGroupAndTimesAsAUser) {
    const std::optional<uid_t> user = test::UnprivilegedUser();
    if (!user) {
        GTEST_SKIP() << "needs root to run the program as an unprivileged user";
    }
    // The directory must belong to the user as well, for creating or renaming a file needs write
    // permission in the directory and not on the file. The user's number serves as the group too.
    ASSERT_EQ(::chown(work.path().c_str(), *user, static_cast<gid_t>(*user)), 0);
    ConvertKeeping(user, *user, static_cast<gid_t>(*user), 0604);
}

TEST_F(InPlace, GivesNewTimesWhenAsked) {
    WriteFile(Path("a.txt"), kSource);
    const timespec old[2] = {{981158400, 0}, {981158400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("a.txt").c_str(), old, 0), 0);
    // Converting in place keeps the times unless told not to, the reverse of -d, where -k has to
    // ask for it.
    ASSERT_EQ(Run({"-i", "--no-keep-date", "a.txt"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(Path("a.txt")), kConverted);
    EXPECT_GT(FactsOf(Path("a.txt")).modified.tv_sec, old[1].tv_sec);
}

TEST_F(InPlace, ConvertsAFileOnceHoweverOftenItIsNamed) {
    WriteFile(Path("a.txt"), kSource);
    ASSERT_EQ(::symlink("a.txt", Path("link.txt").c_str()), 0);
    // All three names lead to one file. A second pass would take the Windows-1251 bytes for WP 4.2
    // text and garble them, so the later names are skipped, and the skipping makes the status 1.
    const ProcessResult result = Run({"-i", "a.txt", "./a.txt", "link.txt"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors,
              "kirlet-recode: ./a.txt: this file was already converted in this run, skipped\n"
              "kirlet-recode: link.txt: this file was already converted in this run, skipped\n");
    EXPECT_EQ(ReadFile(Path("a.txt")), kConverted);
    struct stat link {};
    // lstat() looks at the link itself and so shows that it was not replaced by a regular file.
    ASSERT_EQ(::lstat(Path("link.txt").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
}

TEST_F(InPlace, ConvertsThroughALinkItNamesAndKeepsTheLink) {
    WriteFile(Path("a.txt"), kSource);
    ASSERT_EQ(::symlink("a.txt", Path("link.txt").c_str()), 0);
    ASSERT_EQ(Run({"-i", "link.txt"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(Path("a.txt")), kConverted);
    struct stat link {};
    ASSERT_EQ(::lstat(Path("link.txt").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
}

TEST_F(InPlace, SkipsWhatIsNotARegularFileWithoutWaitingOnIt) {
    WriteFile(Path("a.txt"), kSource);
    // Nobody writes to this pipe, so simply opening it for reading would block, and Run() would
    // report the time-out. The good file is named last to show that the run goes on after both
    // skips.
    ASSERT_EQ(::mkfifo(Path("pipe.txt").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
    const ProcessResult result = Run({"-i", "pipe.txt", "folder", "a.txt"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "kirlet-recode: pipe.txt: not a regular file, skipped\n"
                             "kirlet-recode: folder: is a directory, skipped; -r converts the files in it\n");
    EXPECT_EQ(ReadFile(Path("a.txt")), kConverted);
}

struct OutputFileCase {
    const char* name;
    std::vector<std::string> arguments;
    bool fromStandardInput;
};

void PrintTo(const OutputFileCase& c, std::ostream* os) {
    *os << c.name;
}

class OutputFile : public KirletRecodeExtras, public ::testing::WithParamInterface<OutputFileCase> {};

TEST_P(OutputFile, TakesTheOneSourceConverted) {
    WriteFile(Path("a.txt"), "\x90\xE9\xE1\xA3\xA6\xEB  \r\n");
    // The older text is longer than the new one, so writing over it without shortening the file
    // would leave a tail behind. Its mode of 0600 shows later whether the replacement took over
    // the old permissions.
    WriteFile(Path("old.txt"), "an older result, longer than the new one\r\n");
    ASSERT_EQ(::chmod(Path("old.txt").c_str(), 0600), 0);
    test::Redirects redirects;
    if (GetParam().fromStandardInput) {
        redirects.input = Path("a.txt");
    }
    // The first name does not exist yet and the second does, so making a file and replacing one
    // are both covered by each case.
    for (const char* result : {"new.txt", "old.txt"}) {
        SCOPED_TRACE(result);
        std::vector<std::string> arguments = {"-o", result};
        arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
        const ProcessResult run = Run(arguments, redirects);
        EXPECT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(ReadFile(Path(result)), "\xCF\xF0\xE8\xE2\xE5\xF2\r\n");
    }
    EXPECT_EQ(test::PermissionBits(Path("old.txt")), 0600u) << "a replaced file keeps its mode";
    EXPECT_EQ(test::ListDirectory(work.path()), (std::vector<std::string>{"a.txt", "new.txt", "old.txt"}));
}

// clang-format off
const OutputFileCase kOutputFileCases[] = {
    {"NamedSource", {"a.txt"}, false},
    {"StandardInput", {}, true},
    {"StandardInputByDash", {"-"}, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Sources, OutputFile, ::testing::ValuesIn(kOutputFileCases),
                         [](const ::testing::TestParamInfo<OutputFileCase>& p) { return p.param.name; });

TEST_F(KirletRecodeExtras, OutputFileIsNeverTheSourceItself) {
    WriteFile(Path("a.txt"), "\x90\r\n");
    ASSERT_EQ(::symlink("a.txt", Path("link.txt").c_str()), 0);
    // The same file by its name, by another path and through a link: comparing the strings would
    // catch only the first. The source is read again each time, since opening it for output would
    // already have emptied it.
    for (const char* output : {"a.txt", "./a.txt", "link.txt"}) {
        const ProcessResult result = Run({"-o", output, "a.txt"});
        EXPECT_EQ(result.exitStatus, 1) << "skipped, as the manual has it";
        EXPECT_EQ(result.errors, "kirlet-recode: a.txt: -o names the source itself; -i converts in place\n");
        EXPECT_EQ(ReadFile(Path("a.txt")), "\x90\r\n");
    }
}

// A tree of names that break careless scripts: newlines, leading dashes, spaces, bytes that are no
// UTF-8, letter case, hidden files, and files the mask leaves out.
class Recursive : public KirletRecodeExtras {
protected:
    static constexpr const char* kText = "\x90\xE9\xE1\xA3\xA6\xEB\r\n";
    static constexpr const char* kConverted = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n";

    void SetUp() override {
        // mkdir() makes a single level, so a parent has to stand before its children in this list.
        for (const char* directory : {"src", "src/sub", "src/sub/deeper", "src/-dash dir", "src/empty",
                                      "src/\xCF\xE0\xEF\xEA\xE0", "out", "other"}) {
            ASSERT_EQ(::mkdir(Path(directory).c_str(), 0755), 0) << directory;
        }
        for (const std::string& file : kConvertedFiles) {
            WriteFile(Path("src/" + file), kText);
        }
        // These two files do not match the default mask and are missing from kConvertedFiles, so
        // counts of the whole source tree add 2. The file in "other" lies outside the tree and can
        // be reached from it only through the links that some tests add.
        WriteFile(Path("src/notes.dat"), kText);
        WriteFile(Path("src/sub/readme.md"), kText);
        WriteFile(Path("other/x.txt"), kText);
    }

    // Paths relative to "src". As a member it is filled when the fixture is constructed, before
    // SetUp() reads it.
    const std::vector<std::string> kConvertedFiles = {
        "plain.txt",
        "new\nline.txt",
        "-n.txt",
        "--help.txt",
        "with space.txt",
        "UPPER.TXT",
        "Mixed.Txt",
        ".hidden.txt",
        "\xCF\xF0\xE8\xE2\xE5\xF2.txt", // not UTF-8: Windows-1251 bytes
        "sub/deeper/deep.txt",
        "-dash dir/-x.txt",
        "\xCF\xE0\xEF\xEA\xE0/\xF4.txt",
    };

    // Every file below directory, as paths relative to it.
    static std::vector<std::string> FilesBelow(const std::string& directory, const std::string& prefix = "") {
        // Works its way down with prefix holding the path so far: "", then "sub/", then
        // "sub/deeper/". lstat() makes a link to a directory count as a file and not be entered,
        // so a looping link cannot trap the walk. Empty directories leave no entry.
        std::vector<std::string> files;
        for (const std::string& name : test::ListDirectory(directory)) {
            struct stat status {};
            ::lstat((directory + "/" + name).c_str(), &status);
            if (S_ISDIR(status.st_mode)) {
                for (const std::string& below : FilesBelow(directory + "/" + name, prefix + name + "/")) {
                    files.push_back(below);
                }
            } else {
                files.push_back(prefix + name);
            }
        }
        return files;
    }
};

TEST_F(Recursive, RepeatsTheTreeWithTheMatchingFilesConverted) {
    const ProcessResult result = Run({"-r", "-d", "out", "src"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.errors, "");
    // The matcher takes the names in any order but allows none extra, so it also proves that files
    // outside the mask were left out.
    EXPECT_THAT(FilesBelow(Path("out/src")), UnorderedElementsAreArray(kConvertedFiles));
    for (const std::string& file : kConvertedFiles) {
        EXPECT_EQ(ReadFile(Path("out/src/" + file)), kConverted) << file;
    }
    EXPECT_FALSE(test::Exists(Path("out/src/empty"))) << "a directory that gets no file is not made";
    EXPECT_THAT(test::ListDirectory(Path("out")), ElementsAre("src"));
}

TEST_F(Recursive, PutsTheContentsOfDotRightIntoTheDirectory) {
    // The program must start inside "src", which Run() cannot do, so RunRecode() is called
    // directly. A "." has no name to repeat below the destination, and the files land in "out"
    // without a "src" level.
    const ProcessResult fromInside = RunRecode(Path("src"), {"-r", "-d", "../out", "."});
    EXPECT_EQ(fromInside.exitStatus, 0) << fromInside.errors;
    EXPECT_THAT(FilesBelow(Path("out")), UnorderedElementsAreArray(kConvertedFiles));
}

TEST_F(Recursive, ConvertsInPlace) {
    const ProcessResult result = Run({"-r", "-i", "src"});
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    for (const std::string& file : kConvertedFiles) {
        EXPECT_EQ(ReadFile(Path("src/" + file)), kConverted) << file;
    }
    // The mask holds in place too: a file it leaves out keeps its old bytes.
    EXPECT_EQ(ReadFile(Path("src/notes.dat")), kText);
    EXPECT_THAT(test::ListDirectory(Path("out")), IsEmpty());
}

TEST_F(Recursive, TakesTheMaskWhateverTheLetterCase) {
    WriteFile(Path("src/a.doc"), kText);
    WriteFile(Path("src/sub/B.DOC"), kText);
    // The given mask replaces the default one, so none of the .txt files may turn up. The pattern
    // matches a.doc and B.DOC although neither is spelt like it.
    const ProcessResult result = Run({"-r", "--mask=*.Doc", "-d", "out", "src"});
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_THAT(FilesBelow(Path("out/src")), UnorderedElementsAreArray({"a.doc", "sub/B.DOC"}));
}

TEST_F(Recursive, FollowsLinksToDirectoriesOnlyWhenAsked) {
    // A link's target is read from the directory the link stands in, so "../other" inside "src" is
    // the directory beside it.
    ASSERT_EQ(::symlink("../other", Path("src/linked").c_str()), 0);
    ASSERT_EQ(::symlink("../other/x.txt", Path("src/file-link.txt").c_str()), 0);
    ASSERT_EQ(Run({"-r", "-d", "out", "src"}).exitStatus, 0);
    EXPECT_FALSE(test::Exists(Path("out/src/linked")));
    EXPECT_EQ(ReadFile(Path("out/src/file-link.txt")), kConverted) << "a link to a file is read through";

    // The second run gets a directory of its own, so what the first one wrote neither stands in
    // its way nor passes for its result.
    ASSERT_EQ(::mkdir(Path("out2").c_str(), 0755), 0);
    ASSERT_EQ(Run({"-r", "-L", "-d", "out2", "src"}).exitStatus, 0);
    EXPECT_EQ(ReadFile(Path("out2/src/linked/x.txt")), kConverted);
}

TEST_F(Recursive, NamesALinkThatLoopsAndGoesOn) {
    // The link stands in src/sub and leads to src, which is being walked at that moment. Following
    // it would go round without end; the link is named and skipped, and the files still all
    // arrive.
    ASSERT_EQ(::symlink("..", Path("src/sub/up").c_str()), 0);
    const ProcessResult result = Run({"-r", "-L", "-d", "out", "src"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors,
              "kirlet-recode: src/sub/up: link leads back into a directory being walked, skipped\n");
    EXPECT_THAT(FilesBelow(Path("out/src")), UnorderedElementsAreArray(kConvertedFiles));
}

TEST_F(Recursive, InPlaceLeavesWhatLinksLeadToAlone) {
    ASSERT_EQ(::symlink("../other/x.txt", Path("src/file-link.txt").c_str()), 0);
    // Writing through the link would change a file outside the tree. This differs from a link
    // named on the command line, which -i does follow.
    const ProcessResult result = Run({"-r", "-i", "src"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "kirlet-recode: src/file-link.txt: symbolic link, skipped\n");
    EXPECT_EQ(ReadFile(Path("other/x.txt")), kText);
}

TEST_F(Recursive, SkipsPipesInTheTreeWithoutWaitingOnThem) {
    // The name ends in .txt so that the mask lets it through and the check on the kind of file has
    // to stop it.
    ASSERT_EQ(::mkfifo(Path("src/sub/pipe.txt").c_str(), 0644), 0);
    const ProcessResult result = Run({"-r", "-d", "out", "src"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "kirlet-recode: src/sub/pipe.txt: not a regular file, skipped\n");
}

TEST_F(Recursive, RefusesADestinationInsideTheTree) {
    // Writing below src/sub would add to the tree while it is being read, so the whole run is
    // refused with status 2.
    const ProcessResult inside = Run({"-r", "-d", "src/sub", "src"});
    EXPECT_EQ(inside.exitStatus, 2);
    EXPECT_EQ(
        inside.errors,
        "kirlet-recode: src/sub: the destination directory lies inside the directory being converted, src\n");
    // With "." as destination, src would be repeated onto itself. Only that source is skipped,
    // with status 1, and the single file after it is converted.
    const ProcessResult same = Run({"-r", "-d", ".", "src", "src/sub/deeper/deep.txt"});
    EXPECT_EQ(same.exitStatus, 1);
    EXPECT_EQ(
        same.errors,
        "kirlet-recode: src: the directories must differ: the destination is the same directory; skipped\n");
    EXPECT_EQ(ReadFile(Path("deep.txt")), kConverted) << "the other source goes on";
    // The 2 are notes.dat and sub/readme.md, which are in the tree but not in the list.
    EXPECT_EQ(FilesBelow(Path("src")).size(), kConvertedFiles.size() + 2) << "nothing written into the tree";
}

TEST_F(Recursive, KeepsTheFirstOfTwoTreesOfOneName) {
    for (const char* directory : {"a", "a/src", "b", "b/src"}) {
        ASSERT_EQ(::mkdir(Path(directory).c_str(), 0755), 0);
    }
    WriteFile(Path("a/src/x.txt"), kText);
    // The second tree holds a different byte, "\x80", which becomes "\xC0", so the contents show
    // whose x.txt was kept. Its y.txt has no rival and still joins the files in out/src.
    WriteFile(Path("b/src/x.txt"), "\x80\r\n");
    WriteFile(Path("b/src/y.txt"), "\x80\r\n");
    const ProcessResult result = Run({"-r", "-d", "out", "a/src", "b/src"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "kirlet-recode: b/src/x.txt: will not overwrite just-created out/src/x.txt\n");
    EXPECT_EQ(ReadFile(Path("out/src/x.txt")), kConverted);
    EXPECT_EQ(ReadFile(Path("out/src/y.txt")), "\xC0\r\n");
}

// A file the run has written is not written over under another name (here a link to it), whether it
// took the place of an older file or was new; what is written in place, as a device, is no such file.
TEST_F(KirletRecodeExtras, KeepsWhatItHasWrittenFromALaterSourceUnderAnotherName) {
    // The name of a case serves as its destination directory as well, so the cases do not meet
    // each other's files.
    struct Case {
        const char* name;
        const char* before;     // out/a.txt before the run; null: none
        const char* linkTarget; // of out/a.txt (instead of a file) and of out/b.txt
        int exitStatus;
    };
    const Case cases[] = {
        {"OverAnOlderFile", "old\r\n", nullptr, 1},
        {"NewFile", nullptr, nullptr, 1},
        {"Device", nullptr, "/dev/null", 0},
    };
    WriteFile(Path("a.txt"), "\x80\r\n");
    WriteFile(Path("b.txt"), "\x81\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Path(c.name);
        ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
        if (c.before != nullptr) {
            WriteFile(out + "/a.txt", c.before);
        }
        if (c.linkTarget != nullptr) {
            ASSERT_EQ(::symlink(c.linkTarget, (out + "/a.txt").c_str()), 0);
        }
        // With no target given, out/b.txt points at its neighbour a.txt. In the NewFile case that
        // link dangles until the run has written the first source, so the clash cannot be seen
        // before the run starts.
        ASSERT_EQ(::symlink(c.linkTarget != nullptr ? c.linkTarget : "a.txt", (out + "/b.txt").c_str()), 0);
        // One job takes the sources in turn, so a.txt has been written when b.txt comes up.
        const ProcessResult result = Run({"-j", "1", "-d", c.name, "a.txt", "b.txt"});
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        if (c.exitStatus == 0) {
            // Both sources may go to the device one after the other without a word, and there is
            // nothing to read back.
            EXPECT_EQ(result.errors, "");
            continue;
        }
        EXPECT_EQ(result.errors, "kirlet-recode: b.txt: will not overwrite just-created " +
                                     std::string(c.name) + "/b.txt\n");
        // "\x80" of the first source gives "\xC0"; another byte here would mean that the second
        // was written through the link.
        EXPECT_EQ(ReadFile(out + "/a.txt"), "\xC0\r\n");
        struct stat link {};
        EXPECT_EQ(::lstat((out + "/b.txt").c_str(), &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode));
    }
}

TEST_F(Recursive, PreserveGivesTheMadeDirectoriesTheirSourcesModeAndTimes) {
    ASSERT_EQ(::chmod(Path("src/sub").c_str(), 0750), 0);
    const timespec old[2] = {{981158400, 0}, {981158460, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("src/sub").c_str(), old, 0), 0);
    // A directory of mode 0555 takes no new file from an ordinary user, so the copy can get this
    // mode only after deep.txt is in it. The times have to wait likewise, since each new entry
    // changes them. Both directories are opened up again at the end so that they can be removed.
    ASSERT_EQ(::chmod(Path("src/sub/deeper").c_str(), 0555), 0);
    ASSERT_EQ(Run({"-r", "-p", "-d", "out", "src"}).exitStatus, 0);
    EXPECT_EQ(test::PermissionBits(Path("out/src/sub")), 0750u);
    EXPECT_EQ(test::PermissionBits(Path("out/src/sub/deeper")), 0555u);
    EXPECT_EQ(ReadFile(Path("out/src/sub/deeper/deep.txt")), kConverted);
    struct stat made {};
    ASSERT_EQ(::stat(Path("out/src/sub").c_str(), &made), 0);
    EXPECT_EQ(made.st_mtim.tv_sec, old[1].tv_sec);
    ::chmod(Path("src/sub/deeper").c_str(), 0755);
    ::chmod(Path("out/src/sub/deeper").c_str(), 0755);
}

TEST_F(Recursive, DryRunNamesEveryFileAndMakesNothing) {
    // The destination repeats only the last part of the source's path, so src/sub becomes out/sub.
    // Directories on the way are not made either, which the empty listing shows.
    const ProcessResult result = Run({"-n", "-r", "-d", "out", "src/sub"});
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.output, "src/sub/deeper/deep.txt -> out/sub/deeper/deep.txt\n");
    EXPECT_THAT(test::ListDirectory(Path("out")), IsEmpty());
}

// With several jobs the run says exactly what it says with one, in the same order.
TEST_F(KirletRecodeExtras, SeveralJobsSayWhatOneJobSays) {
    test::Random random(7);
    std::vector<std::string> arguments;
    ASSERT_EQ(::mkdir(Path("sub").c_str(), 0755), 0);
    for (int i = 0; i < 120; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        // Every seventh file is generated with 400 instead of 100 as its last argument, on the
        // other side of the 255 bytes at which lines are cut.
        WriteFile(Path(name), test::Lines(random, 200, 0, i % 7 == 0 ? 400 : 100));
        arguments.push_back(name);
        // Files that do not exist are mixed in among the good ones, 10 of them in 120 turns, so
        // that messages come up in the middle of the work of several jobs.
        if (i % 13 == 0) {
            arguments.push_back("missing" + std::to_string(i) + ".txt");
        }
        // These 8 files have the base name of one just added, so both want the same destination
        // and the later must be refused. The run with 8 jobs has to decide this as the run with
        // one does.
        if (i % 17 == 0) {
            WriteFile(Path("sub/" + name), "again\r\n");
            arguments.push_back("sub/" + name);
        }
    }
    // Both runs write into "out" (so that the messages can be the same), moved aside after the first.
    std::vector<ProcessResult> results;
    for (const char* jobs : {"1", "8"}) {
        ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
        // A read-only file waits at one destination in both runs. It has to be made anew each time
        // because the whole directory is moved away afterwards.
        WriteFile(Path("out/f5.txt"), "read-only\r\n");
        ASSERT_EQ(::chmod(Path("out/f5.txt").c_str(), 0444), 0);
        std::vector<std::string> run = {"-j", jobs, "-d", "out"};
        run.insert(run.end(), arguments.begin(), arguments.end());
        results.push_back(Run(run));
        ASSERT_EQ(::rename(Path("out").c_str(), Path(std::string("out") + jobs).c_str()), 0);
    }
    // The destination that denies access gives 2, although the missing and refused sources alone
    // would give 1.
    EXPECT_EQ(results[0].exitStatus, 2);
    EXPECT_EQ(results[1].exitStatus, results[0].exitStatus);
    EXPECT_EQ(results[1].errors, results[0].errors);
    EXPECT_THAT(results[0].errors, HasSubstr("out/f5.txt: File access denied"));
    EXPECT_THAT(results[0].errors, HasSubstr("sub/f17.txt: will not overwrite just-created out/f17.txt"));
    const std::vector<std::string> written = test::ListDirectory(Path("out1"));
    EXPECT_EQ(test::ListDirectory(Path("out8")), written);
    for (const std::string& name : written) {
        EXPECT_TRUE(ReadFile(Path("out1/" + name)) == ReadFile(Path("out8/" + name))) << name;
    }

    std::vector<std::string> dryRun = {"-n", "-j", "8", "-d", "out1"};
    dryRun.insert(dryRun.end(), arguments.begin(), arguments.end());
    std::vector<std::string> dryRunOneJob = dryRun;
    // Index 2 is the number after "-j". Both dry runs look at out1, which the first real run has
    // filled and neither of them changes.
    dryRunOneJob[2] = "1";
    const ProcessResult several = Run(dryRun);
    const ProcessResult one = Run(dryRunOneJob);
    EXPECT_EQ(several.output, one.output);
    EXPECT_EQ(several.errors, one.errors);
    EXPECT_EQ(several.exitStatus, one.exitStatus);
}

// More files than the workers may run ahead of the one reported next.
TEST_F(KirletRecodeExtras, SeveralJobsKeepTheOrderOverThousandsOfFiles) {
    std::vector<std::string> arguments = {"-n", "-j", "8", "-d", "out"};
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
    for (int i = 0; i < 5000; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        // Five files, at 999, 1999 and so on to 4999, have one line that is too long. The very
        // last is among them, so the end of the output has a detail line that must stay with its
        // file.
        WriteFile(Path(name), i % 1000 == 999 ? std::string(300, 'x') : "a\r\n");
        arguments.push_back(name);
    }
    const ProcessResult several = Run(arguments);
    arguments[2] = "1";
    const ProcessResult one = Run(arguments);
    EXPECT_EQ(several.exitStatus, 0);
    EXPECT_TRUE(several.output == one.output);
    EXPECT_THAT(several.output,
                HasSubstr("f4999.txt -> out/f4999.txt\n  line 1: 300 bytes, would be cut to 255\n"));
    // Finding the text somewhere is not enough: ending with it proves that the last source was
    // also reported last.
    EXPECT_TRUE(
        several.output.ends_with("f4999.txt -> out/f4999.txt\n  line 1: 300 bytes, would be cut to 255\n"));
}

TEST_F(KirletRecodeExtras, OneLargeFileWithSeveralJobsIsConvertedAsWithOne) {
    test::Random random(11);
    const std::string text = test::Lines(random, 400000, 0, 120);
    WriteFile(Path("large.txt"), text);
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
    const ProcessResult toFile = Run({"-q", "--force", "-j", "6", "-d", "out", "large.txt"});
    ASSERT_EQ(toFile.exitStatus, 0) << toFile.errors;
    // The reference recoder gives the expected bytes, so a fault common to one job and to several
    // would be seen too, as would a piece of the text lost, doubled or out of place.
    EXPECT_TRUE(ReadFile(Path("out/large.txt")) == test::ReferenceRecode(text).output);
    const ProcessResult toOutput = Run({"-q", "--force", "-j", "6", "large.txt"});
    EXPECT_TRUE(toOutput.output == test::ReferenceRecode(text).output);
}

struct DryRunCase {
    const char* name;
    std::vector<std::string> arguments; // of the real run; the dry run adds -n
    std::string named;                  // what the real run's message names
};

void PrintTo(const DryRunCase& c, std::ostream* os) {
    *os << c.name;
}

// -n says what the real run would say of a destination, and exits as it would.
class DryRunLikeARealRun : public KirletRecodeExtras, public ::testing::WithParamInterface<DryRunCase> {
protected:
    // Builds all the obstacles at once, and each case runs into its own: out/b.txt is a directory,
    // out/a.txt a link to nowhere, readonly/a.txt a file that may not be written, links/a.txt a
    // link back to the source, and "sub" a file where the tree needs a directory.
    void SetUp() override {
        WriteFile(Path("a.txt"), "\x90\r\n");
        WriteFile(Path("b.txt"), "\x91\r\n");
        for (const char* directory : {"out", "out/b.txt", "readonly", "tree", "tree/sub", "links"}) {
            ASSERT_EQ(::mkdir(Path(directory).c_str(), 0755), 0);
        }
        WriteFile(Path("readonly/a.txt"), "old\r\n");
        ASSERT_EQ(::chmod(Path("readonly/a.txt").c_str(), 0444), 0);
        ASSERT_EQ(::symlink("../nowhere/a.txt", Path("out/a.txt").c_str()), 0);
        ASSERT_EQ(::symlink("../a.txt", Path("links/a.txt").c_str()), 0);
        WriteFile(Path("tree/sub/c.txt"), "\x92\r\n");
        WriteFile(Path("sub"), "a file where a directory would be made\r\n");
    }
};

TEST_P(DryRunLikeARealRun, AndWritesNothing) {
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.insert(arguments.begin(), "-n");
    const std::vector<std::string> before = test::ListDirectory(work.path());
    // The dry run comes first, while nothing has been changed; a real run may write some files
    // before it fails and would alter what the dry run finds.
    const ProcessResult dry = Run(arguments);
    // The listing covers the top level only, so the read-only file is checked by its contents as
    // well.
    EXPECT_EQ(test::ListDirectory(work.path()), before);
    EXPECT_EQ(ReadFile(Path("readonly/a.txt")), "old\r\n");

    const ProcessResult real = Run(GetParam().arguments);
    // Guards the case itself: if the real run succeeded, two equal statuses would prove little.
    EXPECT_NE(real.exitStatus, 0) << "the case must make the real run fail";
    EXPECT_THAT(real.errors, ::testing::StartsWith("kirlet-recode: " + GetParam().named + ": "));
    EXPECT_EQ(dry.exitStatus, real.exitStatus);
    EXPECT_EQ(dry.errors, real.errors);
    EXPECT_FALSE(test::Exists(Path("nowhere")));
}

// clang-format off
const DryRunCase kDryRunCases[] = {
    {"MissingDirectory", {"-d", "nowhere", "a.txt"}, "nowhere"},
    {"ReadOnlyDestination", {"-d", "readonly", "a.txt", "b.txt"}, "readonly/a.txt"},
    {"DirectoryInTheWay", {"-d", "out", "b.txt"}, "out/b.txt"},
    {"DanglingLink", {"-d", "out", "a.txt"}, "out/a.txt"},
    {"OutputIntoAMissingDirectory", {"-o", "nowhere/x.txt", "a.txt"}, "nowhere/x.txt"},
    {"OutputOverADirectory", {"-o", "out", "a.txt"}, "out"},
    {"TreeDirectoryBlocked", {"-r", "-d", ".", "tree/sub"}, "./sub"},
    {"FileInThePath", {"-o", "a.txt/x.txt", "b.txt"}, "a.txt/x.txt"},
    {"LinkToTheSource", {"-d", "links", "a.txt"}, "links/a.txt"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Destinations, DryRunLikeARealRun, ::testing::ValuesIn(kDryRunCases),
                         [](const ::testing::TestParamInfo<DryRunCase>& p) { return p.param.name; });

TEST_F(KirletRecodeExtras, DetectNamesEachFilesEncoding) {
    WriteFile(Path("ascii.txt"), "plain text\r\n");
    // The literal is split because "E" is a hexadecimal digit and would be drawn into the "\x7f"
    // escape. The length of 8 is given because a plain C string would end at the first zero byte.
    WriteFile(Path("binary.dat"), std::string("\x7f"
                                              "ELF\0\0\0\x01",
                                              8));
    WriteFile(Path("letter.txt"), ReadFile(kFixtures + "/wp42_letter.txt"));
    WriteFile(Path("windows.txt"), ReadFile(kFixtures + "/wp42_letter.cp1251.txt"));
    test::Redirects input;
    // The "-" among the arguments reads the same ASCII file through standard input and must get
    // the same answer under another name.
    input.input = Path("ascii.txt");
    const ProcessResult result =
        Run({"--detect", "ascii.txt", "binary.dat", "missing.txt", "-", "letter.txt", "windows.txt"}, input);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "kirlet-recode: missing.txt: cannot read (No such file or directory)\n");
    // The expression has to match the whole output, so it also fixes the order and shows that the
    // missing file gets no line here. The percentages are left open.
    EXPECT_THAT(result.output, ::testing::MatchesRegex("ascii\\.txt: ASCII \\([0-9]+%\\)\n"
                                                       "binary\\.dat: BINARY \\([0-9]+%\\)\n"
                                                       "standard input: ASCII \\([0-9]+%\\)\n"
                                                       "letter\\.txt: WP42-1988 \\([0-9]+%\\)\n"
                                                       "windows\\.txt: WINDOWS-1251 \\([0-9]+%\\)\n"));
    const ProcessResult allRead = Run({"--detect", "ascii.txt"});
    EXPECT_EQ(allRead.exitStatus, 0);
}

// Windows-1251 text put through the WP 4.2 table is garbled: the run says so, and still converts it.
TEST_F(KirletRecodeExtras, WarnsOfAFileThatLooksLikeAnotherEncoding) {
    const std::string windows = ReadFile(kFixtures + "/wp42_letter.cp1251.txt");
    WriteFile(Path("old.txt"), windows);
    // The expected output is the garbled text itself: the warning must not change what is written,
    // and -q must silence only the warning.
    const std::string converted = test::ReferenceRecode(windows).output;
    test::Redirects russian;
    russian.locale = "ru_RU.UTF-8";
    const ProcessResult inRussian = Run({"old.txt"}, russian);
    EXPECT_EQ(inRussian.exitStatus, 0);
    EXPECT_TRUE(inRussian.output == converted);
    EXPECT_THAT(
        inRussian.errors,
        HasSubstr(
            "kirlet-recode: old.txt: похоже на Windows-1251, а не на WP 4.2; перекодирован как WP 4.2\n"));
    const ProcessResult inEnglish = Run({"old.txt"});
    EXPECT_THAT(
        inEnglish.errors,
        HasSubstr("kirlet-recode: old.txt: looks like Windows-1251, not WP 4.2; converted as WP 4.2\n"));
    const ProcessResult quiet = Run({"-q", "old.txt"});
    EXPECT_EQ(quiet.errors, "");
    EXPECT_TRUE(quiet.output == converted);

    WriteFile(Path("letter.txt"), ReadFile(kFixtures + "/wp42_letter.txt"));
    // The counterpart: a real WP 4.2 letter must not raise the suspicion.
    EXPECT_THAT(Run({"letter.txt"}).errors, Not(HasSubstr("looks like")));
}

struct FromCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string source;
    std::string expected;
};

void PrintTo(const FromCase& c, std::ostream* os) {
    *os << c.name;
}

class FromEncoding : public KirletRecodeExtras, public ::testing::WithParamInterface<FromCase> {};

// A source in one of these encodings follows other rules than a WP 4.2 one. A lone LF ends a line
// as CR and CR LF do, a last line without an end gets one, and a line of 300 bytes stays whole.
// Spaces at the end of a line are still dropped.
TEST_P(FromEncoding, ConvertsByTheRulesOfTodaysFiles) {
    WriteFile(Path("in.txt"), GetParam().source);
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.push_back("in.txt");
    const ProcessResult result = Run(arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.output, GetParam().expected);
}

// "Привет  " CR LF, "мир" LF, "x" CR, "y" and no line end; a line longer than 255 bytes is not cut.
const std::string kLongLine(300, 'z');
// clang-format off
const FromCase kFromCases[] = {
    {"Windows1251", {"--from=windows-1251"}, "\xCF\xF0\xE8\xE2\xE5\xF2  \r\n\xEC\xE8\xF0\nx\ry",
     "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0\r\nx\r\ny\r\n"},
    {"Cp866", {"--from=cp866"}, "\x8F\xE0\xA8\xA2\xA5\xE2\r\n", "\xCF\xF0\xE8\xE2\xE5\xF2\r\n"},
    {"Koi8R", {"--from=koi8-r"}, "\xF0\xD2\xC9\xD7\xC5\xD4\n", "\xCF\xF0\xE8\xE2\xE5\xF2\r\n"},
    {"Utf8ToUtf8Lf", {"--from=utf-8", "-u", "--eol=lf"}, "Привет  \r\nмир\n", "Привет\nмир\n"},
    {"NoCut", {"--from=cp1251"}, kLongLine + "\r\n", kLongLine + "\r\n"},
    {"Wp42Named", {"--from=wp42"}, "\x90\xE9\xE1\xA3\xA6\xEB\r\n", "\xCF\xF0\xE8\xE2\xE5\xF2\r\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Sources, FromEncoding, ::testing::ValuesIn(kFromCases),
                         [](const ::testing::TestParamInfo<FromCase>& p) { return p.param.name; });

TEST_F(KirletRecodeExtras, ACharacterWindows1251CannotHoldSkipsThatFileOnly) {
    WriteFile(Path("bad.txt"), "first\r\nsecond 你\r\n");
    WriteFile(Path("good.txt"), "Привет\r\n");
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
    const ProcessResult result = Run({"--from=utf-8", "-d", "out", "bad.txt", "good.txt"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors,
              "kirlet-recode: bad.txt: line 2, column 8: a character that Windows-1251 cannot hold; file not "
              "written (-c leaves such characters out, --translit writes look-alikes)\n");
    EXPECT_THAT(test::ListDirectory(Path("out")), ElementsAre("good.txt"));
    EXPECT_EQ(ReadFile(Path("out/good.txt")), "\xCF\xF0\xE8\xE2\xE5\xF2\r\n");
}

TEST_F(KirletRecodeExtras, AutoConvertsAsciiByTheLineRulesAndLeavesBinaryFilesAlone) {
    WriteFile(Path("ascii.txt"), "plain  \nnext\r");
    // The length of 7 keeps the zero byte and what follows it. The two spaces before the line end
    // would be dropped by a conversion, so finding them in the forced copy below proves that it is
    // unchanged.
    WriteFile(Path("binary.dat"), std::string("a\0b  \r\n", 7));
    WriteFile(Path("windows.txt"), ReadFile(kFixtures + "/wp42_letter.cp1251.txt"));
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
    const ProcessResult result = Run({"--from=auto", "-d", "out", "ascii.txt", "binary.dat", "windows.txt"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "kirlet-recode: binary.dat: binary data, not converted (--force converts it)\n");
    EXPECT_EQ(ReadFile(Path("out/ascii.txt")), "plain\r\nnext\r\n");
    EXPECT_FALSE(test::Exists(Path("out/binary.dat")));
    EXPECT_TRUE(ReadFile(Path("out/windows.txt")) == ReadFile(kFixtures + "/wp42_letter.cp1251.txt"))
        << "Windows-1251 read as Windows-1251 is unchanged";

    const ProcessResult forced = Run({"--from=auto", "--force", "-d", "out", "binary.dat"});
    EXPECT_EQ(forced.exitStatus, 0);
    EXPECT_EQ(forced.errors, "kirlet-recode: binary.dat: binary data, copied unchanged\n");
    EXPECT_EQ(ReadFile(Path("out/binary.dat")), std::string("a\0b  \r\n", 7));
}

// kirlet-recode started in the background on a pipe that the test feeds and then leaves hanging.
pid_t StartOnAPipe(const ScratchDir& work, const std::vector<std::string>& arguments, int* feed) {
    const std::string fifo = work / "pipe.txt";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The child leaves by execv() or _exit() and by no other way, so that it does not go on as a
    // second copy of the test program and run its cleanup. The statuses 126 and 127 follow the
    // shell's custom for a command that could not be started.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(work.path().c_str()) != 0) {
            ::_exit(126);
        }
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<std::string> argv = {KIRLET_RECODE_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& argument : argv) {
            pointers.push_back(argument.data());
        }
        pointers.push_back(nullptr);
        ::execv(KIRLET_RECODE_BINARY, pointers.data());
        ::_exit(127);
    }
    *feed = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    // Opening the pipe for writing waited until the program opened it for reading, so the program
    // is running by now. The generator is a temporary that lives until the end of this statement,
    // long enough for the call that uses it.
    const std::string lines = test::Lines(*std::make_unique<test::Random>(5), 20000, 0, 80);
    // The write blocks whenever the pipe is full, so when it returns, the program has read all but
    // what the pipe can hold. The descriptor stays open and goes to the caller, and the program
    // waits for more.
    EXPECT_EQ(::write(*feed, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    return pid;
}

TEST_F(KirletRecodeExtras, ASignalLeavesNoTemporaryFileBehind) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        // A new directory for each signal, since StartOnAPipe() makes pipe.txt in it and would
        // fail if the name existed.
        const ScratchDir run;
        ASSERT_EQ(::mkdir((run / "out").c_str(), 0755), 0);
        WriteFile(run / "out/pipe.txt", "the old file\r\n");
        int feed = -1;
        const pid_t pid = StartOnAPipe(run, {"-q", "--force", "-d", "out", "pipe.txt"}, &feed);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // it has read what was fed, and waits
        ASSERT_EQ(::kill(pid, signal), 0);
        int status = 0;
        // The feed is closed only after the program has ended. Closing it earlier would give the
        // program a normal end of input, and it could finish the file instead of being
        // interrupted.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(feed);
        // Two endings are accepted: death by the signal itself, or an exit with 128 plus its
        // number, which is 143 for SIGTERM.
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal))
            << status;
        EXPECT_THAT(test::ListDirectory(run / "out"), ElementsAre("pipe.txt"));
        EXPECT_EQ(ReadFile(run / "out/pipe.txt"), "the old file\r\n");
    }
}

TEST_F(KirletRecodeExtras, RunsWhenNoThreadCanStart) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak sanitizer needs a thread of its own at the end of the run";
#endif
    const std::optional<uid_t> user = test::UnprivilegedUser();
    if (!user) {
        GTEST_SKIP() << "a limit of one process binds only an unprivileged user; needs root to become one";
    }
    // The program runs as another user here, who needs write permission in the directories that
    // the test has made.
    ASSERT_EQ(::chown(work.path().c_str(), *user, static_cast<gid_t>(*user)), 0);
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
    ASSERT_EQ(::chown(Path("out").c_str(), *user, static_cast<gid_t>(*user)), 0);
    test::Random random(13);
    std::vector<std::string> arguments = {"-q", "--force", "-j", "4", "-d", "out"};
    std::vector<std::string> texts;
    for (int i = 0; i < 6; ++i) {
        // The first text is far longer than the others, so the run has one large file as well as
        // several small ones to share among its jobs.
        texts.push_back(test::Lines(random, i == 0 ? 300000 : 100, 0, 100));
        WriteFile(Path("f" + std::to_string(i) + ".txt"), texts.back());
        arguments.push_back("f" + std::to_string(i) + ".txt");
    }
    test::Redirects limited;
    limited.user = user;
    // The limit counts all processes and threads of the user, and the program itself is already
    // one, so every attempt to start a thread fails. The work must then be done without any, and
    // without a message.
    limited.limits = {{RLIMIT_NPROC, 1}};
    // The second turn finds the files of the first in place, so replacing is tested as well as
    // making.
    for (const char* into : {"an empty directory", "over the files made before"}) {
        SCOPED_TRACE(into);
        const ProcessResult result = Run(arguments, limited);
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(ReadFile(Path("out/f" + std::to_string(i) + ".txt")) ==
                        test::ReferenceRecode(texts[static_cast<std::size_t>(i)]).output);
        }
        EXPECT_EQ(test::ListDirectory(Path("out")).size(), 6u) << "a temporary file left behind";
    }
}

// Many jobs under a low limit of open files: no more files at once than the limit leaves room for,
// rather than files that cannot be opened.
TEST_F(KirletRecodeExtras, RunsManyJobsWithinTheLimitOfOpenFiles) {
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
    std::vector<std::string> arguments = {"-q", "-j", "64", "-d", "out"};
    for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        WriteFile(Path(name), "\x80" + std::to_string(i) + "\r\n");
        arguments.push_back(name);
    }
    // 64 jobs with a source and a destination open each would need 128 descriptors. That is more
    // than the first two limits allow and less than the third.
    for (const rlim_t files : {rlim_t{40}, rlim_t{64}, rlim_t{300}}) {
        test::Redirects limited;
        limited.limits = {{RLIMIT_NOFILE, files}};
        for (const char* into : {"an empty directory", "over the files made before"}) {
            SCOPED_TRACE(std::to_string(files) + " open files, " + into);
            const ProcessResult result = Run(arguments, limited);
            EXPECT_EQ(result.exitStatus, 0);
            // Only the first 300 characters are compared, so that a failure for hundreds of files
            // does not flood the report.
            EXPECT_EQ(result.errors.substr(0, 300), "");
            // The literal is split because the digits of 299 would otherwise be read as part of
            // the hexadecimal escape.
            EXPECT_EQ(ReadFile(Path("out/f299.txt")), "\xC0"
                                                      "299\r\n");
            EXPECT_EQ(test::ListDirectory(Path("out")).size(), 300u);
        }
        // Empties the directory for the next limit, whose first turn must again make the files and
        // not replace them.
        ASSERT_EQ(std::system(("rm -rf '" + Path("out") + "' && mkdir '" + Path("out") + "'").c_str()), 0);
    }
}

TEST_F(KirletRecodeExtras, RunsOutOfMemoryWithAMessageNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
    // The least address space in which the program gets going at all: below it the loader itself
    // gives up, before the program can say anything.
    rlim_t least = 0;
    // Climbs from 4000 KiB in steps of 128 KiB and stops at the first limit under which --version
    // succeeds; the shift by 10 turns KiB into bytes. The value depends on the system and its
    // libraries, so it is searched for and not written down.
    for (rlim_t limit = rlim_t{4000} << 10; limit < (rlim_t{40000} << 10) && least == 0;
         limit += rlim_t{128} << 10) {
        test::Redirects limited;
        limited.limits = {{RLIMIT_AS, limit}};
        if (Run({"--version"}, limited).exitStatus == 0) {
            least = limit;
        }
    }
    ASSERT_NE(least, 0u);
    test::Random random(17);
    WriteFile(Path("a.txt"), test::Lines(random, 50000, 0, 100));
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
    // From the very edge to ample room. At the edge the program starts but may have nothing left
    // for its work.
    for (const rlim_t limit : {least, rlim_t{12000} << 10, rlim_t{40000} << 10}) {
        SCOPED_TRACE(limit);
        test::Redirects limited;
        limited.limits = {{RLIMIT_AS, limit}};
        const ProcessResult result = Run({"-q", "--force", "-d", "out", "a.txt"}, limited);
        // Which limits suffice is not laid down: the run may succeed without a message or end with
        // status 2 and say why. In both cases no file but the finished one may stay in "out".
        if (result.exitStatus == 0) {
            EXPECT_EQ(result.errors, "");
        } else {
            EXPECT_EQ(result.exitStatus, 2) << "not an abort: " << result.errors;
            EXPECT_THAT(result.errors, HasSubstr("out of memory"));
        }
        for (const std::string& name : test::ListDirectory(Path("out"))) {
            EXPECT_EQ(name, "a.txt") << "a temporary file left behind";
        }
    }
}

TEST_F(KirletRecodeExtras, SaysWhyAKernelCannotBeUsedInsteadOfAborting) {
    WriteFile(Path("a.txt"), "a\r\n");
    test::Redirects redirects;
    // Names a kernel that does not exist. The message must begin with the program's name and
    // repeat the bad value, and the status of 2 shows that the program ended by itself and not
    // through an abort.
    redirects.environment = {"KIRLET_KERNEL=no-such-kernel"};
    const ProcessResult result = Run({"a.txt"}, redirects);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_THAT(result.errors, ::testing::StartsWith("kirlet-recode: "));
    EXPECT_THAT(result.errors, HasSubstr("no-such-kernel"));
}

} // namespace
} // namespace kirlet
