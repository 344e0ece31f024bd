#pragma once
// The code table in the forms the kernels use: a byte map to Windows-1251, the UTF-8 of each source byte,
// and the same facts laid out for vector lookups. Built once per Recoder.

#include "kirlet/code_table.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kirlet::detail {

// Kernels may read and write this many bytes past the end of what they are given; every buffer they
// see has that much room after its data.
inline constexpr std::size_t kOverrun = 64;

// Windows-1251 bytes 0x80 to 0xFF as Unicode code points (0x98, unassigned, as U+0098).
extern const std::array<std::uint16_t, 128> kWindows1251UpperHalf;

struct Translation {
    // Throws std::invalid_argument for a table that translates CR, LF, space or 0x1A: the line rules
    // are read from the source bytes and written as they are.
    explicit Translation(const CodeTableArray& table);

    // Source byte -> Windows-1251 byte.
    std::array<std::uint8_t, 256> map{};
    // Source byte -> its UTF-8: the bytes in the low three bytes, first byte lowest; the length (1 to 3)
    // in the top byte.
    std::array<std::uint32_t, 256> utf8{};

    // SSE2: the bytes that change, as runs lo..lo+span that all move by delta, each value repeated
    // across a vector. sse2Runs is false when the table has more runs than fit.
    static constexpr std::size_t kMaxRuns = 8;
    struct alignas(16) Run {
        std::uint8_t lo[16];
        std::uint8_t span[16];
        std::uint8_t delta[16];
    };
    std::array<Run, kMaxRuns> runs{};
    std::size_t runCount = 0;
    bool sse2Runs = true;

    // AVX2: a row is the 16 bytes that share a high nibble. A uniform row moves all its bytes by one
    // delta, found in uniformDelta by the high nibble (0 for other rows); each other row is listed with
    // the delta of each of its bytes. Everything twice, once for each 128-bit lane.
    struct alignas(32) Row {
        std::uint8_t highNibble[32];
        std::uint8_t delta[32];
    };
    alignas(32) std::uint8_t uniformDelta[32] = {};
    std::array<Row, 16> rows{};
    std::size_t rowCount = 0;

    // AVX2, UTF-8: the first and second bytes of the two-byte form of every source byte of 0x80 and
    // above, by rows as above. A uniform row has one first byte and second bytes at a constant distance
    // from the source byte; the others are listed.
    alignas(32) std::uint8_t uniformLead[32] = {}; // by high nibble; 0 for rows below 0x80 and listed rows
    alignas(32) std::uint8_t uniformTrailDelta[32] = {}; // by high nibble
    struct alignas(32) Utf8Row {
        std::uint8_t highNibble[32];
        std::uint8_t lead[32];
        std::uint8_t trail[32];
    };
    std::array<Utf8Row, 8> utf8Rows{};
    std::size_t utf8RowCount = 0;

    // No byte below 0x80 changes, so a block of ASCII needs no work.
    bool asciiUnchanged = true;
};

} // namespace kirlet::detail
