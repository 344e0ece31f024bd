#pragma once
// The detector's decision on the bytes it is given, for DetectEncoding and the sampler of files.

#include "kirlet/detect.h"

#include <cstdint>
#include <span>
#include <string>

namespace kirlet::detail {

// The encoding of bytes (their first kDetectionPrefix), which end the text when whole (at the end of
// its file or at a 0x1A): only then can NULs at their end be taken for padding.
Detection DetectText(std::span<const std::uint8_t> bytes, bool whole);

// The encoding of the text that the regular file open at fd holds in [begin, end), of which first is
// the start (kDetectionPrefix bytes, or all of it): a text longer than that is looked at in windows
// spread over it, read with pread. Throws IoError naming name.
Detection DetectFileText(int fd, std::uint64_t begin, std::uint64_t end, std::span<const std::uint8_t> first,
                         const std::string& name);

} // namespace kirlet::detail
