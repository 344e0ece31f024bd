#include "line_converter.h"

#include <algorithm>
#include <cstring>

namespace kirlet::detail {

namespace {

// Room one written line can take: its bytes, CR LF, and what a vector kernel may overrun.
constexpr std::size_t kLineRoom = kMaxLineBytes + 2 + Translator::kOverrun;

} // namespace

LineConverter::LineConverter(const Translator& translator, OutputBuffer& output,
                             const std::function<void()>* afterEachLine, bool plainRuns)
    : translator_(translator), output_(output), afterEachLine_(afterEachLine),
      convertPlainStretch_(PlainStretchConverterFor(translator.kernel())),
      plainRuns_(plainRuns && translator.Translate(kCarriageReturn) == kCarriageReturn &&
                 translator.Translate(kLineFeed) == kLineFeed) {}

void LineConverter::Feed(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    const std::uint8_t* at = data;
    const std::uint8_t* const end = data + size;
    if (lastWasCarriageReturn_) {
        lastWasCarriageReturn_ = false;
        if (*at == kLineFeed) {
            ++at;
        }
    }
    if (openLineBytes_ > 0) {
        // The line left open by the last piece.
        const auto* lineEnd = static_cast<const std::uint8_t*>(std::memchr(at, kCarriageReturn, size_t(end - at)));
        if (lineEnd == nullptr) {
            KeepPart(at, end);
            return;
        }
        KeepPart(at, lineEnd);
        WriteKeptLine();
        if (!SkipLineEnd(at, lineEnd, end)) {
            return;
        }
    }
    Hot hot = Load();
    while (at < end) {
        if (plainRuns_ && WriteStretch(hot, at, end)) {
            continue;
        }
        // The line at `at` is not plain, or not complete in this piece.
        const auto* lineEnd = static_cast<const std::uint8_t*>(std::memchr(at, kCarriageReturn, size_t(end - at)));
        if (lineEnd == nullptr) {
            break;
        }
        const auto length = static_cast<std::size_t>(lineEnd - at);
        WriteLine(hot, at, std::min(length, kMaxLineBytes), length);
        if (!SkipLineEnd(at, lineEnd, end)) {
            Store(hot);
            return;
        }
    }
    Store(hot);
    KeepPart(at, end);
}

// Converts a stretch of plain lines at `at`, if there is one, and moves past it.
inline bool LineConverter::WriteStretch(Hot& hot, const std::uint8_t*& at, const std::uint8_t* end) {
    if (static_cast<std::size_t>(hot.limit - hot.out) < kStretchRoom) {
        Store(hot);
        output_.Flush();
        hot = Load();
    }
    const PlainStretch stretch = convertPlainStretch_(translator_, at, end, hot.out);
    if (stretch.lines == 0) {
        return false;
    }
    hot.out += stretch.end - at;
    at = stretch.end;
    hot.lines += stretch.lines;
    if (afterEachLine_ != nullptr) {
        Store(hot);
        for (std::uint64_t i = 0; i < stretch.lines; ++i) {
            (*afterEachLine_)();
        }
    }
    return true;
}

// Moves at past the carriage return at lineEnd and a line feed right after it. False when that
// was the end of the piece; a line feed may then still start the next one.
inline bool LineConverter::SkipLineEnd(const std::uint8_t*& at, const std::uint8_t* lineEnd,
                                       const std::uint8_t* end) {
    at = lineEnd + 1;
    if (at == end) {
        lastWasCarriageReturn_ = true;
        return false;
    }
    if (*at == kLineFeed) {
        ++at;
    }
    return true;
}

void LineConverter::Finish() {
    if (openLineBytes_ > 0) {
        WriteKeptLine();
    }
}

inline void LineConverter::WriteLine(Hot& hot, const std::uint8_t* text, std::size_t length,
                                     std::uint64_t wholeLength) {
    length = TrimmedLength(text, length);
    if (static_cast<std::size_t>(hot.limit - hot.out) < kLineRoom) {
        Store(hot);
        output_.Flush();
        hot = Load();
    }
    translator_.Copy(hot.out, text, length);
    hot.out[length] = kCarriageReturn;
    hot.out[length + 1] = kLineFeed;
    hot.out += length + 2;
    ++hot.lines;
    if (wholeLength > kMaxLineBytes) {
        CountCut(hot.lines, wholeLength);
    }
    if (afterEachLine_ != nullptr) {
        Store(hot);
        (*afterEachLine_)();
    }
}

void LineConverter::CountCut(std::uint64_t line, std::uint64_t wholeLength) {
    ++cutLines_;
    if (firstCutLine_ == 0) {
        firstCutLine_ = line;
    }
    if (cutLine_ != nullptr) {
        (*cutLine_)(line, wholeLength);
    }
}

void LineConverter::KeepPart(const std::uint8_t* begin, const std::uint8_t* end) {
    const auto size = static_cast<std::size_t>(end - begin);
    const std::size_t taken = std::min(size, kMaxLineBytes - keptBytes_);
    std::memcpy(kept_.data() + keptBytes_, begin, taken);
    keptBytes_ += taken;
    openLineBytes_ += size;
}

void LineConverter::WriteKeptLine() {
    Hot hot = Load();
    const std::uint64_t wholeLength = openLineBytes_;
    const std::size_t length = keptBytes_;
    keptBytes_ = 0;
    openLineBytes_ = 0;
    WriteLine(hot, kept_.data(), length, wholeLength);
    Store(hot);
}

} // namespace kirlet::detail
