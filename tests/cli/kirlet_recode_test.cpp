// kirlet-recode as its users meet it: the real program, run in a scratch directory.
#include "recode_process.h"
#include "reference_recoder.h"
#include "scratch_files.h"
#include "text_generators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kirlet {
namespace {

using test::ProcessResult;
using test::Redirects;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string kFixtures = KIRLET_FIXTURES_DIR;
const std::string kLetter = kFixtures + "/wp42_letter.txt";
const std::string kLetterConverted = kFixtures + "/wp42_letter.cp1251.txt";

const std::string kA = "\x90\xE9\xE1\xA3\xA6\xEB  \r\n";
const std::string kAConverted = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n";
const std::string kB = "\x86\xA7\xE0\xF8\rlf\n\r\n";
const std::string kBConverted = "\xA8\xB8\xE7\xFF\r\nlf\n\r\n";
const std::string kSameDirectories = "Fig Vam.  Каталоги должны быть разные";

Redirects InputFrom(const std::string& path) {
    Redirects redirects;
    redirects.input = path;
    return redirects;
}

Redirects OutputTo(const std::string& path) {
    Redirects redirects;
    redirects.output = path;
    return redirects;
}

// `< input >> output`
Redirects Appending(const std::string& input, const std::string& output) {
    Redirects redirects = InputFrom(input);
    redirects.output = output;
    redirects.appendOutput = true;
    return redirects;
}

class KirletRecode : public ::testing::Test {
protected:
    void SetUp() override {
        Write("a.txt", kA);
        Write("b.txt", kB);
        ASSERT_EQ(::mkdir((work / "out").c_str(), 0755), 0);
    }

    void Write(const std::string& name, const std::string& bytes) const {
        test::WriteFile(work / name, bytes);
    }
    std::string Read(const std::string& name) const { return test::ReadFile(work / name); }
    ProcessResult Run(const std::vector<std::string>& arguments, const Redirects& redirects = {}) const {
        ProcessResult result = test::RunRecode(work.path(), arguments, redirects);
        EXPECT_FALSE(result.timedOut) << "kirlet-recode did not end";
        return result;
    }

    const test::ScratchDir work;
};

// The letter has one line longer than 255 bytes, line 7.
TEST_F(KirletRecode, WritesAFileConvertedToStandardOutput) {
    const ProcessResult result = Run({kLetter});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, test::ReadFile(kLetterConverted));
    EXPECT_THAT(result.errors, ContainsRegex("wp42_letter\\.txt.*[^0-9]1[^0-9].*[^0-9]7\n$"));
}

TEST_F(KirletRecode, ReadsStandardInputWithoutAFileOrForADash) {
    for (std::vector<std::string> arguments : {std::vector<std::string>{}, std::vector<std::string>{"-"}}) {
        SCOPED_TRACE(arguments.empty() ? "no argument" : "-");
        arguments.insert(arguments.begin(), "-q");
        const ProcessResult result = Run(arguments, InputFrom(kLetter));
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.output, test::ReadFile(kLetterConverted));
        EXPECT_EQ(result.errors, "");
    }
}

TEST_F(KirletRecode, WritesSeveralSourcesInTheirOrder) {
    test::Random random(3);
    const std::string generated = test::Lines(random, 20000, 0, 300);
    Write("generated.txt", generated);
    const ProcessResult result = Run({"b.txt", "-", "generated.txt", "a.txt"}, InputFrom(work / "a.txt"));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output,
              kBConverted + kAConverted + test::ReferenceRecode(generated).output + kAConverted);
}

TEST_F(KirletRecode, WritesEachFileIntoTheDirectoryUnderItsName) {
    ASSERT_EQ(::mkdir((work / "sub").c_str(), 0755), 0);
    Write("sub/letter.txt", test::ReadFile(kLetter));
    Write("out/a.txt", "an older a.txt\r\n");

    const ProcessResult result = Run({"-q", "-d", "out", "a.txt", "sub/letter.txt", work / "b.txt"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "");
    EXPECT_THAT(test::ListDirectory(work / "out"), ElementsAre("a.txt", "b.txt", "letter.txt"));
    EXPECT_EQ(Read("out/a.txt"), kAConverted);
    EXPECT_EQ(Read("out/b.txt"), kBConverted);
    EXPECT_EQ(Read("out/letter.txt"), test::ReadFile(kLetterConverted));
    EXPECT_EQ(Read("a.txt"), kA);
}

TEST_F(KirletRecode, NamesASourceItCannotOpenAndConvertsTheOthers) {
    ASSERT_EQ(::mkdir((work / "folder").c_str(), 0755), 0);
    for (const char* unopenable : {"missing.txt", "folder"}) {
        SCOPED_TRACE(unopenable);
        const ProcessResult toOutput = Run({"a.txt", unopenable, "b.txt"});
        EXPECT_EQ(toOutput.exitStatus, 1);
        EXPECT_EQ(toOutput.output, kAConverted + kBConverted);
        EXPECT_THAT(toOutput.errors, HasSubstr(unopenable));

        const ProcessResult toDirectory = Run({"-d", "out", "a.txt", unopenable, "b.txt"});
        EXPECT_EQ(toDirectory.exitStatus, 1);
        EXPECT_THAT(toDirectory.errors, HasSubstr(unopenable));
        EXPECT_THAT(test::ListDirectory(work / "out"), ElementsAre("a.txt", "b.txt"));
        EXPECT_EQ(Read("out/b.txt"), kBConverted);
    }
}

// An empty name names no file: it cannot be opened, like a missing one, also with -d.
TEST_F(KirletRecode, TakesAnEmptyFileNameForASourceThatCannotBeOpened) {
    const ProcessResult toOutput = Run({"a.txt", "", "b.txt"});
    EXPECT_EQ(toOutput.exitStatus, 1);
    EXPECT_EQ(toOutput.output, kAConverted + kBConverted);

    const ProcessResult toDirectory = Run({"-d", "out", "a.txt", "", "b.txt"});
    EXPECT_EQ(toDirectory.exitStatus, 1);
    EXPECT_THAT(toDirectory.errors, Not(HasSubstr("File access denied")));
    EXPECT_THAT(test::ListDirectory(work / "out"), ElementsAre("a.txt", "b.txt"));
}

TEST_F(KirletRecode, StopsAtAReadOnlyDestinationKeepingWhatWasConverted) {
    Write("c.txt", kA);
    Write("out/b.txt", "read-only b.txt\r\n");
    ASSERT_EQ(::chmod((work / "out/b.txt").c_str(), 0444), 0);

    const ProcessResult result = Run({"-d", "out", "a.txt", "b.txt", "c.txt"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_THAT(result.errors, HasSubstr("out/b.txt"));
    EXPECT_THAT(result.errors, HasSubstr("File access denied"));
    EXPECT_EQ(Read("out/a.txt"), kAConverted);
    EXPECT_EQ(Read("out/b.txt"), "read-only b.txt\r\n");
    EXPECT_THAT(test::ListDirectory(work / "out"), ElementsAre("a.txt", "b.txt"))
        << "c.txt came after the error";
}

TEST_F(KirletRecode, StopsAtAMissingDestinationDirectory) {
    const ProcessResult result = Run({"-d", "nowhere", "a.txt"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_THAT(result.errors, HasSubstr("nowhere/a.txt"));
    EXPECT_THAT(result.errors, HasSubstr("Invalid filename"));
    EXPECT_FALSE(test::Exists(work / "nowhere"));
}

TEST_F(KirletRecode, ReportsAFullDiskOnStandardOutput) {
    test::Random random(4);
    Write("large.txt", test::Lines(random, 100000, 0, 80));
    for (const char* source : {"a.txt", "large.txt"}) {
        SCOPED_TRACE(source);
        const ProcessResult result = Run({source}, OutputTo("/dev/full"));
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_THAT(result.errors, HasSubstr("stdout"));
        EXPECT_THAT(result.errors, HasSubstr("Disk full"));
    }
}

struct SameDirectoryCase {
    const char* name;
    std::vector<std::string> arguments; // "WORK" stands for the scratch directory's full path
};

void PrintTo(const SameDirectoryCase& c, std::ostream* os) {
    *os << c.name;
}

class SameDirectory : public KirletRecode, public ::testing::WithParamInterface<SameDirectoryCase> {};

TEST_P(SameDirectory, IsRefusedBeforeAnythingIsWritten) {
    ASSERT_EQ(::symlink(".", (work / "here").c_str()), 0);
    Write("out/c.txt", kA);
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
        if (argument == "WORK") {
            argument = work.path();
        }
    }
    const std::vector<std::string> before = test::ListDirectory(work.path());

    const ProcessResult result = Run(arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_THAT(result.errors, HasSubstr(kSameDirectories));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(test::ListDirectory(work.path()), before);
    EXPECT_THAT(test::ListDirectory(work / "out"), ElementsAre("c.txt"));
    EXPECT_EQ(Read("a.txt"), kA);
    EXPECT_EQ(Read("out/c.txt"), kA);
}

// clang-format off
const SameDirectoryCase kSameDirectoryCases[] = {
    {"Dot", {"-d", ".", "a.txt"}},
    {"DotSlash", {"-d", "./", "b.txt", "a.txt"}},
    {"FullPath", {"-d", "WORK", "a.txt"}},
    {"ThroughASymlink", {"-d", "here", "a.txt"}},
    {"SourceNamedThroughASymlink", {"-d", ".", "here/a.txt"}},
    {"AnyOfTheSources", {"-d", "out", "a.txt", "out/c.txt"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Directories, SameDirectory, ::testing::ValuesIn(kSameDirectoryCases),
                         [](const ::testing::TestParamInfo<SameDirectoryCase>& p) { return p.param.name; });

TEST_F(KirletRecode, RefusesWrongArguments) {
    const std::vector<std::vector<std::string>> wrong = {
        {"-x"}, {"--bogus", "a.txt"}, {"-d"}, {"--directory"}, {"-d", "out"}, {"-d", "out", "-"},
    };
    for (const std::vector<std::string>& arguments : wrong) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ProcessResult result = Run(arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.output, "");
        EXPECT_THAT(result.errors, HasSubstr("--help"));
        EXPECT_THAT(test::ListDirectory(work / "out"), IsEmpty());
    }
}

TEST_F(KirletRecode, PrintsRussianUsage) {
    for (const char* option : {"-h", "--help"}) {
        SCOPED_TRACE(option);
        const ProcessResult result = Run({option});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_THAT(result.output, HasSubstr("Использование"));
        for (const char* named : {"-d", "-q", "--help", "--version", "КАТАЛОГ", "ФАЙЛ"}) {
            EXPECT_THAT(result.output, HasSubstr(named));
        }
        EXPECT_EQ(result.errors, "");
    }
}

TEST_F(KirletRecode, PrintsItsVersion) {
    const ProcessResult result = Run({"--version"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_THAT(result.output, ContainsRegex("kirlet-recode.*[0-9]+\\.[0-9]+"));
    EXPECT_EQ(result.errors, "");
}

struct CutLinesCase {
    const char* name;
    std::vector<std::string> arguments;
    bool warned;
};

void PrintTo(const CutLinesCase& c, std::ostream* os) {
    *os << c.name;
}

class CutLines : public KirletRecode, public ::testing::WithParamInterface<CutLinesCase> {};

// Lines 7 and 9 of the file are longer than 255 bytes: two lines cut, the first of them line 7.
TEST_P(CutLines, AreCountedInAWarningThatQuietSilences) {
    std::string text;
    for (int line = 1; line <= 10; ++line) {
        text +=
            (line == 7 || line == 9) ? std::string(250 + static_cast<std::size_t>(line) * 10, 'x') : "short";
        text += "\r\n";
    }
    Write("long.txt", text);
    const std::string converted = test::ReferenceRecode(text).output;

    const ProcessResult result = Run(GetParam().arguments);
    EXPECT_EQ(result.exitStatus, 0);
    if (GetParam().warned) {
        EXPECT_THAT(result.errors, ContainsRegex("long\\.txt.*[^0-9]2[^0-9].*[^0-9]7([^0-9]|$)"));
    } else {
        EXPECT_EQ(result.errors, "");
    }
    EXPECT_EQ(test::Exists(work / "out/long.txt") ? Read("out/long.txt") : result.output, converted);
}

// clang-format off
const CutLinesCase kCutLinesCases[] = {
    {"ToStandardOutput", {"long.txt"}, true},
    {"IntoADirectory", {"-d", "out", "long.txt"}, true},
    {"QuietToStandardOutput", {"-q", "long.txt"}, false},
    {"QuietIntoADirectory", {"--quiet", "-d", "out", "long.txt"}, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Warnings, CutLines, ::testing::ValuesIn(kCutLinesCases),
                         [](const ::testing::TestParamInfo<CutLinesCase>& p) { return p.param.name; });

// `kirlet-recode a.txt >> a.txt` would read its own output for ever.
TEST_F(KirletRecode, RefusesToAppendASourceToItself) {
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
    };
    const Case cases[] = {{{"a.txt"}, "/dev/null"}, {{}, work / "a.txt"}, {{"-"}, work / "a.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ProcessResult result = Run(c.arguments, Appending(c.input, work / "a.txt"));
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_FALSE(result.errors.empty());
        EXPECT_EQ(Read("a.txt"), kA);
    }
}

} // namespace
} // namespace kirlet
