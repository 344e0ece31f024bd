// Texts in the other Cyrillic encodings are read by the rules of today's files (a line ends at CR LF,
// LF or CR, no line is cut) and converted by the C library's iconv. Not a hot path: a byte at a time.
#include "iconv_names.h"
#include "line_state.h"
#include "text_conversion.h"

#include "kirlet/io_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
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

// Splits the source into lines, keeping each line's text (less its trailing spaces) and an LF after
// it, in the source's own encoding; then converts that and writes it with the chosen line ends.
class ForeignLines {
public:
    ForeignLines(Encoding from, const RecodeOptions& options, Output& output, const std::string& name)
        : converter_(IconvName(from), options.encoding == OutputEncoding::Utf8 ? "UTF-8" : "WINDOWS-1251"),
          crLf_(options.lineEnd == LineEnd::CrLf), output_(output), name_(name),
          skipBom_(from == Encoding::Utf8) {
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
                EndLine();
                crBefore_ = c == kCarriageReturn;
            } else if (c == kSpace) {
                ++spaces_;
                open_ = true;
            } else {
                staged_.insert(staged_.end(), spaces_, kSpace);
                spaces_ = 0;
                staged_.push_back(c);
                open_ = true;
            }
        }
        Convert(false);
        return more;
    }

    void Finish() {
        if (open_) {
            EndLine();
        }
        Convert(true);
    }

    std::uint64_t lines() const { return lines_; }

private:
    void EndLine() {
        spaces_ = 0;
        open_ = false;
        staged_.push_back(kLineFeed);
        ++lines_;
    }

    void Convert(bool last) {
        char* in = reinterpret_cast<char*>(staged_.data());
        std::size_t inLeft = staged_.size();
        while (inLeft > 0) {
            char* out = converted_.data();
            std::size_t outLeft = converted_.size();
            const std::size_t done = ::iconv(converter_.get(), &in, &inLeft, &out, &outLeft);
            const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
            Write(converted_.data(), static_cast<std::size_t>(out - converted_.data()));
            if (error == EILSEQ || (error == EINVAL && last)) {
                const auto* start = reinterpret_cast<const char*>(staged_.data());
                throw EncodingError(name_, convertedLines_ + 1 +
                                               static_cast<std::uint64_t>(
                                                   std::count(start, static_cast<const char*>(in), '\n')));
            }
            if (error == EINVAL) {
                break; // a character cut by the end of the piece: the rest comes with the next one
            }
            if (error != 0 && error != E2BIG) {
                ThrowIoError(error, name_);
            }
        }
        const auto used = static_cast<std::size_t>(in - reinterpret_cast<char*>(staged_.data()));
        convertedLines_ += static_cast<std::uint64_t>(
            std::count(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(used), kLineFeed));
        staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(used));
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

    Converter converter_;
    const bool crLf_;
    Output& output_;
    const std::string& name_;
    bool skipBom_;
    std::vector<std::uint8_t> staged_;
    std::vector<char> converted_;
    std::size_t spaces_ = 0; // held back until a byte other than a line end follows them
    bool open_ = false;      // the line has begun
    bool crBefore_ = false;
    std::uint64_t lines_ = 0;
    std::uint64_t convertedLines_ = 0; // lines of the source handed on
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
}

} // namespace kirlet::detail
