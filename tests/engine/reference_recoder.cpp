/*
 * Converts a WP 4.2 text line by line into the output and counts expected of it. The input is
 * first cut at the end mark, and the line end rule is then settled once from what is left. Each
 * line is gathered, counted, stripped of trailing spaces, translated byte by byte and closed with
 * CR LF.
 */
#include "reference_recoder.h"

#include "wp42_letters.h"

namespace kirlet::test {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEofMark = '\x1A';
constexpr std::size_t kLineLimit = 255;

std::string_view TextBeforeEofMark(std::string_view input) {
    const std::size_t mark = input.find(kEofMark);
    return mark == std::string_view::npos ? input : input.substr(0, mark);
}

// A text whose first 64 KiB hold an LF and no CR has had its CR LFs made LFs by a Unix tool.
bool LfEndsLines(std::string_view text) {
    const std::string_view first = text.substr(0, 64 * 1024);
    return first.find(kLf) != std::string_view::npos && first.find(kCr) == std::string_view::npos;
}

} // namespace

ReferenceResult ReferenceRecode(std::string_view input, LineEndRule rule) {
    const std::string_view text = TextBeforeEofMark(input);
    const bool lfEnds = rule == LineEndRule::AsTold && LfEndsLines(text);
    ReferenceResult result;
    std::size_t at = 0;
    // A last line without a line end still counts as a line, while a text that ends in a line end
    // gets no empty line after it.
    while (at < text.size()) {
        std::string line;
        std::size_t lineBytes = 0;
        while (at < text.size() && text[at] != kCr && !(lfEnds && text[at] == kLf)) {
            // A 300-byte line keeps its first 255 bytes while lineBytes runs on to 300, which
            // marks the line as cut below.
            if (line.size() < kLineLimit) {
                line += text[at];
            }
            ++lineBytes;
            ++at;
        }
        if (at < text.size() && text[at] == kLf) {
            ++at; // an LF that ends the line on its own
        } else if (at < text.size()) {
            ++at; // the CR
            if (at < text.size() && text[at] == kLf) {
                ++at;
            }
        }
        ++result.lines;
        if (lineBytes > kLineLimit) {
            ++result.cutLines;
            if (result.firstCutLine == 0) {
                result.firstCutLine = result.lines;
            }
            result.cuts.emplace_back(result.lines, lineBytes);
        }
        // Trimming follows the cut, so spaces that the cut leaves at the end go too.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        for (char c : line) {
            result.output += static_cast<char>(ExpectedTranslation(static_cast<std::uint8_t>(c)));
        }
        result.output += "\r\n";
    }
    return result;
}

} // namespace kirlet::test
