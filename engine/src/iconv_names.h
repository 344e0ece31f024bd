#pragma once
// What the C library's iconv(3) calls the encodings it converts.

#include "kirlet/detect.h"

namespace kirlet::detail {

// glibc's name of encoding; null for those iconv does not know (WP 4.2, ASCII as such, binary).
const char* IconvName(Encoding encoding);

} // namespace kirlet::detail
