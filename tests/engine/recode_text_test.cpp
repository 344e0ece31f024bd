// A text in memory converts exactly as the same bytes read from a file do: by every encoding's own
// line rules, into either output and either line end, across the pieces a file is read in.
#include "encoded_text.h"
#include "scratch_files.h"
#include "text_generators.h"

#include "kirlet/recode.h"
#include "kirlet/recode_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace kirlet {
namespace {

// What RecodeStream writes for text, through a file.
std::string ThroughAFile(const test::ScratchDir& dir, const std::string& text, const RecodeOptions& options) {
    test::WriteFile(dir / "in.txt", text);
    const int in = ::open((dir / "in.txt").c_str(), O_RDONLY);
    // Every case goes through the same directory, so O_TRUNC is what keeps the end of a longer
    // earlier output from showing up behind a shorter new one.
    const int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(in, 0);
    EXPECT_GE(out, 0);
    Recoder().RecodeStream(in, out, "in.txt", "out.txt", options);
    ::close(in);
    ::close(out);
    return test::ReadFile(dir / "out.txt");
}

// One source text and how it is to be read; name only labels a failure. An empty from leaves the
// source encoding at its default, WP 4.2 without detection.
struct Case {
    const char* name;
    std::string text;
    SourceEncoding from;
};

std::vector<Case> Cases() {
    test::Random random(19);
    // Lines of every length up to past the 255-byte cut, over several pieces of a file's reading.
    std::string wp42 = test::Lines(random, 6000, 0, 300) + "\x1A after the end mark";
    // Holds a CR LF after two trailing spaces, a lone CR and two LFs in a row, so a line end
    // treated differently in memory and in a file shows up in the comparison.
    const std::string prose = "Съешь же ещё этих мягких французских булок,  \r\nда выпей чаю.\rЁЛКИ\n\n";
    std::string manyLines;
    // Whole copies of prose are added until the text reaches 300 KiB, so it ends on a complete
    // character.
    while (manyLines.size() < 300 * 1024) {
        manyLines += prose;
    }
    return {
        {"WP 4.2 lines", wp42, {}},
        {"WP 4.2, any bytes", test::RandomBytes(random, 200 * 1024), {}},
        {"CP866", test::Encoded(manyLines, Encoding::Cp866), {false, Encoding::Cp866}},
        {"Windows-1251", test::Encoded(manyLines, Encoding::Windows1251), {false, Encoding::Windows1251}},
        {"UTF-8 with a BOM", "\xEF\xBB\xBF" + manyLines, {false, Encoding::Utf8}},
        {"KOI8-R, found by the detector", test::Encoded(manyLines, Encoding::Koi8R), {true, Encoding::Wp42}},
        {"empty", "", {}},
    };
}

TEST(RecodeText, WritesWhatAConversionOfTheFileWrites) {
    const test::ScratchDir dir;
    for (const Case& c : Cases()) {
        for (const OutputEncoding encoding : {OutputEncoding::Windows1251, OutputEncoding::Utf8}) {
            for (const LineEnd lineEnd : {LineEnd::CrLf, LineEnd::Lf}) {
                SCOPED_TRACE(std::string(c.name) + (encoding == OutputEncoding::Utf8 ? ", UTF-8" : ", 1251") +
                             (lineEnd == LineEnd::Lf ? ", LF" : ", CR LF"));
                RecodeOptions options;
                options.from = c.from;
                options.encoding = encoding;
                options.lineEnd = lineEnd;
                RecodeStats stats;
                options.stats = &stats;
                const std::string inMemory = RecodeText(c.text, options);
                RecodeStats fromFile;
                // The pointer moves to a second object before the file is converted, so each
                // conversion fills counts of its own and the two can be compared.
                options.stats = &fromFile;
                EXPECT_EQ(inMemory, ThroughAFile(dir, c.text, options));
                EXPECT_EQ(stats.lines, fromFile.lines);
                EXPECT_EQ(stats.cutLines, fromFile.cutLines);
                EXPECT_EQ(stats.convertedFrom, fromFile.convertedFrom);
                EXPECT_EQ(stats.bytesWritten, inMemory.size());
            }
        }
    }
}

// The last line is 300 bytes, past the 255 at which a WP 4.2 line is cut, and has no line end.
// Read as CP866 it must come out whole with an LF added, and neither callback may run although
// both are set.
TEST(RecodeText, TellsWhatItFoundAndCallsNothingBack) {
    RecodeOptions options;
    options.from.automatic = true;
    options.encoding = OutputEncoding::Utf8;
    options.lineEnd = LineEnd::Lf;
    bool called = false;
    options.progress = [&](std::uint64_t) { called = true; };
    options.cutLine = [&](std::uint64_t, std::uint64_t) { called = true; };
    RecodeStats stats;
    options.stats = &stats;
    const std::string text =
        test::Encoded("Привет, как твои дела? Пиши чаще, мы скучаем.\r\n", Encoding::Cp866) +
        std::string(300, 'x');
    EXPECT_EQ(RecodeText(text, options),
              "Привет, как твои дела? Пиши чаще, мы скучаем.\n" + std::string(300, 'x') + "\n");
    // This is an ASSERT because the next line reads through detected, which must not be empty
    // there.
    ASSERT_TRUE(stats.detected);
    EXPECT_EQ(stats.detected->encoding, Encoding::Cp866);
    EXPECT_EQ(stats.convertedFrom, Encoding::Cp866);
    EXPECT_FALSE(called);
}

// Windows-1251 has places for Ў and € but none for ☺, so only the last one stops the conversion.
// The error carries the name passed as the third argument, and it counts lines from 1.
TEST(RecodeText, NamesTheTextOfACharacterTheOutputCannotHold) {
    RecodeOptions options;
    options.from.encoding = Encoding::Utf8;
    try {
        (void)RecodeText("line one\nЎ and € and ☺\n", options, "shown.txt");
        FAIL() << "no EncodingError";
    } catch (const EncodingError& error) {
        EXPECT_EQ(error.path(), "shown.txt");
        EXPECT_EQ(error.line(), 2u);
    }
}

} // namespace
} // namespace kirlet
