#pragma once
// Finding stretches of plain lines: lines that end in CR LF, have no space before the CR and are at
// most 255 bytes long. Such a line converts to exactly its own bytes translated, so a stretch of them
// is converted by translating it in one go.

#include <cstddef>
#include <cstdint>

namespace kirlet::detail {

struct PlainStretch {
    const std::uint8_t* end = nullptr; // just after the CR LF of the stretch's last line
    std::uint64_t lines = 0;
};

// A stretch is cut off at about this length, so that it stays in the processor's nearest cache.
inline constexpr std::size_t kMaxStretch = 4000;

// The longest stretch of whole plain lines starting at begin, a line start, inside [begin, end); it may
// be empty. The vector versions read up to 32 bytes past end.
using FindPlainStretchFn = PlainStretch (*)(const std::uint8_t* begin, const std::uint8_t* end);

PlainStretch FindPlainStretchScalar(const std::uint8_t* begin, const std::uint8_t* end);
PlainStretch FindPlainStretchSse2(const std::uint8_t* begin, const std::uint8_t* end);
PlainStretch FindPlainStretchAvx2(const std::uint8_t* begin, const std::uint8_t* end); // if KIRLET_HAVE_AVX2

// The fastest of them that this processor runs.
FindPlainStretchFn BestFindPlainStretch();

} // namespace kirlet::detail
