// Texts in the other Cyrillic encodings, and ASCII, are read by the rules of today's files (a line ends
// at CR LF, LF or CR, no line is cut) and converted by the C library's iconv. Not a hot path: a byte at
// a time.
#include "iconv_names.h"
#include "line_state.h"
#include "look_alikes.h"
#include "text_conversion.h"
#include "utf8_check.h"

#include "kirlet/io_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <optional>
#include <string.h>
#include <vector>

namespace kirlet::detail {

namespace {

class Converter {
public:
    Converter(const char* from, const char* to) : cd_(::iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            ThrowIoError(errno, from);
        }
    }
    ~Converter() { ::iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// The character at text, of the encoding read through iconv from: its length in bytes, its code point
// (none where the bytes are no character of the encoding).
struct SourceCharacter {
    std::size_t length = 1;
    std::optional<char32_t> codePoint;
};

// Reads one character of an 8-bit encoding, or of UTF-8, as a code point, for the look-alikes.
class CharacterReader {
public:
    explicit CharacterReader(const char* from) : from_(from), utf8_(std::strcmp(from, "UTF-8") == 0) {}

    // The character at text, of which left bytes are there.
    SourceCharacter At(const std::uint8_t* text, std::size_t left) {
        if (utf8_) {
            return Utf8At(text, left);
        }
        if (!toUtf32_) {
            toUtf32_.emplace(from_, "UTF-32LE");
        }
        char in[1] = {static_cast<char>(text[0])};
        std::uint8_t out[8] = {};
        char* source = in;
        char* target = reinterpret_cast<char*>(out);
        std::size_t sourceLeft = 1;
        std::size_t targetLeft = sizeof out;
        if (::iconv(toUtf32_->get(), &source, &sourceLeft, &target, &targetLeft) ==
                static_cast<std::size_t>(-1) ||
            targetLeft != sizeof out - 4) {
            return {};
        }
        return {1, static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16)};
    }

private:
    static SourceCharacter Utf8At(const std::uint8_t* text, std::size_t left) {
        const std::uint8_t lead = text[0];
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > left) {
            return {}; // cut by the end of the text
        }
        if (const Utf8Check check = CheckUtf8(std::span(text, length)); !check.valid || check.cutEnd) {
            return {}; // invalid: taken a byte at a time, as iconv -c takes it
        }
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            c = c << 6 | (text[i] & 0x3F);
        }
        return {length, c};
    }

    const char* from_;
    bool utf8_;
    std::optional<Converter> toUtf32_;
};

// Splits the source into lines, keeping each line's text (less its trailing spaces) and an LF after
// it, in the source's own encoding; then converts that and writes it with the chosen line ends. ASCII
// read for Windows-1251 needs no converting: a byte above 0x7F that the detector did not see is kept.
class ForeignLines {
public:
    ForeignLines(Encoding from, const RecodeOptions& options, Output& output, const std::string& name)
        : encoding_(from), from_(from == Encoding::Ascii ? "WINDOWS-1251" : IconvName(from)), reader_(from_),
          crLf_(options.lineEnd == LineEnd::CrLf), unmappable_(options.unmappable), output_(output),
          name_(name), skipBom_(from == Encoding::Utf8) {
        if (from != Encoding::Ascii || options.encoding == OutputEncoding::Utf8) {
            converter_.emplace(from_, options.encoding == OutputEncoding::Utf8 ? "UTF-8" : "WINDOWS-1251");
        }
        staged_.reserve(2 * kPieceSize);
        converted_.resize(kPieceSize); // what iconv makes of the staged text, a part at a time
    }

    // False once the 0x1A has come.
    bool Feed(std::span<const std::uint8_t> piece) {
        std::size_t i = 0;
        if (skipBom_) {
            skipBom_ = false;
            if (piece.size() >= 3 && piece[0] == 0xEF && piece[1] == 0xBB && piece[2] == 0xBF) {
                i = 3;
            }
        }
        bool more = true;
        for (; i < piece.size(); ++i) {
            const std::uint8_t c = piece[i];
            if (crBefore_) {
                crBefore_ = false;
                if (c == kLineFeed) {
                    continue;
                }
            }
            if (c == kEndOfFileMark) {
                more = false;
                break;
            }
            if (c == kCarriageReturn || c == kLineFeed) {
                EndLine(fed_ + i);
                crBefore_ = c == kCarriageReturn;
                continue;
            }
            if (!open_) {
                open_ = true;
                lineStarts_.push_back(fed_ + i);
            }
            if (c == kSpace) {
                ++spaces_;
            } else {
                staged_.insert(staged_.end(), spaces_, kSpace);
                spaces_ = 0;
                staged_.push_back(c);
            }
        }
        fed_ += piece.size();
        Convert(false);
        return more;
    }

    void Finish() {
        if (open_) {
            EndLine(fed_);
        }
        Convert(true);
    }

    std::uint64_t lines() const { return lines_; }
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t redrawn() const { return redrawn_; }

private:
    void EndLine(std::uint64_t at) {
        if (!open_) {
            lineStarts_.push_back(at); // an empty line: nothing in it to be told of
        }
        spaces_ = 0;
        open_ = false;
        staged_.push_back(kLineFeed);
        ++lines_;
    }

    void Convert(bool last) {
        char* in = reinterpret_cast<char*>(staged_.data());
        std::size_t inLeft = staged_.size();
        if (!converter_) {
            Write(in, inLeft);
            in += inLeft;
            inLeft = 0;
        }
        while (inLeft > 0) {
            char* out = converted_.data();
            std::size_t outLeft = converted_.size();
            const std::size_t done = ::iconv(converter_->get(), &in, &inLeft, &out, &outLeft);
            const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
            Write(converted_.data(), static_cast<std::size_t>(out - converted_.data()));
            if (error == EILSEQ || (error == EINVAL && last)) {
                const std::size_t skipped = Unconvertible(reinterpret_cast<std::uint8_t*>(in), inLeft);
                in += skipped;
                inLeft -= skipped;
                continue;
            }
            if (error == EINVAL) {
                break; // a character cut by the end of the piece: the rest comes with the next one
            }
            if (error != 0 && error != E2BIG) {
                ThrowIoError(error, name_);
            }
        }
        Consume(static_cast<std::size_t>(in - reinterpret_cast<char*>(staged_.data())));
    }

    // What iconv stopped at, in the staged text: refused, left out or redrawn, as asked. Answers how
    // many bytes of it are done with.
    std::size_t Unconvertible(const std::uint8_t* at, std::size_t left) {
        const SourceCharacter character = reader_.At(at, left);
        if (unmappable_ == Unmappable::Refuse) {
            throw Refusal(at, character);
        }
        if (unmappable_ == Unmappable::Drop) {
            ++dropped_;
        } else {
            const std::string_view lookAlike = character.codePoint ? LookAlike(*character.codePoint) : "?";
            Write(lookAlike.data(), lookAlike.size());
            ++redrawn_;
        }
        return std::min(character.length, left);
    }

    // The error for the character at at: where it stands, by line and column, and in the source.
    EncodingError Refusal(const std::uint8_t* at, const SourceCharacter& character) const {
        const std::uint8_t* const start = staged_.data();
        const auto* lineEnd = static_cast<const std::uint8_t*>(
            ::memrchr(start, kLineFeed, static_cast<std::size_t>(at - start)));
        const std::uint8_t* lineStart = lineEnd != nullptr ? lineEnd + 1 : start;
        const auto lineIndex = static_cast<std::size_t>(std::count(start, lineStart, kLineFeed));
        // The first line staged may have had its start handed on already.
        const Handed before = lineIndex == 0 ? handedOfFirstLine_ : Handed{};
        const std::uint64_t column = 1 + before.characters + Characters(lineStart, at);
        const std::uint64_t offset =
            lineStarts_[lineIndex] + before.bytes + static_cast<std::uint64_t>(at - lineStart);
        const auto kind =
            character.codePoint ? EncodingError::Kind::Unmappable : EncodingError::Kind::Invalid;
        return EncodingError(name_, kind, encoding_, convertedLines_ + 1 + lineIndex, column, offset);
    }

    // The characters of the staged text [from, to).
    std::uint64_t Characters(const std::uint8_t* from, const std::uint8_t* to) const {
        const bool utf8 = encoding_ == Encoding::Utf8;
        return static_cast<std::uint64_t>(
            std::count_if(from, to, [utf8](std::uint8_t b) { return !utf8 || (b & 0xC0) != 0x80; }));
    }

    // Drops the first used bytes of the staged text, and where the lines in them started.
    void Consume(std::size_t used) {
        const std::uint8_t* const begin = staged_.data();
        const std::uint8_t* const end = begin + used;
        const auto lines = std::count(begin, end, kLineFeed);
        const auto* lastEnd = static_cast<const std::uint8_t*>(::memrchr(begin, kLineFeed, used));
        if (lastEnd != nullptr) {
            handedOfFirstLine_ = {};
        }
        const std::uint8_t* openStart = lastEnd != nullptr ? lastEnd + 1 : begin;
        handedOfFirstLine_.bytes += static_cast<std::uint64_t>(end - openStart);
        handedOfFirstLine_.characters += Characters(openStart, end);
        convertedLines_ += static_cast<std::uint64_t>(lines);
        staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(used));
        lineStarts_.erase(lineStarts_.begin(), lineStarts_.begin() + lines);
    }

    // Each LF may become CR LF: at most twice the bytes, which the output always has room for.
    void Write(const char* text, std::size_t size) {
        static_assert(2 * kPieceSize + kOverrun <= kOutputBufferSize);
        output_.Ensure(2 * size + kOverrun);
        std::uint8_t* out = output_.cursor;
        for (std::size_t i = 0; i < size; ++i) {
            if (text[i] == '\n' && crLf_) {
                *out++ = kCarriageReturn;
            }
            *out++ = static_cast<std::uint8_t>(text[i]);
        }
        output_.cursor = out;
    }

    const Encoding encoding_;
    const char* from_;                   // as iconv names it
    std::optional<Converter> converter_; // none where nothing needs converting
    CharacterReader reader_;
    const bool crLf_;
    const Unmappable unmappable_;
    Output& output_;
    const std::string& name_;
    bool skipBom_;
    std::vector<std::uint8_t> staged_;
    std::vector<std::uint64_t> lineStarts_; // in the source, of each line begun in staged_
    std::vector<char> converted_;
    std::uint64_t fed_ = 0;  // bytes of the source fed so far
    std::size_t spaces_ = 0; // held back until a byte other than a line end follows them
    bool open_ = false;      // the line has begun
    bool crBefore_ = false;
    std::uint64_t lines_ = 0;
    std::uint64_t convertedLines_ = 0; // lines of the source handed on
    struct Handed {
        std::uint64_t bytes = 0;
        std::uint64_t characters = 0;
    };
    Handed handedOfFirstLine_; // of the first line staged, handed on before the rest of it came
    std::uint64_t dropped_ = 0;
    std::uint64_t redrawn_ = 0;
};

} // namespace

void ConvertForeign(Encoding from, TextSource source, Output& output, const RecodeOptions& options,
                    RecodeStats& stats) {
    ForeignLines lines(from, options, output, source.name);
    for (std::span<const std::uint8_t> piece = source.first; !piece.empty(); piece = source.rest.Next()) {
        stats.bytesRead += piece.size();
        const bool more = lines.Feed(piece);
        if (options.progress) {
            options.progress(stats.bytesRead);
        }
        if (!more) {
            break;
        }
    }
    lines.Finish();
    stats.lines = lines.lines();
    stats.dropped = lines.dropped();
    stats.redrawn = lines.redrawn();
}

} // namespace kirlet::detail
