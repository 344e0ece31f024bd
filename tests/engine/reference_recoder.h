#pragma once
// A deliberately plain model of converting a WP 4.2 text: one byte at a time, in the order a DOS
// program reads a text file line by line (and, where its first 64 KiB hold an LF and no CR, taking an
// LF for a line end too). Tests compare the fast engine against it.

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

// Which line end rule a text is read by: told from its first 64 KiB as the program tells it, or the
// old editor's alone (for the kernels, which are handed the text after the telling).
enum class LineEndRule { AsTold, CrOnly };

ReferenceResult ReferenceRecode(std::string_view input, LineEndRule rule = LineEndRule::AsTold);

} // namespace kirlet::test
