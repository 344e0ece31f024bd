#pragma once
// The code table in the forms the kernels use: a byte map to Windows-1251, the UTF-8 of each source byte,
// and the same facts laid out for vector lookups. Built once per Recoder.

#include "kirlet/code_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kirlet::detail {

// Kernels may read and write this many bytes past the end of what they are given; every buffer they
// see has that much room after its data.
inline constexpr std::size_t kOverrun = 64;

// Windows-1251 bytes 0x80 to 0xFF as Unicode code points (0x98, unassigned, as U+0098).
// clang-format off
inline constexpr std::array<std::uint16_t, 128> kWindows1251UpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF8
};
// clang-format on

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

    // AVX-512: the first and second bytes of each source byte's UTF-8 (0 past its length), as tables of
    // 64 to load into registers.
    alignas(64) std::array<std::uint8_t, 256> utf8Lead{};
    alignas(64) std::array<std::uint8_t, 256> utf8Second{};

    // No byte below 0x80 changes, so a block of ASCII needs no work.
    bool asciiUnchanged = true;
};

namespace {

// The UTF-8 of src[0, n), a byte at a time: each form is stored whole, four bytes, and dst moves on by
// its length. Of internal linkage, so that each kernel has a copy built for its own instruction set.
inline std::uint8_t* WidenBytewise(const Translation& t, std::uint8_t* dst, const std::uint8_t* src,
                                   std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t u = t.utf8[src[i]];
        std::memcpy(dst, &u, 4);
        dst += u >> 24;
    }
    return dst;
}

} // namespace

} // namespace kirlet::detail
