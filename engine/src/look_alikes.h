#pragma once
// What a character that Windows-1251 cannot hold is written as when it is to be redrawn: frames of box
// drawing as + - | =, shades and blocks as #, the mathematical signs of DOS code pages as their ASCII
// spellings, Latin letters with accents as the letters without.

#include <string_view>

namespace kirlet::detail {

// An ASCII look-alike of character; "?" where there is none.
std::string_view LookAlike(char32_t character);

} // namespace kirlet::detail
