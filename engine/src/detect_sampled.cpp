// Detecting the encoding of a file longer than the detector looks at: a few windows spread over it,
// from its start to its end, stand for it. A log that starts with pages of English and a text with a
// binary tail are then told for what they are, at the cost of a few reads.
#include "detect_text.h"

#include "kirlet/detect.h"
#include "kirlet/io_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kirlet {

namespace {

constexpr std::size_t kWindows = 4;
constexpr std::size_t kWindowSize = kDetectionPrefix / kWindows;
// A line end this far into a window is looked for; a window without one is taken as it is.
constexpr std::size_t kLongestSkip = 1024;
constexpr std::uint8_t kEndMark = 0x1A;

bool IsLineEnd(std::uint8_t b) {
    return b == '\r' || b == '\n';
}

bool IsContinuation(std::uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// A window that starts inside the text starts at its first line's end, so that neither a UTF-8
// character nor a word is cut in two; or, with no line end near, after the continuation bytes of a
// character cut.
std::span<const std::uint8_t> FromLineStart(std::span<const std::uint8_t> window) {
    const std::size_t limit = std::min(window.size(), kLongestSkip);
    const auto end = window.begin() + static_cast<std::ptrdiff_t>(limit);
    auto at = std::find_if(window.begin(), end, IsLineEnd);
    if (at != end) {
        at = std::find_if_not(at, window.end(), IsLineEnd);
    } else {
        at = window.begin();
        for (int i = 0; i < 3 && at != window.end() && IsContinuation(*at); ++i) {
            ++at;
        }
    }
    return {at, window.end()};
}

// A window that ends inside the text ends after its last line end; with none near, before a UTF-8
// character that the window cuts.
std::span<const std::uint8_t> ToLineEnd(std::span<const std::uint8_t> window) {
    const std::size_t limit = std::min(window.size(), kLongestSkip);
    const auto from = window.rbegin() + static_cast<std::ptrdiff_t>(limit);
    if (const auto last = std::find_if(window.rbegin(), from, IsLineEnd); last != from) {
        return window.first(static_cast<std::size_t>(window.rend() - last));
    }
    std::size_t size = window.size();
    for (std::size_t back = 1; back <= 3 && back <= window.size(); ++back) {
        const std::uint8_t b = window[window.size() - back];
        if (!IsContinuation(b)) {
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (length > back) {
                size = window.size() - back; // that character goes on past the window
            }
            break;
        }
    }
    return window.first(size);
}

// What there is of size bytes at offset: fewer where the file has shrunk meanwhile.
std::size_t ReadAt(int fd, std::uint8_t* to, std::size_t size, std::uint64_t offset,
                   const std::string& name) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, to + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ThrowIoError(errno, name);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Whether a 0x1A stands in [from, to) of the file: a window that reads as binary may lie past the end
// of the text, which the DOS end mark ends. Looked for only then, so it costs nothing on texts.
bool EndMarkBetween(int fd, std::uint64_t from, std::uint64_t to, const std::string& name) {
    std::vector<std::uint8_t> buffer(kDetectionPrefix);
    for (std::uint64_t at = from; at < to;) {
        const std::size_t got =
            ReadAt(fd, buffer.data(),
                   static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at)), at, name);
        if (got == 0) {
            return false;
        }
        if (std::memchr(buffer.data(), kEndMark, got) != nullptr) {
            return true;
        }
        at += got;
    }
    return false;
}

} // namespace

Detection DetectEncodingOf(int fd, std::span<const std::uint8_t> first, const std::string& name) {
    struct stat status {};
    const off_t at = first.size() < kDetectionPrefix ? -1 : ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return DetectEncoding(first);
    }
    const auto end = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, at));
    return detail::DetectFileText(fd, static_cast<std::uint64_t>(at) - first.size(), end, first, name);
}

Detection detail::DetectFileText(int fd, std::uint64_t begin, std::uint64_t end,
                                 std::span<const std::uint8_t> first, const std::string& name) {
    if (first.size() < kDetectionPrefix || end <= begin + first.size() ||
        std::memchr(first.data(), kEndMark, first.size()) != nullptr) {
        return DetectEncoding(first);
    }
    std::vector<std::uint8_t> joined;
    joined.reserve(kDetectionPrefix + kWindows);
    std::vector<std::uint8_t> window(kWindowSize);
    std::uint64_t looked = begin + first.size(); // what the windows have covered, from begin on
    bool whole = false;
    for (std::size_t k = 0; k < kWindows && !whole; ++k) {
        const std::uint64_t offset = begin + k * (end - begin - kWindowSize) / (kWindows - 1);
        std::span<const std::uint8_t> part;
        if (k == 0) {
            part = first.first(kWindowSize);
        } else {
            const std::size_t got = ReadAt(fd, window.data(), window.size(), offset, name);
            part = FromLineStart(std::span<const std::uint8_t>(window).first(got));
        }
        bool ends = k + 1 == kWindows;
        if (const auto* mark =
                static_cast<const std::uint8_t*>(std::memchr(part.data(), kEndMark, part.size()))) {
            part = part.first(static_cast<std::size_t>(mark - part.data()) + 1); // the text ends there
            ends = true;
        }
        // Binary bytes may come after the end of the text: a mark before them ends it.
        const std::uint64_t partStart = offset + static_cast<std::uint64_t>(part.data() - window.data());
        if (k > 0 && detail::DetectText(part, ends).encoding == Encoding::Binary &&
            EndMarkBetween(fd, looked, partStart, name)) {
            break;
        }
        whole = ends;
        if (!ends) {
            part = ToLineEnd(part);
        }
        looked = std::max(looked, offset + kWindowSize);
        if (!joined.empty() && !IsLineEnd(joined.back())) {
            joined.push_back('\n');
        }
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return detail::DetectText(joined, whole);
}

} // namespace kirlet
