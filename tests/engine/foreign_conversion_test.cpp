// Texts in the other Cyrillic encodings, converted from what they are: by the rules of today's files
// (a line ends at CR LF, LF or CR, no line is cut), into Windows-1251 or UTF-8; a character the output
// cannot hold stops that file and names its line.
#include "encoded_text.h"
#include "scratch_files.h"

#include "kirlet/code_table.h"
#include "kirlet/recode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

namespace kirlet {
namespace {

using ::testing::ElementsAre;

// Three lines with trailing spaces, an empty line, line ends of every kind and a line of 300 letters.
std::string SampleUtf8() {
    // One hundred times three letters: 300 letters, which are 600 bytes in UTF-8 and 300 in the
    // single-byte encodings.
    std::string long300;
    for (int i = 0; i < 100; ++i) {
        long300 += "жёЯ";
    }
    // The "\n\r" in the middle is two line ends, LF and then CR, and so makes the empty line. The
    // last line has no end of its own.
    return "Съешь же ещё этих мягких французских булок  \r\nда выпей чаю.\n\rЁЛКИ-ПАЛКИ, 1988 г.   \r" +
           long300;
}

// What that becomes by the rules, in UTF-8.
std::string ExpectedUtf8(const std::string& lineEnd) {
    // Must stay the same run of letters as in SampleUtf8: the long line is expected whole.
    std::string long300;
    for (int i = 0; i < 100; ++i) {
        long300 += "жёЯ";
    }
    // The trailing spaces are gone, every line end has become lineEnd, and the last line has
    // gained one.
    return "Съешь же ещё этих мягких французских булок" + lineEnd + "да выпей чаю." + lineEnd + lineEnd +
           "ЁЛКИ-ПАЛКИ, 1988 г." + lineEnd + long300 + lineEnd;
}

// Six sources, each combined below with two output encodings and two line ends: 24 cases.
constexpr Encoding kForeign[] = {Encoding::Cp866,     Encoding::Windows1251, Encoding::Koi8R,
                                 Encoding::Iso8859_5, Encoding::MacCyrillic, Encoding::Utf8};

// The tuple's order is source, output, line end; the test and the name generator both take it
// apart by position.
class ForeignSource : public ::testing::TestWithParam<std::tuple<Encoding, OutputEncoding, LineEnd>> {};

TEST_P(ForeignSource, ConvertsByTheRulesOfTodaysFiles) {
    const auto [from, output, lineEnd] = GetParam();
    const test::ScratchDir dir;
    // The mark and the words behind it are added after encoding, as plain ASCII bytes. Neither
    // appears in the expected text, so the conversion has to stop at the mark.
    test::WriteFile(dir / "in.txt", test::Encoded(SampleUtf8(), from) + "\x1A after the end mark");
    RecodeStats stats;
    RecodeOptions options;
    options.from.encoding = from;
    options.encoding = output;
    options.lineEnd = lineEnd;
    options.stats = &stats;
    ASSERT_TRUE(Recoder().RecodeFile(dir / "in.txt", dir / "out.txt", options));
    const std::string expected = ExpectedUtf8(lineEnd == LineEnd::CrLf ? "\r\n" : "\n");
    // The expectation is built in UTF-8 and encoded again for the other output, so both outputs
    // are checked against one text.
    EXPECT_EQ(test::ReadFile(dir / "out.txt"),
              output == OutputEncoding::Utf8 ? expected : test::Encoded(expected, Encoding::Windows1251));
    // The two lines of words, the empty line, the line in capitals and the long one, which counts
    // although nothing ends it.
    EXPECT_EQ(stats.lines, 5u);
    EXPECT_EQ(stats.cutLines, 0u);
    EXPECT_EQ(stats.convertedFrom, from);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ForeignSource,
                         ::testing::Combine(::testing::ValuesIn(kForeign),
                                            ::testing::Values(OutputEncoding::Windows1251,
                                                              OutputEncoding::Utf8),
                                            ::testing::Values(LineEnd::CrLf, LineEnd::Lf)),
                         [](const ::testing::TestParamInfo<ForeignSource::ParamType>& p) {
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter's name, so hyphens must go.
                             std::string name(EncodingName(std::get<0>(p.param)));
                             std::erase(name, '-');
                             return name +
                                    (std::get<1>(p.param) == OutputEncoding::Utf8 ? "ToUtf8" : "To1251") +
                                    (std::get<2>(p.param) == LineEnd::Lf ? "Lf" : "CrLf");
                         });

// A UTF-8 text of many pieces, its letters of two and three bytes falling on every seam, and a BOM.
TEST(ForeignSources, Utf8LettersAcrossPiecesAndABom) {
    // The BOM goes into the source only: it must not come out at the head of the destination.
    std::string text = "\xEF\xBB\xBF";
    std::string expected;
    for (int line = 0; line < 20000; ++line) {
        const std::string words = (line % 3 == 0 ? "Привет, мир № " : "ёжик ") + std::to_string(line);
        text += words + (line % 2 == 0 ? "  \n" : "\r\n");
        expected += words + "\r\n";
    }
    const test::ScratchDir dir;
    test::WriteFile(dir / "in.txt", text);
    RecodeOptions options;
    options.from.encoding = Encoding::Utf8;
    options.encoding = OutputEncoding::Utf8;
    ASSERT_TRUE(Recoder().RecodeFile(dir / "in.txt", dir / "out.txt", options));
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of 20000 lines.
    EXPECT_TRUE(test::ReadFile(dir / "out.txt") == expected);
}

// The file is not written, the old one stays, and the error names the line.
TEST(ForeignSources, ACharacterWindows1251LacksStopsTheFileAtItsLine) {
    const test::ScratchDir dir;
    test::WriteFile(dir / "in.txt", "первая\r\nвторая\r\nтретья с ѣ и 中\r\n");
    test::WriteFile(dir / "out.txt", "old");
    RecodeOptions options;
    options.from.encoding = Encoding::Utf8;
    try {
        Recoder().RecodeFile(dir / "in.txt", dir / "out.txt", options);
        // Reached only when RecodeFile returns normally, which would otherwise let the test pass
        // unnoticed.
        ADD_FAILURE() << "no EncodingError";
    } catch (const EncodingError& error) {
        EXPECT_EQ(error.line(), 3u);
        EXPECT_EQ(error.path(), dir / "in.txt");
    }
    EXPECT_EQ(test::ReadFile(dir / "out.txt"), "old");
    // An exact list, so a temporary file left behind would fail the test as well.
    EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt", "out.txt"));
}

TEST(ForeignSources, BytesThatAreNotUtf8AreAnErrorToo) {
    const test::ScratchDir dir;
    // 0xFF and 0xFE occur in no valid UTF-8 sequence. The good first line makes the failure come
    // after some text has been accepted.
    test::WriteFile(dir / "in.txt", "ok\r\n\xFF\xFE broken\r\n");
    RecodeOptions options;
    options.from.encoding = Encoding::Utf8;
    EXPECT_THROW(Recoder().RecodeFile(dir / "in.txt", dir / "out.txt", options), EncodingError);
    // There was no destination before, so there must be none afterwards, not even an empty one.
    EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt"));
}

// Both source and expected are raw bytes in their own encodings, not UTF-8 to be encoded later.
struct AutoCase {
    const char* name;
    std::string source;
    Encoding convertedFrom;
    std::string expected;
};

class Automatic : public ::testing::TestWithParam<AutoCase> {};

// Each file is converted from what it looks like, ASCII by the rules of today's files; binary files are
// copied as they are.
TEST_P(Automatic, ConvertsEachFileFromWhatItIs) {
    BuildCodeTable();
    const test::ScratchDir dir;
    test::WriteFile(dir / "in.txt", GetParam().source);
    RecodeStats stats;
    RecodeOptions options;
    options.from.automatic = true;
    options.stats = &stats;
    ASSERT_TRUE(Recoder().RecodeFile(dir / "in.txt", dir / "out.txt", options));
    // With automatic set, what was detected is also what was converted from; the Detection test
    // below shows the two differing when it is not set.
    EXPECT_EQ(stats.convertedFrom, GetParam().convertedFrom);
    ASSERT_TRUE(stats.detected.has_value());
    EXPECT_EQ(stats.detected->encoding, GetParam().convertedFrom);
    EXPECT_EQ(test::ReadFile(dir / "out.txt"), GetParam().expected);
}

// These strings must stand above kAutoCases, which is built from them: objects in one file are
// initialised from top to bottom.
const std::string kRussian = "Мороз и солнце; день чудесный!\r\nЕщё ты дремлешь, друг прелестный.  \r\n";
// Still UTF-8 here, and encoded where it is used. It differs from kRussian only in lacking the two
// spaces at the end of the second line.
const std::string kRussianWindows1251 =
    "Мороз и солнце; день чудесный!\r\nЕщё ты дремлешь, друг прелестный.\r\n";

// The binary case gives its length, 9, because the text holds NULs at which a plain C string would
// end: 1 byte, 3 letters, 3 NULs and 2 more bytes. Its literal is split after \x7F because the E
// that follows would otherwise be read as another hex digit.
const AutoCase kAutoCases[] = {
    {"Windows1251", test::Encoded(kRussian, Encoding::Windows1251), Encoding::Windows1251,
     test::Encoded(kRussianWindows1251, Encoding::Windows1251)},
    {"Koi8R", test::Encoded(kRussian, Encoding::Koi8R), Encoding::Koi8R,
     test::Encoded(kRussianWindows1251, Encoding::Windows1251)},
    {"Wp42", test::Encoded(kRussian, Encoding::Wp42), Encoding::Wp42,
     test::Encoded(kRussianWindows1251, Encoding::Windows1251)},
    {"AsciiByTheLineRules", "plain   \nascii\r", Encoding::Ascii, "plain\r\nascii\r\n"},
    {"BinaryAsItIs",
     std::string("\x7F"
                 "ELF\0\0\0\x01\x02",
                 9),
     Encoding::Binary,
     std::string("\x7F"
                 "ELF\0\0\0\x01\x02",
                 9)},
};

INSTANTIATE_TEST_SUITE_P(Sources, Automatic, ::testing::ValuesIn(kAutoCases),
                         [](const ::testing::TestParamInfo<AutoCase>& p) {
                             return std::string(p.param.name);
                         });

// Asking what a file looks like changes nothing of how it is converted.
TEST(Detection, IsToldWithoutChangingTheConversion) {
    BuildCodeTable();
    const test::ScratchDir dir;
    const std::string source = test::Encoded(kRussian, Encoding::Windows1251);
    test::WriteFile(dir / "in.txt", source);
    RecodeStats plain;
    RecodeStats asked;
    RecodeOptions options;
    // The same options serve both runs, so stats has to be pointed at the second record before the
    // second run, or the first would be overwritten.
    options.stats = &plain;
    ASSERT_TRUE(Recoder().RecodeFile(dir / "in.txt", dir / "plain.txt", options));
    options.stats = &asked;
    options.detect = true;
    ASSERT_TRUE(Recoder().RecodeFile(dir / "in.txt", dir / "asked.txt", options));
    EXPECT_EQ(test::ReadFile(dir / "plain.txt"), test::ReadFile(dir / "asked.txt"));
    EXPECT_FALSE(plain.detected.has_value());
    ASSERT_TRUE(asked.detected.has_value());
    EXPECT_EQ(asked.detected->encoding, Encoding::Windows1251);
    // The source is Windows-1251, yet without automatic it is still converted from Wp42. Detection
    // only reports the mismatch, and that is why the two destinations must be equal.
    EXPECT_TRUE(LooksForeign(*asked.detected, Encoding::Wp42));
    EXPECT_EQ(asked.convertedFrom, Encoding::Wp42);
}

} // namespace
} // namespace kirlet
