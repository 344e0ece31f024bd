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

// These three are initialized from top to bottom, so kFixtures must stay above the names built
// from it.
const std::string kFixtures = KIRLET_FIXTURES_DIR;
const std::string kLetter = kFixtures + "/wp42_letter.txt";
const std::string kLetterConverted = kFixtures + "/wp42_letter.cp1251.txt";

// Small inputs that show the line rules. In kA the two spaces before CR LF disappear. In kB the
// lone CR becomes CR LF, while the lone LF and the CR LF after it stay as they are.
const std::string kA = "\x90\xE9\xE1\xA3\xA6\xEB  \r\n";
const std::string kAConverted = "\xCF\xF0\xE8\xE2\xE5\xF2\r\n";
const std::string kB = "\x86\xA7\xE0\xF8\rlf\n\r\n";
const std::string kBConverted = "\xA8\xB8\xE7\xFF\r\nlf\n\r\n";

Redirects InLocale(const std::string& locale) {
    Redirects redirects;
    redirects.locale = locale;
    return redirects;
}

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
    // Opened for appending, because truncating would empty a file that is both input and output
    // before the program could read it.
    Redirects redirects = InputFrom(input);
    redirects.output = output;
    redirects.appendOutput = true;
    return redirects;
}

// GoogleTest makes a new fixture for each test, so each starts with its own a.txt, b.txt and empty
// out/, and may overwrite them without disturbing another test.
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
    // The program runs in the scratch directory, so tests pass short relative names and find the
    // same names in the messages. A timeout is a non-fatal failure: the result is still returned,
    // and the checks of the calling test run as well.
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
    // Taken by value, because the loop puts an option in front of each list.
    for (std::vector<std::string> arguments : {std::vector<std::string>{}, std::vector<std::string>{"-"}}) {
        SCOPED_TRACE(arguments.empty() ? "no argument" : "-");
        // The letter has a line that gets cut, and without -q the warning about it would break the
        // check for empty errors.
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
    // Random lines hold every byte, NULs among them: converted as text all the same.
    const ProcessResult result =
        Run({"--force", "b.txt", "-", "generated.txt", "a.txt"}, InputFrom(work / "a.txt"));
    EXPECT_EQ(result.exitStatus, 0);
    // The dash takes its turn like a named file. Standard input is a.txt here, so its text is
    // expected twice: second, for the dash, and last, under its own name. The generated part has
    // no fixed answer and is checked against the reference recoder.
    EXPECT_EQ(result.output,
              kBConverted + kAConverted + test::ReferenceRecode(generated).output + kAConverted);
}

TEST_F(KirletRecode, WritesEachFileIntoTheDirectoryUnderItsName) {
    ASSERT_EQ(::mkdir((work / "sub").c_str(), 0755), 0);
    Write("sub/letter.txt", test::ReadFile(kLetter));
    // Must be replaced, not appended to or kept.
    Write("out/a.txt", "an older a.txt\r\n");

    // One source is named plainly, one through a subdirectory and one by its full path; only the
    // last component of each may show up in out/. The quiet option is there for the letter's long
    // line.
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
        // The bad source stands between two good ones, so the test sees both that the earlier
        // output is kept and that the run goes on.
        const ProcessResult toOutput = Run({"a.txt", unopenable, "b.txt"});
        EXPECT_EQ(toOutput.exitStatus, 1);
        EXPECT_EQ(toOutput.output, kAConverted + kBConverted);
        EXPECT_THAT(toOutput.errors, HasSubstr(unopenable));

        const ProcessResult toDirectory = Run({"-d", "out", "a.txt", unopenable, "b.txt"});
        EXPECT_EQ(toDirectory.exitStatus, 1);
        EXPECT_THAT(toDirectory.errors, HasSubstr(unopenable));
        // Nothing may be created under the name of the failed source. On the second round a.txt
        // and b.txt are already there from the first and are simply replaced.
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
    // The complaint has to be about the source. An empty name joined to out would give the
    // directory itself, and an error about writing there would mislead the user.
    EXPECT_THAT(toDirectory.errors, Not(HasSubstr("File access denied")));
    EXPECT_THAT(test::ListDirectory(work / "out"), ElementsAre("a.txt", "b.txt"));
}

// A file that fails does not end the run: the others are converted, the worst status is the exit.
TEST_F(KirletRecode, GoesOnPastADestinationItCannotWriteAndExitsWithTheWorstStatus) {
    Write("c.txt", kA);
    Write("out/b.txt", "read-only b.txt\r\n");
    // The directory stays writable, so a new file could still be renamed over this one; the test
    // demands that the read-only mode is respected all the same. It counts on an ordinary user,
    // since root is not bound by mode bits.
    ASSERT_EQ(::chmod((work / "out/b.txt").c_str(), 0444), 0);

    const ProcessResult result = Run({"-d", "out", "a.txt", "b.txt", "missing.txt", "c.txt"});
    // b.txt fails with 2 and missing.txt with 1. The later, milder failure must not lower the
    // status.
    EXPECT_EQ(result.exitStatus, 2);
    // Compared whole, so the messages must also come in the order of the arguments.
    EXPECT_EQ(result.errors,
              "kirlet-recode: out/b.txt: File access denied (Permission denied)\n"
              "kirlet-recode: missing.txt: cannot open (No such file or directory), file skipped\n");
    EXPECT_EQ(Read("out/a.txt"), kAConverted);
    EXPECT_EQ(Read("out/b.txt"), "read-only b.txt\r\n");
    EXPECT_EQ(Read("out/c.txt"), kAConverted) << "c.txt came after the error";
}

TEST_F(KirletRecode, RefusesAMissingDestinationDirectoryByItsName) {
    for (const char* locale : {"C.UTF-8", "ru_RU.UTF-8"}) {
        const ProcessResult result = Run({"-d", "nowhere", "a.txt"}, InLocale(locale));
        EXPECT_EQ(result.exitStatus, 2);
        // Made a std::string first, because comparing two char pointers with == would compare
        // addresses, not text.
        EXPECT_EQ(result.errors, std::string(locale) == "C.UTF-8"
                                     ? "kirlet-recode: nowhere: directory does not exist\n"
                                     : "kirlet-recode: nowhere: каталог не существует\n");
        // The refusal must not create the directory on the way.
        EXPECT_FALSE(test::Exists(work / "nowhere"));
    }
}

TEST_F(KirletRecode, ReportsAFullDiskOnStandardOutput) {
    test::Random random(4);
    Write("large.txt", test::Lines(random, 100000, 0, 80));
    // a.txt is a few bytes, which can sit in a buffer until the final flush; large.txt is big
    // enough to fail while the conversion is still going on. Both failures must be reported alike.
    for (const char* source : {"a.txt", "large.txt"}) {
        SCOPED_TRACE(source);
        // b.txt follows so that a run that wrongly went on would fail on it too and say so a
        // second time. The generated lines can hold NUL bytes, hence --force.
        const ProcessResult result = Run({"--force", source, "b.txt"}, OutputTo("/dev/full"));
        EXPECT_EQ(result.exitStatus, 2);
        // Either wording will do, but the pattern is anchored at both ends, so a second message or
        // any other text fails the test.
        EXPECT_THAT(result.errors,
                    ContainsRegex("^kirlet-recode: standard output: (Disk full|No space left on device)\n$"))
            << "said once, and the run stops there";
    }
}

TEST_F(KirletRecode, ReportsAClosedStandardOutput) {
    Redirects closed;
    // With descriptor 1 closed, the next file opened would get that number, and output meant for
    // the user could land in it. The expected answer is the plain error of a closed descriptor.
    closed.closeOutput = true;
    const ProcessResult result = Run({"a.txt"}, closed);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.errors, "kirlet-recode: standard output: Bad file descriptor\n");
}

// A command that only prints, and the way its standard output is made unusable.
struct UnwritableOutputCase {
    const char* name;
    std::vector<std::string> arguments;
    bool closed; // else /dev/full
};

// GoogleTest finds this overload by the argument's type and shows the case's name in its reports,
// in place of the raw bytes of the struct.
void PrintTo(const UnwritableOutputCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one KirletRecode already derives from.
class UnwritableOutput : public KirletRecode, public ::testing::WithParamInterface<UnwritableOutputCase> {};

// As coreutils: what only prints fails with 1 and says why when standard output cannot take it.
TEST_P(UnwritableOutput, FailsWithOneAndSaysWhy) {
    Redirects redirects;
    redirects.closeOutput = GetParam().closed;
    // Exactly one of the two ways applies: the output is either closed or sent to /dev/full, and
    // the empty name stands for no redirection.
    redirects.output = GetParam().closed ? "" : "/dev/full";
    const ProcessResult result = Run(GetParam().arguments, redirects);
    // 1 here, whereas a conversion that cannot write its output ends with 2, as in the two tests
    // above.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, GetParam().closed ? "kirlet-recode: standard output: Bad file descriptor\n"
                                               : "kirlet-recode: standard output: No space left on device\n");
    // A dry run given -d out must leave the directory empty even when its report cannot be
    // printed.
    EXPECT_THAT(test::ListDirectory(work / "out"), IsEmpty());
}

// clang-format off
const UnwritableOutputCase kUnwritableOutputCases[] = {
    {"HelpClosed", {"--help"}, true},
    {"HelpFull", {"--help"}, false},
    {"VersionClosed", {"--version"}, true},
    {"VersionFull", {"--version"}, false},
    {"DryRunClosed", {"-n", "-d", "out", "a.txt"}, true},
    {"DryRunFull", {"-n", "a.txt", "b.txt"}, false},
    {"DetectClosed", {"--detect", "a.txt"}, true},
    {"DetectFull", {"--detect", "a.txt"}, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Printing, UnwritableOutput, ::testing::ValuesIn(kUnwritableOutputCases),
                         [](const ::testing::TestParamInfo<UnwritableOutputCase>& p) {
                             // Becomes the last part of the test's name, so the names in the table
                             // must be unique and hold only letters, digits and underscores.
                             return p.param.name;
                         });

// One run with a source that already lies in the destination directory. The expected messages and
// the content of out/ are both built from these fields.
struct SameDirectoryCase {
    const char* name;
    std::vector<std::string> arguments; // "WORK" stands for the scratch directory's full path
    std::vector<std::string> refused;   // the sources named as refused, in order
    std::vector<std::string> inOut;     // what out/ holds afterwards (c.txt was there before)
    // Only the Russian case sets this; the others leave it out of their braces and get the
    // default.
    const char* locale = "C.UTF-8";
};

void PrintTo(const SameDirectoryCase& c, std::ostream* os) {
    *os << c.name;
}

class SameDirectory : public KirletRecode, public ::testing::WithParamInterface<SameDirectoryCase> {};

// A file of the destination directory itself is refused, named, and the other files go on.
TEST_P(SameDirectory, IsRefusedForThatFileAndTheOthersGoOn) {
    // Gives the scratch directory a second name, so that comparing paths as text is not enough to
    // see that the two are the same directory.
    ASSERT_EQ(::symlink(".", (work / "here").c_str()), 0);
    // Lies in out/ from the start, which makes out the source's own directory in the cases that
    // name out/c.txt.
    Write("out/c.txt", kA);
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
        // The table is built before the scratch directory exists, so its path can only be filled
        // in here. Only an argument that is exactly WORK is replaced.
        if (argument == "WORK") {
            argument = work.path();
        }
    }
    // Taken after all the preparation, links included, so that any difference found later is the
    // program's doing.
    const std::vector<std::string> before = test::ListDirectory(work.path());

    const ProcessResult result = Run(arguments, InLocale(GetParam().locale));
    EXPECT_EQ(result.exitStatus, 1);
    std::string refusals;
    // Puts together the whole of standard error, one line for each refusal. A source given twice
    // is refused twice: with out/c.txt first and last on the command line, the same line is
    // expected two times.
    for (const std::string& name : GetParam().refused) {
        refusals += "kirlet-recode: " + name +
                    (std::string(GetParam().locale) == "C.UTF-8"
                         ? ": the directories must differ: the destination is the same directory; skipped\n"
                         : ": каталоги должны быть разные: место назначения - тот же каталог; пропущен\n");
    }
    EXPECT_EQ(result.errors, refusals);
    EXPECT_EQ(result.output, "");
    // No result, backup or temporary file may appear beside the sources.
    EXPECT_EQ(test::ListDirectory(work.path()), before);
    EXPECT_EQ(test::ListDirectory(work / "out"), GetParam().inOut);
    EXPECT_EQ(Read("a.txt"), kA);
    // Still the unconverted bytes: a refused file is left alone, not converted in place.
    EXPECT_EQ(Read("out/c.txt"), kA);
    // Where the scratch directory itself is the destination, a.txt is the refused file and out/
    // gets no copy of it; the listing above has already settled which case this is.
    if (test::Exists(work / "out/a.txt")) {
        EXPECT_EQ(Read("out/a.txt"), kAConverted);
    }
}

// clang-format off
const SameDirectoryCase kSameDirectoryCases[] = {
    {"Dot", {"-d", ".", "a.txt"}, {"a.txt"}, {"c.txt"}},
    {"DotSlash", {"-d", "./", "b.txt", "a.txt"}, {"b.txt", "a.txt"}, {"c.txt"}},
    {"FullPath", {"-d", "WORK", "a.txt"}, {"a.txt"}, {"c.txt"}},
    {"ThroughASymlink", {"-d", "here", "a.txt"}, {"a.txt"}, {"c.txt"}},
    {"SourceNamedThroughASymlink", {"-d", ".", "here/a.txt"}, {"here/a.txt"}, {"c.txt"}},
    {"OneOfTheSources", {"-d", "out", "a.txt", "out/c.txt"}, {"out/c.txt"}, {"a.txt", "c.txt"}},
    {"TheFirstOfTheSources", {"-d", "out", "out/c.txt", "a.txt", "out/c.txt"}, {"out/c.txt", "out/c.txt"}, {"a.txt", "c.txt"}},
    {"InRussian", {"-d", "out", "out/c.txt", "a.txt"}, {"out/c.txt"}, {"a.txt", "c.txt"}, "ru_RU.UTF-8"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Directories, SameDirectory, ::testing::ValuesIn(kSameDirectoryCases),
                         [](const ::testing::TestParamInfo<SameDirectoryCase>& p) { return p.param.name; });

TEST_F(KirletRecode, RefusesWrongArgumentsAndWritesNothing) {
    // Bad options, missing or repeated values, and combinations that make no sense. Several of
    // them also name the valid a.txt, which must not be touched: the command line is refused as a
    // whole before any file is converted.
    const std::vector<std::vector<std::string>> wrong = {
        {"-x"},
        {"--bogus", "a.txt"},
        {"-d"},
        {"--directory"},
        {"-d", "out"},
        {"-d", "out", "-"},
        {"-d", "out", "-d", "out", "a.txt"},
        {"-i", "-"},
        {"-o", "out/x.txt", "a.txt", "b.txt"},
        {"-r", "a.txt"},
        {"--eol=cr", "a.txt"},
        {"-j", "0", "-d", "out", "a.txt"},
    };
    for (const std::vector<std::string>& arguments : wrong) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ProcessResult result = Run(arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.output, "");
        // A mistake in the command line ends with the pointer to --help, and --help is spelled the
        // same in every language.
        EXPECT_THAT(result.errors, HasSubstr("--help"));
        EXPECT_THAT(test::ListDirectory(work / "out"), IsEmpty());
        EXPECT_EQ(Read("a.txt"), kA);
    }
}

// An empty directory name names no directory: not the root, not the current one.
TEST_F(KirletRecode, RefusesAnEmptyDestinationDirectory) {
    // The test looks for this name in the real root directory, since an empty directory joined
    // with a slash and the name would lead there. The process id keeps it from meeting a file of
    // another run.
    const std::string name = "kirlet-empty-directory-test-" + std::to_string(::getpid()) + ".txt";
    Write(name, kA);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-d", "", name}, std::vector<std::string>{"--directory=", name}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ProcessResult result = Run(arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_THAT(result.errors, HasSubstr("empty directory name"));
        EXPECT_FALSE(test::Exists("/" + name)) << "written into the root directory";
        ::unlink(("/" + name).c_str());
        // If the empty name were taken for the current directory, the result would land on the
        // source and these bytes would have changed.
        EXPECT_EQ(Read(name), kA);
    }
}

// Only the start of the help and a piece of the version text are compared, enough to tell the
// language without tying the test to the full wording.
struct LocaleCase {
    const char* locale; // "" for none at all
    const char* usage;
    const char* copyright;
};

// As GNU programs: English where there are no messages in the locale's language.
TEST_F(KirletRecode, SpeaksRussianInARussianLocaleAndEnglishInAnyOther) {
    const LocaleCase cases[] = {
        {"ru_RU.UTF-8", "Использование:", "Лицензия MIT"},
        {"", "Usage:", "License MIT"},
        {"C", "Usage:", "License MIT"},
        {"C.UTF-8", "Usage:", "License MIT"},
        {"en_US.UTF-8", "Usage:", "License MIT"},
        {"de_DE.UTF-8", "Usage:", "License MIT"},
        {"fr_FR.UTF-8", "Usage:", "License MIT"},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.locale);
        // Both spellings must give the same language and leave standard error empty: help that was
        // asked for is output, not a complaint.
        for (const char* option : {"-h", "--help"}) {
            const ProcessResult result = Run({option}, InLocale(c.locale));
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_TRUE(result.output.starts_with(c.usage)) << result.output;
            EXPECT_EQ(result.errors, "");
        }
        const ProcessResult version = Run({"--version"}, InLocale(c.locale));
        EXPECT_THAT(version.output, HasSubstr(c.copyright));
    }
}

// The version first, then the copyright and the licence, as coreutils print them.
TEST_F(KirletRecode, PrintsItsVersionThenCopyrightAndLicence) {
    const ProcessResult result = Run({"--version"});
    EXPECT_EQ(result.exitStatus, 0);
    // Fixes the order of the lines and the three-part form of the version, but leaves the numbers
    // and the year open, so that a new release does not break the test.
    EXPECT_THAT(result.output, ContainsRegex("^kirlet-recode \\(Кирлет\\) [0-9]+\\.[0-9]+\\.[0-9]+\n"
                                             "Copyright \\(C\\) [0-9]{4} .*\n"
                                             "License MIT: .*\n"));
    EXPECT_EQ(result.errors, "");
}

struct CutLinesCase {
    const char* name;
    std::vector<std::string> arguments;
    // False for the quiet runs, which must cut the same lines and only say nothing about it.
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
    // The expected text comes from the reference recoder, so the test does not have to spell out
    // where the long lines are cut.
    const std::string converted = test::ReferenceRecode(text).output;

    const ProcessResult result = Run(GetParam().arguments);
    EXPECT_EQ(result.exitStatus, 0);
    if (GetParam().warned) {
        // Looks for the count 2 and then the line number 7, each with no digit next to it, so that
        // 12 or 70 would not do. The words around them are free.
        EXPECT_THAT(result.errors, ContainsRegex("long\\.txt.*[^0-9]2[^0-9].*[^0-9]7([^0-9]|$)"));
    } else {
        EXPECT_EQ(result.errors, "");
    }
    // The cases without -d leave no file in out/, and their text is taken from standard output.
    // The conversion must be the same whether or not the warning was given.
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

// `kirlet-recode a.txt >> a.txt` would read its own output for ever: refused as cat refuses it, and
// the other files go on.
TEST_F(KirletRecode, RefusesToAppendASourceToItself) {
    // In each case the output is appended to a.txt; what differs is whether a.txt is also read by
    // name or through standard input, and so what the message calls it.
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string named;
    };
    // Cases that name a.txt get /dev/null as standard input, so that only the named file can be
    // the one refused.
    const Case cases[] = {
        {{"a.txt", "b.txt"}, "/dev/null", "a.txt"},
        {{}, work / "a.txt", "standard input"},
        {{"-", "b.txt"}, work / "a.txt", "standard input"},
        {{"-o", "/dev/stdout", "a.txt"}, "/dev/null", "a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // An earlier case may have appended b.txt's text, so the file is written anew each time.
        Write("a.txt", kA);
        const ProcessResult result = Run(c.arguments, Appending(c.input, work / "a.txt"));
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.errors, "kirlet-recode: " + c.named + ": input file is output file\n");
        // Where b.txt follows the refused source, its conversion is still appended, and a.txt ends
        // up as kA + kBConverted. In the other cases nothing is added. The size is tested first
        // because one case has no arguments at all.
        const bool withB = c.arguments.size() == 2 && c.arguments[1] == "b.txt";
        EXPECT_EQ(Read("a.txt"), withB ? kA + kBConverted : kA);
    }
}

// One run and the exact text it must print on standard error, together with the locale that
// decides the language.
struct MessageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* locale;
    int exitStatus;
    std::string errors; // all of standard error
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

// Every message names its file and gives the system's reason, in the user's language.
class Messages : public KirletRecode, public ::testing::WithParamInterface<MessageCase> {
protected:
    void SetUp() override {
        // This override hides the one of KirletRecode, which has to be called for a.txt, b.txt and
        // out/ to exist.
        KirletRecode::SetUp();
        ASSERT_EQ(::mkdir((work / "folder").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((work / "sub").c_str(), 0755), 0);
        // Shares its last component with a.txt, so both sources would go to the same file in out/.
        Write("sub/a.txt", kB);
        ASSERT_EQ(::mkdir((work / "fifo").c_str(), 0755), 0);
        // Nobody reads this FIFO. Opening it for writing without waiting fails with No such device
        // or address, the reason the table expects; an open that waits would hang until the run
        // times out.
        ASSERT_EQ(::mkfifo((work / "fifo/a.txt").c_str(), 0644), 0);
        ASSERT_EQ(::mkdir((work / "dangling").c_str(), 0755), 0);
        // A link's target is resolved from the directory of the link, so this one leads to
        // nowhere/target.txt in the scratch directory, where nowhere does not exist.
        ASSERT_EQ(::symlink("../nowhere/target.txt", (work / "dangling/a.txt").c_str()), 0);
        ASSERT_EQ(::mkdir((work / "links").c_str(), 0755), 0);
        // Leads back to the source: converting a.txt into links/ would write over the very file
        // being read.
        ASSERT_EQ(::symlink("../a.txt", (work / "links/a.txt").c_str()), 0);
    }
};

TEST_P(Messages, NameTheFileAndTheReason) {
    const ProcessResult result = Run(GetParam().arguments, InLocale(GetParam().locale));
    EXPECT_EQ(result.exitStatus, GetParam().exitStatus);
    // The whole of standard error is compared, so one message too many fails as surely as a wrong
    // word.
    EXPECT_EQ(result.errors, GetParam().errors);
    // Several cases point into this missing directory, by a link or with -o, and none of them may
    // bring it into being.
    EXPECT_FALSE(test::Exists(work / "nowhere")) << "written through a dangling link";
}

// clang-format off
const MessageCase kMessageCases[] = {
    {"MissingSource", {"missing.txt"}, "C",
     1, "kirlet-recode: missing.txt: cannot open (No such file or directory), file skipped\n"},
    {"MissingSourceWithNoLocale", {"missing.txt"}, "",
     1, "kirlet-recode: missing.txt: cannot open (No such file or directory), file skipped\n"},
    {"DirectoryAsSource", {"-d", "out", "folder"}, "C",
     1, "kirlet-recode: folder: is a directory, skipped; -r converts the files in it\n"},
    {"DirectoryAsSourceInRussian", {"-d", "out", "folder/"}, "ru_RU.UTF-8",
     1, "kirlet-recode: folder/: это каталог, пропущен; файлы в нём перекодирует -r\n"},
    {"DirectoryToStandardOutput", {"folder"}, "C",
     1, "kirlet-recode: folder: cannot open (Is a directory), file skipped\n"},
    {"PathThroughAFile", {"a.txt/x.txt"}, "C",
     1, "kirlet-recode: a.txt/x.txt: cannot open (Not a directory), file skipped\n"},
    {"NewlineInAName", {"a.txt", "evil\nkirlet-recode: b.txt: fake.txt"}, "C",
     1, "kirlet-recode: 'evil'$'\\n''kirlet-recode: b.txt: fake.txt': cannot open (No such file or directory), "
        "file skipped\n"},
    {"EscapeInAName", {"\x1b[2Jclear.txt"}, "C",
     1, "kirlet-recode: $'\\033''[2Jclear.txt': cannot open (No such file or directory), file skipped\n"},
    {"DestinationNotADirectory", {"-d", "b.txt", "a.txt"}, "C",
     2, "kirlet-recode: b.txt: not a directory\n"},
    {"DestinationNotADirectoryInRussian", {"-d", "b.txt", "a.txt"}, "ru_RU.UTF-8",
     2, "kirlet-recode: b.txt: это не каталог\n"},
    {"TwoSourcesOfOneName", {"-d", "out", "a.txt", "sub/a.txt", "b.txt"}, "C",
     1, "kirlet-recode: sub/a.txt: will not overwrite just-created out/a.txt\n"},
    {"TwoSourcesOfOneNameInRussian", {"-d", "out", "a.txt", "sub/a.txt"}, "ru_RU.UTF-8",
     1, "kirlet-recode: sub/a.txt: не перезаписываю только что созданный out/a.txt\n"},
    {"DanglingDestinationLink", {"-d", "dangling", "a.txt"}, "C",
     1, "kirlet-recode: dangling/a.txt: not writing through a dangling symbolic link\n"},
    {"DestinationIsTheSource", {"-d", "links", "a.txt", "b.txt"}, "C",
     1, "kirlet-recode: links/a.txt: is the source itself, not written; -i converts in place\n"},
    {"DestinationIsTheSourceInRussian", {"-d", "links", "a.txt"}, "ru_RU.UTF-8",
     1, "kirlet-recode: links/a.txt: это сам исходный файл, не записан; на месте перекодирует -i\n"},
    {"UnmappedSystemError", {"-d", "fifo", "a.txt"}, "C",
     2, "kirlet-recode: fifo/a.txt: I/O error (No such device or address)\n"},
    {"MissingDirectoryOfTheOutput", {"-o", "nowhere/x.txt", "a.txt"}, "C",
     2, "kirlet-recode: nowhere/x.txt: Path not found (No such file or directory)\n"},
    {"OutputThroughAFile", {"-o", "a.txt/x.txt", "b.txt"}, "C",
     2, "kirlet-recode: a.txt/x.txt: Invalid filename (Not a directory)\n"},
    {"ArgumentToAnOptionWithout", {"--utf8=x", "a.txt"}, "C",
     2, "kirlet-recode: option takes no argument: --utf8\nTry 'kirlet-recode --help' for more information.\n"},
    {"AmbiguousAbbreviation", {"--d", "out", "a.txt"}, "C",
     2, "kirlet-recode: ambiguous option: --d; possibilities: --directory, --dereference-dirs, --detect, --dry-run\n"
        "Try 'kirlet-recode --help' for more information.\n"},
    {"AmbiguousAbbreviationInRussian", {"--d", "out", "a.txt"}, "ru_RU.UTF-8",
     2, "kirlet-recode: неоднозначный ключ: --d; возможно: --directory, --dereference-dirs, --detect, --dry-run\n"
        "Подробнее: kirlet-recode --help\n"},
    {"DirectoryGivenTwice", {"-d", "out", "-d", "folder", "a.txt"}, "C",
     2, "kirlet-recode: option -d given twice\nTry 'kirlet-recode --help' for more information.\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Runs, Messages, ::testing::ValuesIn(kMessageCases),
                         [](const ::testing::TestParamInfo<MessageCase>& p) { return p.param.name; });

} // namespace
} // namespace kirlet
