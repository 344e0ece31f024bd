#pragma once
// Splits input into lines by the rules of DOS text files and writes each line converted.

#include "line_rules.h"
#include "output_buffer.h"
#include "plain_lines.h"
#include "translator.h"

#include <array>
#include <cstdint>
#include <functional>

namespace kirlet::detail {

class LineConverter {
public:
    // Feed() may read this many bytes past the end of a piece.
    static constexpr std::size_t kInputSlack = 64;

    // afterEachLine may be null. plainRuns = false converts every line on its own, which the
    // tests use to check the faster way against.
    LineConverter(const Translator& translator, OutputBuffer& output, const std::function<void()>* afterEachLine,
                  bool plainRuns = true);

    // Converts the lines of the next piece of input, which holds no 0x1A. A line that does not end in
    // this piece is kept (at most 255 bytes of it) until a later piece or Finish() ends it.
    void Feed(const std::uint8_t* data, std::size_t size);

    // The input has ended: a last line without a line end is written too.
    void Finish();

    // Told of every line longer than the limit: its number and whole length. May be null.
    void SetCutLineHandler(const std::function<void(std::uint64_t, std::uint64_t)>* handler) { cutLine_ = handler; }

    std::uint64_t lines() const { return lines_; }
    std::uint64_t cutLines() const { return cutLines_; }
    std::uint64_t firstCutLine() const { return firstCutLine_; }

private:
    // What the line loop changes, held apart from the object so that it stays in registers while
    // bytes are stored through the output pointer.
    struct Hot {
        std::uint8_t* out;
        std::uint8_t* limit;
        std::uint64_t lines;
    };

    Hot Load() const { return Hot{output_.cursor, output_.limit, lines_}; }
    void Store(const Hot& hot) {
        output_.cursor = hot.out;
        lines_ = hot.lines;
    }

    bool WriteStretch(Hot& hot, const std::uint8_t*& at, const std::uint8_t* end);
    bool SkipLineEnd(const std::uint8_t*& at, const std::uint8_t* lineEnd, const std::uint8_t* end);
    // Writes the first length bytes of a line of wholeLength bytes.
    void WriteLine(Hot& hot, const std::uint8_t* text, std::size_t length, std::uint64_t wholeLength);
    void CountCut(std::uint64_t line, std::uint64_t wholeLength);
    void KeepPart(const std::uint8_t* begin, const std::uint8_t* end);
    void WriteKeptLine();

    const Translator& translator_;
    OutputBuffer& output_;
    const std::function<void()>* afterEachLine_;
    const ConvertPlainStretchFn convertPlainStretch_;
    const std::function<void(std::uint64_t, std::uint64_t)>* cutLine_ = nullptr;
    const bool plainRuns_;

    // The line that is still open at the end of the last piece.
    std::array<std::uint8_t, kMaxLineBytes + Translator::kOverrun> kept_{};
    std::size_t keptBytes_ = 0;
    std::uint64_t openLineBytes_ = 0; // all its bytes so far, kept or not
    bool lastWasCarriageReturn_ = false;

    std::uint64_t lines_ = 0;
    std::uint64_t cutLines_ = 0;
    std::uint64_t firstCutLine_ = 0;
};

} // namespace kirlet::detail
