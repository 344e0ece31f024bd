// LineConverter gives the same text whichever way its input is cut into pieces, with the plain-stretch
// fast path and without it.
#include "kirlet/code_table.h"
#include "line_converter.h"
#include "output_buffer.h"
#include "reference_recoder.h"
#include "text_generators.h"
#include "translator.h"

#include <gtest/gtest.h>

#include <vector>

namespace kirlet::detail {
namespace {

// Collects what the converter writes, flushing often so that the flush paths are taken too.
class CollectedOutput final : public OutputBuffer {
public:
    // The room holds this much before limit is reached; the vector itself is longer by
    // Translator::kOverrun.
    static constexpr std::size_t kCapacity = 16 * 1024;

    // A write that starts before limit may run past it by up to kOverrun bytes and still land
    // inside the vector. The vector is never resized after this, so cursor and limit stay valid.
    CollectedOutput() : room_(kCapacity + Translator::kOverrun) { Rewind(); }

    // Takes everything up to cursor, bytes past limit included, then rewinds; without the rewind
    // the next flush would append the same bytes again.
    void Flush() override {
        text_.append(reinterpret_cast<const char*>(room_.data()),
                     static_cast<std::size_t>(cursor - room_.data()));
        Rewind();
    }
    const std::string& text() const { return text_; }

private:
    void Rewind() {
        cursor = room_.data();
        limit = cursor + kCapacity;
    }

    std::vector<std::uint8_t> room_;
    std::string text_;
};

struct Converted {
    std::string output;
    std::uint64_t lines = 0;
    std::uint64_t cutLines = 0;
    std::uint64_t firstCutLine = 0;
    // Raised by the function given to the converter; the model's line count is the number expected
    // here.
    std::uint64_t callbacks = 0;
};

// Feeds text cut at the given offsets, each piece copied into a buffer of its own followed by
// bytes that must not be taken for text.
Converted Convert(const std::string& text, const std::vector<std::size_t>& cuts, bool plainRuns) {
    const Translator translator(CodeTable);
    CollectedOutput output;
    Converted result;
    // The converter gets this object's address, so it is declared before the converter and
    // outlives it.
    const std::function<void()> count = [&result] { ++result.callbacks; };
    LineConverter converter(translator, output, &count, plainRuns);
    std::size_t from = 0;
    // Runs once more than there are cuts, the last piece reaching to the end of the text: a cut at
    // 3 in 10 bytes gives bytes 0 to 2 and 3 to 9. Cuts must ascend and stay within the text; a
    // cut at 0 gives an empty piece.
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
        // This buffer is gone before the next piece is fed, so a line that spans two pieces cannot
        // be finished from the old memory.
        std::vector<std::uint8_t> piece(text.begin() + static_cast<std::ptrdiff_t>(from),
                                        text.begin() + static_cast<std::ptrdiff_t>(to));
        // Taken before the slack is added, so that Feed is told of the text alone.
        const std::size_t size = piece.size();
        // LF, space and CR in turn: each means something to the line rules, so acting on one past
        // size would show up as a difference from the model.
        for (std::size_t s = 0; s < LineConverter::kInputSlack; ++s) {
            piece.push_back(static_cast<std::uint8_t>("\n \r"[s % 3]));
        }
        converter.Feed(piece.data(), size);
        from = to;
    }
    converter.Finish();
    // What is still in the room after Finish reaches text() only through this last flush.
    output.Flush();
    result.output = output.text();
    result.lines = converter.lines();
    result.cutLines = converter.cutLines();
    result.firstCutLine = converter.firstCutLine();
    return result;
}

void ExpectAsTheModelSays(const std::string& text, const Converted& converted) {
    const test::ReferenceResult model = test::ReferenceRecode(text);
    // A failed ASSERT leaves this helper only, not the test that called it; a caller that wants to
    // stop has to ask HasFailure itself.
    ASSERT_EQ(converted.output, model.output);
    EXPECT_EQ(converted.lines, model.lines);
    EXPECT_EQ(converted.cutLines, model.cutLines);
    EXPECT_EQ(converted.firstCutLine, model.firstCutLine);
    EXPECT_EQ(converted.callbacks, model.lines);
}

// A text with a bit of everything the line rules care about, and no 0x1A.
std::string EveryKindOfLine() {
    std::string text = "\x90\xE9\xE1\xA3\xA6\xEB\r\nplain\r\n\r\n  spaces   \r\nCR only\rCR CR LF\r\r\n";
    text += "LF after CR LF\r\n\nLF\ninside\r\n";
    text += std::string(255, 'a') + "\r\n" + std::string(256, 'b') + "\r\n";
    // The LF after the first CR LF belongs to the next line, which is then 1 + 254 + 2 = 257 bytes
    // long: the cut at 255 falls right after the last d, and both spaces go with the rest.
    text += std::string(300, 'c') + "\r\n\n" + std::string(254, 'd') + "  \r\n";
    text += "tab\t\r\n\r\rlast line without an end  ";
    return text;
}

TEST(LineConverter, GivesTheSameTextForEveryCutIntoTwoPieces) {
    const std::string text = EveryKindOfLine();
    // Both ends are included, so the first piece is empty once and so is the last.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ExpectAsTheModelSays(text, Convert(text, {cut}, true));
        ExpectAsTheModelSays(text, Convert(text, {cut}, false));
        if (HasFailure()) {
            return;
        }
    }
}

TEST(LineConverter, GivesTheSameTextFedByteByByte) {
    const std::string text = EveryKindOfLine();
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
        cuts.push_back(cut);
    }
    ExpectAsTheModelSays(text, Convert(text, cuts, true));
    ExpectAsTheModelSays(text, Convert(text, cuts, false));
}

TEST(LineConverter, GivesTheSameTextWithAndWithoutPlainRuns) {
    test::Random random(11);
    for (int n = 0; n < 40; ++n) {
        SCOPED_TRACE("text " + std::to_string(n));
        // Even texts use 40 and odd ones 300, numbers on either side of the 255-byte cut.
        std::string text = test::Lines(random, 2000, 0, n % 2 == 0 ? 40 : 300);
        std::vector<std::size_t> cuts;
        // Steps of 1 to 5000 keep the cuts strictly ascending and inside the text; the first may
        // be 0.
        for (std::size_t at = random() % 5000; at < text.size(); at += 1 + random() % 5000) {
            cuts.push_back(at);
        }
        const Converted fast = Convert(text, cuts, true);
        // Fed whole and without the fast path, so the two runs differ in both respects at once.
        const Converted lineByLine = Convert(text, {}, false);
        ASSERT_EQ(fast.output, lineByLine.output);
        EXPECT_EQ(fast.lines, lineByLine.lines);
        EXPECT_EQ(fast.cutLines, lineByLine.cutLines);
        EXPECT_EQ(fast.firstCutLine, lineByLine.firstCutLine);
        ExpectAsTheModelSays(text, fast);
    }
}

} // namespace
} // namespace kirlet::detail
