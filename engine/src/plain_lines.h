#pragma once
// Plain lines end in CR LF, have no space before the CR and are at most 255 bytes long. Such a line
// converts to exactly its own bytes translated, so a stretch of them is converted in one go, without
// looking at lines one by one; most lines of most texts are plain.

#include "translator.h"

#include <cstddef>
#include <cstdint>

namespace kirlet::detail {

struct PlainStretch {
    const std::uint8_t* end = nullptr; // just after the CR LF of the stretch's last line
    std::uint64_t lines = 0;
};

// A stretch is cut off at about this length, so that it stays in the processor's nearest cache.
inline constexpr std::size_t kMaxStretch = 4000;
// What a converter may write at out: the stretch and some bytes past it.
inline constexpr std::size_t kStretchRoom = kMaxStretch + 64;

// Converts the longest stretch of whole plain lines that starts at begin, a line start, and lies in
// [begin, end), writing it translated at out; the stretch may be empty. Reads up to 64 bytes past end.
using ConvertPlainStretchFn = PlainStretch (*)(const Translator& translator, const std::uint8_t* begin,
                                               const std::uint8_t* end, std::uint8_t* out);

PlainStretch ConvertPlainStretchScalar(const Translator& translator, const std::uint8_t* begin,
                                       const std::uint8_t* end, std::uint8_t* out);
PlainStretch ConvertPlainStretchSse2(const Translator& translator, const std::uint8_t* begin,
                                     const std::uint8_t* end, std::uint8_t* out);
// Exists only where KIRLET_HAVE_AVX2 is set; needs AVX2 and POPCNT.
PlainStretch ConvertPlainStretchAvx2(const Translator& translator, const std::uint8_t* begin,
                                     const std::uint8_t* end, std::uint8_t* out);

// The converter that goes with the translator's kernel.
ConvertPlainStretchFn PlainStretchConverterFor(TranslateKernel kernel);

} // namespace kirlet::detail
