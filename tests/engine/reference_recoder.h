#pragma once
// A deliberately plain model of converting a WP 4.2 text: one byte at a time, in the order a DOS
// program reads a text file line by line. Tests compare the fast engine against it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kirlet::test {

struct ReferenceResult {
    std::string output;
    std::uint64_t lines = 0;
    std::uint64_t cutLines = 0;
    std::uint64_t firstCutLine = 0; // 1-based; 0 when no line was longer than 255 bytes
    std::vector<std::pair<std::uint64_t, std::uint64_t>> cuts; // each cut line's number and whole length
};

ReferenceResult ReferenceRecode(std::string_view input);

} // namespace kirlet::test
