// What kirlet-recode does to each kind of file an old archive holds, in each way of running it: in place
// (twice), into a directory, to standard output and from what each file is. Nothing a user has may be
// destroyed: binaries, converted files and texts in no Russian encoding are left alone where converting
// them would lose them, and Unix line ends lose no text.
#include "recode_process.h"
#include "reference_recoder.h"
#include "scratch_files.h"
#include "text_generators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace kirlet {
namespace {

using test::ProcessResult;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

const std::string kFixtures = KIRLET_FIXTURES_DIR;

std::string Letter() {
    return ReadFile(kFixtures + "/wp42_letter.txt");
}
// The letter without the end marks (0x1A) it ends with.
std::string LetterText() {
    const std::string letter = Letter();
    return letter.substr(0, letter.find('\x1A'));
}
std::string LetterConverted() {
    return ReadFile(kFixtures + "/wp42_letter.cp1251.txt");
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// What gzip makes of the letter: a real compressed file.
std::string Gzipped() {
    const ScratchDir scratch;
    const std::string command = "gzip -9nc < '" + kFixtures + "/wp42_letter.txt' > '" + (scratch / "z") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(scratch / "z");
}

// A frame of box drawing around a greeting, as a DOS program drew it: CP866 (or the 1988 encoding,
// whose frames are the same bytes) ╔════════╗ ║ Привет ║ ╚════════╝.
std::string Frame(const std::string& greeting) {
    return "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n\xBA " + greeting +
           " \xBA\r\n"
           "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n";
}
const std::string kPrivetWp42 = "\x90\xE9\xE1\xA3\xA6\xEB";
const std::string kPrivetCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2";
const std::string kPrivet1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";

// French and German as Latin-1 wrote them, Greek as ISO-8859-7, and bytes at random.
const std::string kFrench = "Le c\x9Cur a ses raisons que la raison ne conna\xEEt point. O\xF9 est la "
                            "biblioth\xE8que? \xC9l\xE8ve, \xE9t\xE9, \xE0 c\xF4t\xE9 de la for\xEAt.\r\n";
const std::string kGerman = "Gr\xFC\xDF"
                            "e aus M\xFCnchen! Die Stra\xDF"
                            "e ist sch\xF6n, und \xFC"
                            "berall bl\xFChen die B\xE4ume.\r\n";
const std::string kGreek = "\xC7 \xC5\xEB\xEB\xDC\xE4\xE1 \xE5\xDF\xED\xE1\xE9 \xEC\xE9\xE1 \xF7\xFE\xF1\xE1 "
                           "\xF4\xE7\xF2 \xC5\xF5\xF1\xFE\xF0\xE7\xF2 \xEC\xE5 \xF0\xEF\xEB\xEB\xDC "
                           "\xED\xE7\xF3\xE9\xDC \xF3\xF4\xEF \xC1\xE9\xE3\xE1\xDF\xEF.\r\n";
std::string RandomText() {
    test::Random random(300);
    std::string bytes;
    while (bytes.size() < 300) {
        bytes += static_cast<char>(0x20 + random() % 0xE0);
    }
    return bytes;
}

// Eighty KiB of an English log, then the letter.
std::string EnglishThenRussian() {
    std::string header;
    while (header.size() < 80 * 1024) {
        header += "2026-12-26 06:10:58 INFO the service started on port 8080, all checks passed\r\n";
    }
    return header + Letter();
}

enum class Mode {
    InPlace,  // -i in.txt: the result is in.txt
    IntoDir,  // -d out in.txt: out/in.txt
    ToOutput, // in.txt: standard output
    Detect,   // --detect in.txt: standard output
};

struct Case {
    const char* name;
    std::function<std::string()> source;
    Mode mode;
    std::vector<std::string> options;
    int exitStatus;
    // What the result holds afterwards (for --detect: a pattern of what it prints); none: nothing was
    // written (with -i: the source is as it was).
    std::optional<std::function<std::string()>> result;
    std::string message; // a part of standard error; empty: it says nothing
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::function<std::string()> Text(std::string bytes) {
    return [bytes] { return bytes; };
}

// kirlet-recode run in a scratch directory of the test's own.
class InWork : public ::testing::Test {
protected:
    ProcessResult Run(const std::vector<std::string>& arguments) const {
        ProcessResult result = test::RunRecode(work.path(), arguments);
        EXPECT_FALSE(result.timedOut);
        return result;
    }
    ScratchDir work;
};

class KindsOfFile : public InWork, public ::testing::WithParamInterface<Case> {};

TEST_P(KindsOfFile, AreConvertedOrLeftAloneAsTheyShouldBe) {
    const Case& c = GetParam();
    const std::string source = c.source();
    WriteFile(work / "in.txt", source);
    ASSERT_EQ(::mkdir((work / "out").c_str(), 0755), 0);
    std::vector<std::string> arguments = c.options;
    switch (c.mode) {
    case Mode::InPlace:
        arguments.push_back("-i");
        break;
    case Mode::IntoDir:
        arguments.insert(arguments.end(), {"-d", "out"});
        break;
    case Mode::Detect:
        arguments.push_back("--detect");
        break;
    case Mode::ToOutput:
        break;
    }
    arguments.push_back("in.txt");
    const ProcessResult run = Run(arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.errors;
    if (c.message.empty()) {
        EXPECT_EQ(run.errors, "");
    } else {
        EXPECT_THAT(run.errors, HasSubstr(c.message));
    }
    const std::string expected = c.result ? (*c.result)() : std::string();
    switch (c.mode) {
    case Mode::InPlace:
        EXPECT_TRUE(ReadFile(work / "in.txt") == (c.result ? expected : source))
            << "in.txt is not as it should be";
        break;
    case Mode::IntoDir:
        if (c.result) {
            EXPECT_TRUE(ReadFile(work / "out/in.txt") == expected) << "out/in.txt is not as it should be";
        } else {
            EXPECT_FALSE(test::Exists(work / "out/in.txt")) << "out/in.txt was written";
        }
        EXPECT_TRUE(ReadFile(work / "in.txt") == source) << "the source was changed";
        break;
    case Mode::ToOutput:
        EXPECT_TRUE(run.output == expected) << "standard output is not as it should be";
        break;
    case Mode::Detect:
        EXPECT_THAT(run.output, MatchesRegex(expected));
        break;
    }
}

const std::string kSkippedAsBinary = "in.txt: binary data, not converted (--force converts it)";
const std::string kLeftInPlace = "in.txt: looks like Windows-1251, not WP 4.2; not converted in place "
                                 "(--from=wp42 or --force converts it)";
const std::string kNotRussian = "in.txt: reads as Russian in no encoding; not converted (--from=ENCODING or "
                                "--force converts it)";
const std::string kWarnedNotRussian = "in.txt: reads as Russian in no encoding; converted as WP 4.2";

std::string BinTrue() {
    return ReadFile("/bin/true");
}
std::string Png() {
    return ReadFile(kFixtures + "/../../resources/icons/kirlet-16.png");
}

// clang-format off
const Case kCases[] = {
    // A converted file is Windows-1251: -i leaves it, however often it is run; asked to, it converts.
    {"ConvertedFileInPlace", LetterConverted, Mode::InPlace, {}, 1, std::nullopt, kLeftInPlace},
    {"ConvertedFileInPlaceFromWp42", LetterConverted, Mode::InPlace, {"--from=wp42"}, 0,
     [] { return test::ReferenceRecode(LetterConverted()).output; },
     "in.txt: looks like Windows-1251, not WP 4.2; converted as WP 4.2"},
    {"ConvertedFileInPlaceForced", LetterConverted, Mode::InPlace, {"--force", "-q"}, 0,
     [] { return test::ReferenceRecode(LetterConverted()).output; }, ""},
    {"ConvertedFileIntoADirectoryWarns", LetterConverted, Mode::IntoDir, {}, 0,
     [] { return test::ReferenceRecode(LetterConverted()).output; }, "looks like Windows-1251, not WP 4.2"},
    {"Utf8FileInPlace", Text("Привет, мир! Это письмо в UTF-8.\r\n"), Mode::InPlace, {}, 1, std::nullopt,
     "in.txt: looks like UTF-8, not WP 4.2; not converted in place"},
    {"Cp866FileInPlace", Text("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0! \x9D\xE2\xAE \xAF\xA8\xE1\xEC\xAC\xAE.\r\n"),
     Mode::InPlace, {}, 1, std::nullopt, "in.txt: looks like CP866, not WP 4.2; not converted in place"},
    {"Cp866FileInPlaceFromCp866", Text("\x8F\xE0\xA8\xA2\xA5\xE2  \r\n"), Mode::InPlace, {"--from=cp866"}, 0,
     Text(kPrivet1251 + "\r\n"), ""},

    // Binaries, in every mode.
    {"ProgramInPlace", BinTrue, Mode::InPlace, {}, 1, std::nullopt, kSkippedAsBinary},
    {"ProgramIntoADirectory", BinTrue, Mode::IntoDir, {}, 1, std::nullopt, kSkippedAsBinary},
    {"ProgramToOutput", BinTrue, Mode::ToOutput, {}, 1, std::nullopt, kSkippedAsBinary},
    {"ProgramFromAuto", BinTrue, Mode::IntoDir, {"--from=auto"}, 1, std::nullopt, kSkippedAsBinary},
    {"ProgramForced", BinTrue, Mode::IntoDir, {"--force", "-q"}, 0,
     [] { return test::ReferenceRecode(BinTrue()).output; }, ""},
    {"PngInPlace", Png, Mode::InPlace, {}, 1, std::nullopt, kSkippedAsBinary},
    {"PngIntoADirectory", Png, Mode::IntoDir, {}, 1, std::nullopt, kSkippedAsBinary},
    {"GzipInPlace", Gzipped, Mode::InPlace, {}, 1, std::nullopt, kSkippedAsBinary},
    {"GzipToOutput", Gzipped, Mode::ToOutput, {}, 1, std::nullopt, kSkippedAsBinary},
    {"ProgramDetected", BinTrue, Mode::Detect, {}, 0, Text("in\\.txt: BINARY \\(100%\\)\n"), ""},

    // Texts with the odd control byte are texts.
    {"FormFeedInPlace", [] { return Replace(Letter(), "\r\n\r\n", "\r\n\x0C\r\n"); }, Mode::InPlace, {"-q"},
     0, [] { return test::ReferenceRecode(Replace(Letter(), "\r\n\r\n", "\r\n\x0C\r\n")).output; }, ""},
    {"EndMarkInPlace", [] { return LetterText() + "\x1A"; }, Mode::InPlace, {"-q"}, 0, LetterConverted, ""},
    {"EndMarkAndPaddingInPlace", [] { return LetterText() + "\x1A" + std::string(100, '\0'); }, Mode::InPlace, {"-q"},
     0, LetterConverted, ""},
    {"NulAtTheVeryEndInPlace", [] { return LetterText() + std::string(1, '\0'); }, Mode::InPlace, {"-q"}, 0,
     [] { return LetterConverted() + std::string(1, '\0') + "\r\n"; }, ""},
    {"BoxDrawingInPlace", [] { return Frame(kPrivetWp42) + Letter(); }, Mode::InPlace, {"-q"}, 0,
     [] { return test::ReferenceRecode(Frame(kPrivetWp42)).output + LetterConverted(); }, ""},

    // A file a Unix tool made LF-only loses nothing.
    {"LfOnlyInPlace", [] { return Replace(Letter(), "\r\n", "\n"); }, Mode::InPlace, {"-q"}, 0, LetterConverted, ""},
    {"LfOnlyIntoADirectory", [] { return Replace(Letter(), "\r\n", "\n"); }, Mode::IntoDir, {"-q"}, 0,
     LetterConverted, ""},

    // Characters Windows-1251 cannot hold: refused with line and column, left out, redrawn.
    {"FrameFromCp866Refused", [] { return Frame(kPrivetCp866); }, Mode::IntoDir, {"--from=cp866"}, 1,
     std::nullopt, "in.txt: line 1, column 1: a character that Windows-1251 cannot hold; file not written"},
    {"FrameFromCp866LeftOut", [] { return Frame(kPrivetCp866); }, Mode::IntoDir, {"--from=cp866", "-c"}, 0,
     Text("\r\n " + kPrivet1251 + " \r\n\r\n"), "in.txt: characters that cannot be converted left out: 22"},
    {"FrameFromCp866Redrawn", [] { return Frame(kPrivetCp866); }, Mode::IntoDir, {"--from=cp866", "--translit"},
     0, Text("+========+\r\n| " + kPrivet1251 + " |\r\n+========+\r\n"),
     "in.txt: characters that cannot be converted written as look-alikes: 22"},
    {"InvalidUtf8", Text("ok\r\nbad \xFF here\r\n"), Mode::IntoDir, {"--from=utf-8"}, 1, std::nullopt,
     "in.txt: invalid UTF-8 at position 8 (line 2, column 5); file not written"},
    {"InvalidUtf8LeftOut", Text("ok\r\nbad \xFF here\r\n"), Mode::IntoDir, {"--from=utf-8", "-c"}, 0,
     Text("ok\r\nbad  here\r\n"), "left out: 1"},
    {"InvalidUtf8Redrawn", Text("ok\r\nbad \xFF here\r\n"), Mode::IntoDir, {"--from=utf-8", "--translit"}, 0,
     Text("ok\r\nbad ? here\r\n"), "written as look-alikes: 1"},

    // Text that is Russian in no encoding.
    {"FrenchDetected", Text(kFrench), Mode::Detect, {}, 0, Text("in\\.txt: UNKNOWN \\([0-9]+%\\)\n"), ""},
    {"GermanDetected", Text(kGerman), Mode::Detect, {}, 0, Text("in\\.txt: UNKNOWN \\([0-9]+%\\)\n"), ""},
    {"GreekDetected", Text(kGreek), Mode::Detect, {}, 0, Text("in\\.txt: UNKNOWN \\([0-9]+%\\)\n"), ""},
    {"RandomBytesDetected", RandomText, Mode::Detect, {}, 0, Text("in\\.txt: UNKNOWN \\([0-9]+%\\)\n"), ""},
    {"FrenchFromAuto", Text(kFrench), Mode::IntoDir, {"--from=auto"}, 1, std::nullopt, kNotRussian},
    {"GreekFromAuto", Text(kGreek), Mode::IntoDir, {"--from=auto"}, 1, std::nullopt, kNotRussian},
    {"RandomBytesFromAuto", RandomText, Mode::IntoDir, {"--from=auto"}, 1, std::nullopt, kNotRussian},
    {"FrenchFromAutoForced", Text(kFrench), Mode::IntoDir, {"--from=auto", "--force"}, 0, Text(kFrench),
     "in.txt: неизвестная кодировка, copied unchanged"},
    {"FrenchInPlace", Text(kFrench), Mode::InPlace, {}, 1, std::nullopt, kNotRussian},
    {"GermanInPlace", Text(kGerman), Mode::InPlace, {}, 1, std::nullopt, kNotRussian},
    {"FrenchToOutputWarns", Text(kFrench), Mode::ToOutput, {}, 0,
     [] { return test::ReferenceRecode(kFrench).output; }, kWarnedNotRussian},

    // Russian after a long English start is found; ASCII follows the line rules under auto.
    {"RussianAfterEnglishDetected", EnglishThenRussian, Mode::Detect, {}, 0,
     Text("in\\.txt: WP42-1988 \\([0-9]+%\\)\n"), ""},
    {"RussianAfterEnglishFromAuto", EnglishThenRussian, Mode::IntoDir, {"--from=auto", "-q"}, 0,
     [] { return test::ReferenceRecode(EnglishThenRussian()).output; }, ""},
    {"AsciiFromAutoWithLf", Text("plain  \r\ntext\r\n"), Mode::IntoDir, {"--from=auto", "--eol=lf"}, 0,
     Text("plain\ntext\n"), ""},
    {"AsciiFromAutoInUtf8", Text("plain\rtext"), Mode::IntoDir, {"--from=auto", "-u"}, 0, Text("plain\r\ntext\r\n"),
     ""},
    {"AsciiInPlace", Text("plain  \r\ntext\n"), Mode::InPlace, {}, 0, Text("plain\r\ntext\n\r\n"), ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, KindsOfFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

using InPlaceTwice = InWork;

// A user not sure the first run worked runs it again: the letter is converted once, and stays so.
TEST_F(InPlaceTwice, ConvertsALetterOnce) {
    WriteFile(work / "LETTER.TXT", Letter());
    const ProcessResult first = Run({"-i", "LETTER.TXT"});
    EXPECT_EQ(first.exitStatus, 0) << first.errors;
    ASSERT_TRUE(ReadFile(work / "LETTER.TXT") == LetterConverted());
    const ProcessResult second = Run({"-i", "LETTER.TXT"});
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(second.errors,
              "kirlet-recode: LETTER.TXT: looks like Windows-1251, not WP 4.2; not converted in "
              "place (--from=wp42 or --force converts it)\n");
    EXPECT_TRUE(ReadFile(work / "LETTER.TXT") == LetterConverted());
}

// An archive with binaries and Unix-converted files in it, converted in place twice: nothing is lost.
TEST_F(InPlaceTwice, OverAnArchiveLosesNothing) {
    ASSERT_EQ(::mkdir((work / "archive").c_str(), 0755), 0);
    WriteFile(work / "archive/letter.txt", Letter());
    WriteFile(work / "archive/unix.txt", Replace(Letter(), "\r\n", "\n"));
    WriteFile(work / "archive/true.txt", BinTrue());
    WriteFile(work / "archive/picture.txt", Png());
    WriteFile(work / "archive/frame.txt", Frame(kPrivetWp42));
    const ProcessResult first = Run({"-r", "-i", "archive"});
    EXPECT_EQ(first.exitStatus, 1) << "the binaries are left alone";
    const std::string afterFirst[] = {ReadFile(work / "archive/letter.txt"),
                                      ReadFile(work / "archive/unix.txt"),
                                      ReadFile(work / "archive/frame.txt")};
    EXPECT_TRUE(afterFirst[0] == LetterConverted());
    EXPECT_TRUE(afterFirst[1] == LetterConverted());
    EXPECT_TRUE(ReadFile(work / "archive/true.txt") == BinTrue());
    EXPECT_TRUE(ReadFile(work / "archive/picture.txt") == Png());
    const ProcessResult second = Run({"-r", "-i", "archive"});
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_TRUE(ReadFile(work / "archive/letter.txt") == afterFirst[0]);
    EXPECT_TRUE(ReadFile(work / "archive/unix.txt") == afterFirst[1]);
    EXPECT_TRUE(ReadFile(work / "archive/true.txt") == BinTrue());
    EXPECT_TRUE(ReadFile(work / "archive/picture.txt") == Png());
    EXPECT_THAT(second.errors, HasSubstr("archive/letter.txt: looks like Windows-1251, not WP 4.2"));
    EXPECT_THAT(second.errors, HasSubstr("archive/true.txt: binary data, not converted"));
}

} // namespace
} // namespace kirlet
