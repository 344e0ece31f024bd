#include "kirlet/detect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "detect_text.h"
#include "russian_scorer.h"
#include "utf8_check.h"

namespace kirlet {

namespace {

using detail::ByteSet;
using detail::model::Candidate;

static_assert(kDetectionPrefix <= detail::kMostScoredBytes);

constexpr std::uint8_t kEndMark = 0x1A; // DOS programs end a text with it; what follows is not text
constexpr std::size_t kLongestPadding = 512;

// Control bytes a text has: TAB, LF, VT, FF, CR, the end mark, and ESC, which starts the printer
// codes of old word processors' files. Any other is odd in a text, though a few are tolerated
// (printer codes take parameters; typewriter-style texts underline with backspaces).
constexpr bool IsOddControl(std::uint8_t b) {
    return (b < 0x20 && (b < 0x09 || b > 0x0D) && b != kEndMark && b != 0x1B) || b == 0x7F;
}

constexpr std::array<std::uint8_t, 256> kOddControls = [] {
    std::array<std::uint8_t, 256> odd{};
    for (unsigned b = 0; b < 256; ++b) {
        odd[b] = IsOddControl(static_cast<std::uint8_t>(b)) ? 1 : 0;
    }
    return odd;
}();

struct Census {
    std::size_t odd = 0;
    std::size_t high = 0;
    ByteSet bytes;
};

Census CountBytes(std::span<const std::uint8_t> text) {
    Census census;
    for (const std::uint8_t b : text) {
        census.high += b >> 7;
        census.odd += kOddControls[b];
        census.bytes.Add(b);
    }
    return census;
}

bool TooManyOddControls(const Census& census, std::size_t size) {
    return census.odd * 10 > size + 20;
}

// What follows an end mark at the very start of a file (a signature such as PNG's) tells a binary
// file from a short text: padding of NULs or end marks is text's, other control bytes are not.
bool TailLooksBinary(std::span<const std::uint8_t> tail) {
    bool padding = true;
    bool controls = false;
    for (const std::uint8_t b : tail) {
        padding = padding && (b == 0 || b == kEndMark);
        controls = controls || b == 0 || IsOddControl(b);
    }
    return controls && !padding;
}

constexpr std::array<Encoding, detail::kScoredEncodings> kScoredEncoding = {
    Encoding::Wp42,  Encoding::Cp866,     Encoding::Windows1251,
    Encoding::Koi8R, Encoding::Iso8859_5, Encoding::MacCyrillic,
};

// How sure a choice is, from how much likelier it is than the best reading that differs from it:
// measured on short texts, a margin of 2 bits is right about 2 times in 3, one of 7 bits nearly
// always. (The model counts its evidence as independent, which it is not quite, so the margin is
// halved before taking it as odds.)
int ConfidenceOf(double marginBits) {
    const double sure = 1.0 - std::exp2(-marginBits / 2.0);
    return static_cast<int>(std::lround(100.0 * std::clamp(sure, 0.0, 1.0)));
}

// A few letters give the model little to go on, however unlikely they are in the other readings:
// an unusual word in the right reading can cost more than frame graphics in a wrong one. So no
// reading is taken as surer than by this many bits for each byte above 0x7F.
constexpr double kMostBitsPerHighByte = 1.0;

// Text in an 8-bit encoding forms a well-formed UTF-8 sequence now and then (CP866's р-я and а-п
// bytes, for one); each sequence is taken as about 3 bits of evidence for UTF-8.
constexpr double kBitsPerUtf8Sequence = 3.0;

// A decision by the bytes alone: sure that the text is in none of the other encodings, but for those
// it reads the same in.
Detection Decided(Encoding encoding, int confidence, std::initializer_list<Encoding> alike = {}) {
    Detection detection{encoding, confidence, {}};
    detection.notIn.fill(static_cast<std::uint8_t>(confidence));
    detection.notIn[static_cast<std::size_t>(encoding)] = 0;
    for (const Encoding e : alike) {
        detection.notIn[static_cast<std::size_t>(e)] = 0;
    }
    return detection;
}

// A text whose every Cyrillic reading is too little Russian; ASCII, UTF-8 and binary were ruled out by
// its bytes.
Detection NotRussian(int confidence) {
    Detection detection = Decided(Encoding::Unknown, confidence);
    for (const Encoding e : {Encoding::Ascii, Encoding::Utf8, Encoding::Binary}) {
        detection.notIn[static_cast<std::size_t>(e)] = 100;
    }
    return detection;
}

Detection ScoreEightBit(std::span<const std::uint8_t> text, const Census& census) {
    const detail::EncodingCosts costs = detail::ScoreRussian(text);
    // Ties go to the first in the order of the candidates, the 1988 encoding first: a text that
    // reads the same in it as in another is never taken for the other.
    std::size_t best = 0;
    for (std::size_t k = 1; k < costs.size(); ++k) {
        if (costs[k] < costs[best]) {
            best = k;
        }
    }
    // Beyond what Russian costs by this many bits in all: how sure it is that the text is not Russian.
    const double excess = detail::NotRussianBits(text, static_cast<Candidate>(best));
    if (excess > 0) {
        return NotRussian(ConfidenceOf(excess));
    }
    // Not ASCII, UTF-8 or binary: it has bytes above 0x7F, is not well-formed UTF-8, has no NULs.
    Detection detection = Decided(kScoredEncoding[best], 100);
    int rival = ConfidenceOf(std::min(-excess, kMostBitsPerHighByte * double(census.high)));
    for (std::size_t k = 0; k < costs.size(); ++k) {
        const bool alike =
            detail::ReadAlike(static_cast<Candidate>(best), static_cast<Candidate>(k), census.bytes);
        const double margin = double(costs[k] - costs[best]) / detail::model::kCostUnit;
        const int notIn =
            alike ? 0 : ConfidenceOf(std::min(margin, kMostBitsPerHighByte * double(census.high)));
        detection.notIn[static_cast<std::size_t>(kScoredEncoding[k])] = static_cast<std::uint8_t>(notIn);
        if (!alike) {
            rival = std::min(rival, notIn);
        }
    }
    detection.notIn[static_cast<std::size_t>(Encoding::Unknown)] =
        static_cast<std::uint8_t>(ConfidenceOf(-excess));
    detection.confidence = rival;
    return detection;
}

} // namespace

namespace detail {

// bytes, which end the text when whole (at the end of its file, or at a 0x1A): only then can NULs at
// their end be padding.
Detection DetectText(std::span<const std::uint8_t> bytes, bool whole) {
    const std::span<const std::uint8_t> prefix = bytes.first(std::min(bytes.size(), kDetectionPrefix));
    if (prefix.size() >= 3 && prefix[0] == 0xEF && prefix[1] == 0xBB && prefix[2] == 0xBF) {
        return Decided(Encoding::Utf8, 100);
    }
    const auto* found = static_cast<const std::uint8_t*>(std::memchr(prefix.data(), kEndMark, prefix.size()));
    const auto mark = found != nullptr ? prefix.begin() + (found - prefix.data()) : prefix.end();
    std::span<const std::uint8_t> text(prefix.begin(), mark);
    const std::span<const std::uint8_t> tail(mark, prefix.end());
    // Some programs padded the last record of a text with NULs; a file of little else is no text.
    if (mark != prefix.end() || whole) {
        const auto end =
            std::find_if(text.rbegin(), text.rend(), [](std::uint8_t b) { return b != 0; }).base();
        const auto padding = static_cast<std::size_t>(text.end() - end);
        if (padding < kLongestPadding && padding < text.size()) {
            text = text.first(text.size() - padding);
        }
    }
    const Census census = CountBytes(text);
    if (census.bytes.Has(0) || TooManyOddControls(census, text.size()) ||
        (text.size() < 16 && !tail.empty() && TailLooksBinary(tail.subspan(1)))) {
        return Decided(Encoding::Binary, 100);
    }
    if (census.high == 0) {
        return Decided(Encoding::Ascii, 100,
                       {Encoding::Wp42, Encoding::Cp866, Encoding::Windows1251, Encoding::Koi8R,
                        Encoding::Iso8859_5, Encoding::MacCyrillic, Encoding::Utf8});
    }
    const detail::Utf8Check utf8 = detail::CheckUtf8(text);
    if (utf8.valid && utf8.multibyte > 0) {
        Detection detection =
            Decided(Encoding::Utf8, ConfidenceOf(kBitsPerUtf8Sequence * double(utf8.multibyte)));
        detection.notIn[static_cast<std::size_t>(Encoding::Ascii)] = 100;
        detection.notIn[static_cast<std::size_t>(Encoding::Binary)] = 100;
        detection.notIn[static_cast<std::size_t>(Encoding::Unknown)] = 100;
        return detection;
    }
    return ScoreEightBit(text, census);
}

} // namespace detail

Detection DetectEncoding(std::span<const std::uint8_t> bytes) {
    return detail::DetectText(bytes, bytes.size() < kDetectionPrefix);
}

bool LooksForeign(const Detection& detection, Encoding expected) {
    // Measured on samples of prose (bench/detect_accuracy.sh and shorter ones): texts of 80
    // characters or more in the other encodings were called so with less than this about once in a
    // thousand; the surest wrong call on a short WP 4.2 text had 76. A text that is Russian in no
    // encoding is not in another one: callers tell it apart.
    constexpr int kSure = 90;
    return detection.encoding != expected && detection.encoding != Encoding::Ascii &&
           detection.encoding != Encoding::Unknown && detection.ConfidenceNotIn(expected) >= kSure;
}

} // namespace kirlet
