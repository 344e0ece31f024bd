#pragma once
// The detector's decision on the bytes it is given, for DetectEncoding and the sampler of files.

#include "kirlet/detect.h"

#include <cstdint>
#include <span>

namespace kirlet::detail {

// The encoding of bytes (their first kDetectionPrefix), which end the text when whole (at the end of
// its file or at a 0x1A): only then can NULs at their end be taken for padding.
Detection DetectText(std::span<const std::uint8_t> bytes, bool whole);

} // namespace kirlet::detail
