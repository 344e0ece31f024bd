// Where kirlet-recode writes: a file is replaced once complete; standard output, pipes, process
// substitutions, FIFOs, devices and the names of descriptors are written straight, as `cat >` writes
// them. Each case is a line of bash, so that the shell makes the pipes and descriptors a user's would.
#include "scratch_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace kirlet {
namespace {

using test::ReadFile;
using test::ScratchDir;

const std::string kA = "\x90\xE9\xE1\xA3\xA6\xEB  \r\n";        // "Привет  "
const std::string kAConverted = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n"; // "Привет"

struct DestinationCase {
    const char* name;
    const char* command; // bash, in a directory holding a.txt; "$K" is kirlet-recode
    int exitStatus;
    std::string errors; // all of standard error
    std::string result; // what the file "result" holds afterwards ("" when there is none)
};

void PrintTo(const DestinationCase& c, std::ostream* os) {
    *os << c.name;
}

class Destinations : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(Destinations, AreWrittenAsCatWouldWriteThem) {
    const ScratchDir work;
    test::WriteFile(work / "a.txt", kA);
    test::WriteFile(work / "script",
                    std::string("set -o pipefail\ncd \"$WORK\" || exit 126\n") + GetParam().command + "\n");
    const std::string command = "K='" KIRLET_RECODE_BINARY "' WORK='" + work.path() + "' timeout 20 bash '" +
                                (work / "script") + "' 2> '" + (work / "errors") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().exitStatus);
    EXPECT_EQ(ReadFile(work / "errors"), GetParam().errors);
    EXPECT_EQ(test::Exists(work / "result") ? ReadFile(work / "result") : "", GetParam().result);
    EXPECT_EQ(ReadFile(work / "a.txt"), kA);
    EXPECT_FALSE(test::Exists(work / "-")) << "a file named '-'";
    for (const std::string& name : test::ListDirectory(work.path())) {
        EXPECT_THAT(name, ::testing::Not(::testing::StartsWith(".kirlet-"))) << "a temporary file left";
    }
}

// clang-format off
const DestinationCase kDestinationCases[] = {
    {"File", R"("$K" -o result a.txt)", 0, "", kAConverted},
    {"FileOverAnOlderOne", R"(echo old > result && "$K" -o result a.txt)", 0, "", kAConverted},
    {"Dash", R"("$K" -o - a.txt > result)", 0, "", kAConverted},
    {"DashFromStandardInput", R"("$K" --output=- < a.txt > result)", 0, "", kAConverted},
    {"DevStdoutIntoAPipe", R"("$K" -o /dev/stdout a.txt | cat > result)", 0, "", kAConverted},
    {"ProcSelfFdIntoAPipe", R"("$K" -o /proc/self/fd/1 a.txt | cat > result)", 0, "", kAConverted},
    {"ProcessSubstitution", R"("$K" -o >(cat > result) a.txt; status=$?; wait $!; exit $status)", 0, "", kAConverted},
    // The descriptor as the shell opened it: appended to, not replaced.
    {"DevFdAppending", R"(echo old > result && "$K" -o /dev/fd/3 a.txt 3>> result)", 0, "", "old\n" + kAConverted},
    // The writer starts first and waits for the reader, as cat > fifo does.
    {"Fifo", R"(mkfifo fifo && { "$K" -o fifo a.txt; echo $? > status; } & sleep 0.3; cat fifo > result; wait; exit $(cat status))",
     0, "", kAConverted},
    {"DevNull", R"("$K" -o /dev/null a.txt > result)", 0, "", ""},
    {"DevFull", R"("$K" -o /dev/full a.txt)", 2, "kirlet-recode: /dev/full: Disk full (No space left on device)\n", ""},
    {"DevFullAsStandardOutput", R"("$K" a.txt > /dev/full)", 2,
     "kirlet-recode: standard output: No space left on device\n", ""},
    {"DanglingLink", R"(ln -s nowhere/x.txt link && "$K" -o link a.txt)", 1,
     "kirlet-recode: link: not writing through a dangling symbolic link\n", ""},
    // cat's rule: the file standard output goes to, with text left to read, is not read.
    {"SourceAppendedToItself", R"("$K" a.txt >> a.txt)", 1, "kirlet-recode: a.txt: input file is output file\n", ""},
    {"SourceAsDevStdout", R"("$K" -o /dev/stdout a.txt >> a.txt)", 1,
     "kirlet-recode: a.txt: input file is output file\n", ""},
    {"SourceThroughItsDescriptor", R"("$K" -o /dev/fd/3 < a.txt 3<> a.txt)", 1,
     "kirlet-recode: standard input: input file is output file\n", ""},
    {"EmptySourceOntoItself", R"(: > result && "$K" result >> result)", 0, "", ""},
    {"OutputIsTheSource", R"("$K" -o ./a.txt a.txt)", 1,
     "kirlet-recode: a.txt: -o names the source itself; -i converts in place\n", ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, Destinations, ::testing::ValuesIn(kDestinationCases),
                         [](const ::testing::TestParamInfo<DestinationCase>& p) { return p.param.name; });

} // namespace
} // namespace kirlet
