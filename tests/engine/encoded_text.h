#pragma once
// Russian text written in UTF-8 in the tests, turned into each encoding the detector knows: through
// iconv(3), and for WP 4.2 through the inverse of the program's letter table.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kirlet/detect.h"

namespace kirlet::test {

// utf8 in encoding (ASCII: as it is; Binary is not an encoding of text). Fails the test that asks
// for a character the encoding lacks.
std::string Encoded(std::string_view utf8, Encoding encoding);

// utf8 with its Russian letters in capitals.
std::string InCapitals(std::string_view utf8);

// text with each LF replaced by lineEnd.
std::string WithLineEnds(std::string_view text, std::string_view lineEnd);

inline std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace kirlet::test
