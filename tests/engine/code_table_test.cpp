/*
 * Checks the global CodeTable, where an entry holds the Windows-1251 byte for a source byte and 0
 * means the byte passes unchanged. The first three tests only read the table, so it must be built
 * before they run; the last one overwrites and rebuilds it. Expected values come from a separate
 * chart helper and from a short list of edges.
 */
#include "kirlet/code_table.h"
#include "wp42_letters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace kirlet {
namespace {

// Takes values below 256 only, as the high half indexes sixteen digits.
std::string Hex(unsigned byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
}

TEST(CodeTable, KeepsItsInvariants) {
    EXPECT_EQ(CodeTable[0], 0) << "0x00 is never translated";
    int translated = 0;
    int untouched = 0;
    std::set<std::uint8_t> targets;
    for (unsigned c = 0; c < 256; ++c) {
        if (CodeTable[c] == 0) {
            ++untouched;
        } else {
            ++translated;
            targets.insert(CodeTable[c]);
        }
        if (c != 0) {
            EXPECT_NE(TranslateByte(CodeTable, static_cast<std::uint8_t>(c)), 0) << Hex(c) << " became 0x00";
        }
    }
    EXPECT_EQ(translated, 66) << "33 capital and 33 small letters";
    EXPECT_EQ(untouched, 190);
    // As many distinct targets as translated bytes means no two letters collide.
    EXPECT_EQ(targets.size(), 66u) << "two letters share a Windows-1251 byte";
}

TEST(CodeTable, TranslatesEveryByteAsTheChartSays) {
    for (unsigned c = 0; c < 256; ++c) {
        const auto byte = static_cast<std::uint8_t>(c);
        const std::uint8_t expected = test::ExpectedTranslation(byte);
        EXPECT_EQ(Hex(TranslateByte(CodeTable, byte)), Hex(expected)) << "source byte " << Hex(c);
        // Unchanged bytes must be stored as 0, not as themselves: 0xA9 has entry 0, while 0x80 has
        // 0xC0.
        EXPECT_EQ(Hex(CodeTable[c]), Hex(expected == byte ? 0 : expected)) << "entry " << Hex(c);
    }
}

// The bytes where the chart turns a corner, read straight off the chart.
TEST(CodeTable, TranslatesTheRangeEdges) {
    struct Edge {
        std::uint8_t source;
        std::uint8_t target;
    };
    // 0x86 breaks the run: 0x85 gives 0xC5, 0x86 gives 0xA8, and 0x87 resumes at 0xC6.
    const Edge edges[] = {
        {0x00, 0x00}, {0x0D, 0x0D}, {0x7F, 0x7F}, {0x80, 0xC0}, {0x85, 0xC5}, {0x86, 0xA8}, {0x87, 0xC6},
        {0xA0, 0xDF}, {0xA1, 0xE0}, {0xA6, 0xE5}, {0xA7, 0xB8}, {0xA8, 0xE6}, {0xA9, 0xA9}, {0xC0, 0xC0},
        {0xDF, 0xDF}, {0xE0, 0xE7}, {0xF8, 0xFF}, {0xF9, 0xF9}, {0xFF, 0xFF},
    };
    for (const Edge& edge : edges) {
        EXPECT_EQ(Hex(TranslateByte(CodeTable, edge.source)), Hex(edge.target))
            << "source byte " << Hex(edge.source);
    }
}

TEST(CodeTable, BuildingStartsFromAnEmptyTable) {
    // A nonzero filler exposes any entry the build fails to clear.
    CodeTable.fill(0x55);
    BuildCodeTable();
    for (unsigned c = 0; c < 256; ++c) {
        const auto byte = static_cast<std::uint8_t>(c);
        const std::uint8_t expected = test::ExpectedTranslation(byte);
        EXPECT_EQ(Hex(CodeTable[c]), Hex(expected == byte ? 0 : expected)) << "entry " << Hex(c);
    }
}

} // namespace
} // namespace kirlet
