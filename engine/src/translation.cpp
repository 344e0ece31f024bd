/*
 * Expands a code table into the lookup forms declared in the header. The constructor fills the
 * byte map, the UTF-8 words and the ASCII flag in one pass, then refuses a table that changes a
 * structural byte, and last derives runs and rows from the finished map. Both derived forms hold
 * deltas modulo 256, the amount to add to a source byte.
 */
#include "translation.h"

#include <stdexcept>

namespace kirlet::detail {

namespace {

// The first byte goes lowest, so a little-endian store of the word puts the bytes in text order.
// U+0410 gives 0x020090D0: length 2, then D0 90. There is no four-byte form, so c must not exceed
// U+FFFF.
std::uint32_t EncodeUtf8(std::uint32_t c) {
    if (c < 0x80) {
        return (1u << 24) | c;
    }
    if (c < 0x800) {
        return (2u << 24) | ((0x80 | (c & 0x3F)) << 8) | (0xC0 | (c >> 6));
    }
    return (3u << 24) | ((0x80 | (c & 0x3F)) << 16) | ((0x80 | ((c >> 6) & 0x3F)) << 8) | (0xE0 | (c >> 12));
}

void BuildRuns(Translation& t) {
    for (unsigned c = 0; c < 256; ++c) {
        const auto delta = static_cast<std::uint8_t>(t.map[c] - c);
        if (delta == 0) {
            continue;
        }
        Translation::Run* last = t.runCount > 0 ? &t.runs[t.runCount - 1] : nullptr;
        // An unchanged byte in between breaks the adjacency, so the next changed byte starts a new
        // run even with the same delta.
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
            // The runs kept so far no longer cover every changed byte, so they are usable only
            // while this flag is true.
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
            // uniformDelta stays 0 for this row, so no byte has a delta in both forms.
            t.rows[t.rowCount++] = row;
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
        utf8Lead[c] = static_cast<std::uint8_t>(utf8[c]);
        utf8Second[c] = static_cast<std::uint8_t>(utf8[c] >> 8);
    }
    for (const unsigned structural : {0x0Du, 0x0Au, 0x20u, 0x1Au}) {
        if (map[structural] != structural) {
            throw std::invalid_argument("the code table translates a byte that shapes lines");
        }
    }
    BuildRuns(*this);
    BuildRows(*this);
}

} // namespace kirlet::detail
