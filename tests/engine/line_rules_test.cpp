// The line rules of a conversion, seen through files: what a source file becomes.
#include "case_names.h"
#include "kirlet/recode.h"
#include "scratch_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace kirlet {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// "0123456789" repeated up to n bytes: a line whose cut point is easy to see.
std::string Digits(std::size_t n) {
    std::string text;
    // Byte i is the digit i % 10, so Digits(255) ends in 4 and the byte that Digits(256) loses to
    // the cut is a 5.
    for (std::size_t i = 0; i < n; ++i) {
        text += static_cast<char>('0' + i % 10);
    }
    return text;
}

struct LineCase {
    const char* name;
    // A std::string can carry NUL bytes, but a literal with \0 in it needs the s suffix, or the
    // string would end at the first NUL.
    std::string source;
    std::string expected;
};

// GoogleTest finds this overload through the type's namespace and prints a case by its name
// instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class LineRules : public ::testing::TestWithParam<LineCase> {};

// Two orders matter in the cases. The cut comes before the trim: 250 letters, 10 spaces and bbb
// are cut to 255 bytes, and the 5 spaces left are then trimmed, which leaves 250. The 0x1A mark
// comes before the choice of line ends: a CR behind the mark does not stop LFs from ending lines.
TEST_P(LineRules, ConvertsTheFileAsTheRulesSay) {
    const test::ScratchDir dir;
    test::WriteFile(dir / "in.txt", GetParam().source);
    ASSERT_TRUE(RecodeFile(dir / "in.txt", dir / "out.txt"));
    EXPECT_EQ(test::ReadFile(dir / "out.txt"), GetParam().expected);
    // Read again after the conversion, to show that the input file was only read.
    EXPECT_EQ(test::ReadFile(dir / "in.txt"), GetParam().source) << "the source was changed";
    // Exactly these two names may be there, so a temporary file left behind fails the case.
    EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("in.txt", "out.txt"));
}

// clang-format off
const LineCase kLineCases[] = {
    {"Privet", "\x90\xE9\xE1\xA3\xA6\xEB\r\n", "\xCF\xF0\xE8\xE2\xE5\xF2\r\n"},
    {"EmptySource", "", ""},
    {"EmptyLinesAreKept", "a\r\n\r\n\r\nb\r\n", "a\r\n\r\n\r\nb\r\n"},
    {"SpacesOnlyLineBecomesEmpty", "    \r\nx\r\n", "\r\nx\r\n"},
    {"TrailingSpacesTrimmedLeadingAndInnerKept", "  a  b   \r\n", "  a  b\r\n"},
    {"TrailingTabKept", "a \t\r\n", "a \t\r\n"},
    {"SpacesBeforeTrailingTabKept", "a\t  \t\r\n", "a\t  \t\r\n"},
    {"TrailingNulKept", "a \0\r\n"s, "a \0\r\n"s},
    {"TrailingFFKept", "a \xFF\r\n", "a \xFF\r\n"},
    {"ControlBytesAreData", "\x01\x02\x1B\x7F\0\x0C\r\n"s, "\x01\x02\x1B\x7F\0\x0C\r\n"s},
    {"OnePassOnly", "\xA1\xA6\xE0\xE7\xF8\r\n", "\xE0\xE5\xE7\xEE\xFF\r\n"},
    {"LastLineWithoutLineEnd", "a\r\nb", "a\r\nb\r\n"},
    {"OnlyALastLineWithoutLineEnd", "\x90", "\xCF\r\n"},
    {"SpacesOnlyWithoutLineEnd", "   ", "\r\n"},
    {"LfOnlyFileHasLfLineEnds", "ab\ncd\n", "ab\r\ncd\r\n"},
    {"LfOnlyFileCutsEachLineAt255", Repeat('x', 10) + "\n" + Repeat('y', 300) + "\n" + "z\n",
                                    Repeat('x', 10) + "\r\n" + Repeat('y', 255) + "\r\nz\r\n"},
    {"LfOnlyFileTrimsAndStopsAtTheMark", "ab  \n\n  cd \n\x1A" "ef\r\n", "ab\r\n\r\n  cd\r\n"},
    {"LfFileWithoutALastLineEnd", "ab\ncd", "ab\r\ncd\r\n"},
    {"LineOf255Kept", Digits(255) + "\r\n", Digits(255) + "\r\n"},
    {"LineOf256Cut", Digits(256) + "\r\nnext\r\n", Digits(255) + "\r\nnext\r\n"},
    {"LineOf300Cut", Digits(300) + "\r\nnext\r\n", Digits(255) + "\r\nnext\r\n"},
    {"CutLineTrimmedAfterTheCut", Repeat('a', 250) + Repeat(' ', 10) + "bbb\r\n", Repeat('a', 250) + "\r\n"},
    {"SpacesPastTheCutDoNotMatter", Digits(255) + "   \r\n", Digits(255) + "\r\n"},
    {"CutLineWithoutLineEnd", Digits(400), Digits(255) + "\r\n"},
    {"CutLineEndingInCrOnly", Digits(300) + "\rnext\r\n", Digits(255) + "\r\nnext\r\n"},
    {"LfInTheSkippedRestIsSkipped", Digits(255) + "\n\nx\r\nnext\r\n", Digits(255) + "\r\nnext\r\n"},
    {"CrWithoutLfEndsALine", "a\rb\r", "a\r\nb\r\n"},
    {"CrCrLfIsAnEmptyLine", "a\r\r\nb\r\n", "a\r\n\r\nb\r\n"},
    {"LfAfterCrLfIsDataOfTheNextLine", "a\r\n\nb\r\n", "a\r\n\nb\r\n"},
    {"LoneLfIsALine", "\n", "\r\n"},
    {"LfBeforeACrIsText", "\n\r", "\n\r\n"},
    {"LfInsideALineIsData", "a\nb\r\n", "a\nb\r\n"},
    {"EofMarkInTheMiddleOfALine", "ab\x1A" "cd\r\nef\r\n", "ab\r\n"},
    {"EofMarkAtTheStart", "\x1A" "ab\r\n", ""},
    {"EofMarkAfterALineEnd", "ab\r\n\x1A" "cd\r\n", "ab\r\n"},
    {"EofMarkBetweenCrAndLf", "ab\r\x1A\n", "ab\r\n"},
    {"EofMarkEndsACutLine", Digits(300) + "\x1A" "\r\nnext\r\n", Digits(255) + "\r\n"},
    {"EofMarkAfterTrailingSpaces", "ab  \x1A", "ab\r\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, LineRules, ::testing::ValuesIn(kLineCases), test::ByCaseName());

// Only the first 64 KiB tell whether LFs end lines: a CR there keeps them text for the whole file; once
// they end lines, a CR LF or a CR further on ends one too.
TEST(LineRules, LfLineEndsAreToldFromTheFirst64KiB) {
    const test::ScratchDir dir;
    std::string lfLines;
    // Lines of 71 bytes are added until 71,680 is reached: 1010 lines, 71,710 bytes. What is
    // appended after them therefore lies beyond the first 65,536 bytes.
    while (lfLines.size() < 70 * 1024) {
        lfLines += Digits(70) + "\n";
    }
    // One line end of each kind, CR LF, CR and LF, all past the part that decides.
    const std::string crLater = lfLines + "a\r\nb\rc\n";
    test::WriteFile(dir / "lf.txt", crLater);
    ASSERT_TRUE(RecodeFile(dir / "lf.txt", dir / "lf.out"));
    std::string expected;
    // The size is an exact multiple of 71, so the division gives the number of lines.
    for (std::size_t i = 0; i < lfLines.size() / 71; ++i) {
        expected += Digits(70) + "\r\n";
    }
    EXPECT_EQ(test::ReadFile(dir / "lf.out"), expected + "a\r\nb\r\nc\r\n");

    // The CR is now among the first bytes, so every LF after it is text and the 71,710 bytes that
    // follow form a single line.
    const std::string crFirst = "a\r\n" + lfLines;
    test::WriteFile(dir / "cr.txt", crFirst);
    ASSERT_TRUE(RecodeFile(dir / "cr.txt", dir / "cr.out"));
    // That one line is cut at 255 bytes, and the LFs at offsets 70, 141 and 212 stay in it as
    // data. No CR follows, so all the rest is skipped.
    EXPECT_EQ(test::ReadFile(dir / "cr.out"), "a\r\n" + lfLines.substr(0, 255) + "\r\n");
}

TEST(LineRules, ConvertsALetterTypedInWp42) {
    const test::ScratchDir dir;
    const std::string fixtures = KIRLET_FIXTURES_DIR;
    ASSERT_TRUE(RecodeFile(fixtures + "/wp42_letter.txt", dir / "letter.txt"));
    // The expected text is a stored file compared byte for byte, so nothing in the check is worked
    // out by the converter itself.
    EXPECT_EQ(test::ReadFile(dir / "letter.txt"), test::ReadFile(fixtures + "/wp42_letter.cp1251.txt"));
}

// Only the space character may go: a tab, a NUL, 0xFF or 0xA0 at the end stops the trimming. The
// last two are negative where char is signed, so a test such as "not above a space" would wrongly
// remove them.
TEST(TrimTrailingSpaces, RemovesOnlyTrailingSpaces) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"", ""},           {"   ", ""},         {"a", "a"},
        {"a   ", "a"},      {"  a b ", "  a b"}, {"a\t", "a\t"},
        {"a\t ", "a\t"},    {"a \t", "a \t"},    {"a\0 "s, "a\0"s},
        {"a \0"s, "a \0"s}, {"a\xFF ", "a\xFF"}, {" \xA0", " \xA0"},
    };
    for (const Case& c : cases) {
        // The function trims in place, so it works on a copy and the message can still show the
        // text as it was.
        std::string text = c.text;
        TrimTrailingSpaces(text);
        EXPECT_EQ(text, c.trimmed) << "from \"" << c.text << "\"";
    }
}

} // namespace
} // namespace kirlet
