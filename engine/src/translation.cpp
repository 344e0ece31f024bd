#include "translation.h"

#include <stdexcept>

namespace kirlet::detail {

// clang-format off
const std::array<std::uint16_t, 128> kWindows1251UpperHalf = {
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

namespace {

std::uint32_t EncodeUtf8(std::uint32_t c) {
    if (c < 0x80) {
        return (1u << 24) | c;
    }
    if (c < 0x800) {
        return (2u << 24) | ((0x80 | (c & 0x3F)) << 8) | (0xC0 | (c >> 6));
    }
    return (3u << 24) | ((0x80 | (c & 0x3F)) << 16) | ((0x80 | ((c >> 6) & 0x3F)) << 8) | (0xE0 | (c >> 12));
}

std::uint8_t Byte(std::uint32_t v, unsigned i) {
    return static_cast<std::uint8_t>(v >> (8 * i));
}

void BuildRuns(Translation& t) {
    for (unsigned c = 0; c < 256; ++c) {
        const auto delta = static_cast<std::uint8_t>(t.map[c] - c);
        if (delta == 0) {
            continue;
        }
        Translation::Run* last = t.runCount > 0 ? &t.runs[t.runCount - 1] : nullptr;
        if (last != nullptr && last->delta[0] == delta && last->lo[0] + last->span[0] + 1u == c) {
            for (auto& s : last->span) {
                ++s;
            }
        } else if (t.runCount < Translation::kMaxRuns) {
            Translation::Run& run = t.runs[t.runCount++];
            for (unsigned i = 0; i < 16; ++i) {
                run.lo[i] = static_cast<std::uint8_t>(c);
                run.span[i] = 0;
                run.delta[i] = delta;
            }
        } else {
            t.sse2Runs = false;
        }
    }
}

void BuildRows(Translation& t) {
    for (unsigned high = 0; high < 16; ++high) {
        Translation::Row row{};
        bool uniform = true;
        for (unsigned low = 0; low < 16; ++low) {
            const unsigned c = high * 16 + low;
            const auto delta = static_cast<std::uint8_t>(t.map[c] - c);
            row.delta[low] = row.delta[low + 16] = delta;
            row.highNibble[low] = row.highNibble[low + 16] = static_cast<std::uint8_t>(high);
            uniform = uniform && delta == row.delta[0];
        }
        if (uniform) {
            t.uniformDelta[high] = t.uniformDelta[high + 16] = row.delta[0];
        } else {
            t.rows[t.rowCount++] = row;
        }
    }
}

// Three-byte forms are left out of the rows: the vector kernel hands vectors holding them to the
// byte-at-a-time loop. Their lead byte (0xE0 and above) tells them apart.
void BuildUtf8Rows(Translation& t) {
    for (unsigned high = 8; high < 16; ++high) {
        Translation::Utf8Row row{};
        bool uniform = true;
        for (unsigned low = 0; low < 16; ++low) {
            const unsigned c = high * 16 + low;
            const std::uint32_t u = t.utf8[c];
            row.highNibble[low] = row.highNibble[low + 16] = static_cast<std::uint8_t>(high);
            row.lead[low] = row.lead[low + 16] = Byte(u, 0);
            row.trail[low] = row.trail[low + 16] = Byte(u, 1);
            const bool twoBytes = (u >> 24) == 2;
            uniform = uniform && twoBytes && row.lead[low] == row.lead[0] &&
                      static_cast<std::uint8_t>(row.trail[low] - c) ==
                          static_cast<std::uint8_t>(row.trail[0] - (high * 16 & 0xFF));
        }
        if (uniform) {
            t.uniformLead[high] = t.uniformLead[high + 16] = row.lead[0];
            t.uniformTrailDelta[high] = t.uniformTrailDelta[high + 16] =
                static_cast<std::uint8_t>(row.trail[0] - (high * 16 & 0xFF));
        } else {
            t.utf8Rows[t.utf8RowCount++] = row;
        }
    }
}

} // namespace

Translation::Translation(const CodeTableArray& table) {
    for (unsigned c = 0; c < 256; ++c) {
        map[c] = TranslateByte(table, static_cast<std::uint8_t>(c));
        asciiUnchanged = asciiUnchanged && (c >= 0x80 || map[c] == c);
        const std::uint8_t w = map[c];
        utf8[c] = EncodeUtf8(w < 0x80 ? w : kWindows1251UpperHalf[w - 0x80]);
    }
    for (const unsigned structural : {0x0Du, 0x0Au, 0x20u, 0x1Au}) {
        if (map[structural] != structural) {
            throw std::invalid_argument("the code table translates a byte that shapes lines");
        }
    }
    BuildRuns(*this);
    BuildRows(*this);
    BuildUtf8Rows(*this);
}

} // namespace kirlet::detail
