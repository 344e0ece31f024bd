#pragma once
// A large file converted by several threads: cut into chunks at line ends, each chunk read, converted
// and written by one thread, from buffers of its own, the writes taking turns in the text's order; the
// calling thread tells the progress.

#include "kernel.h"
#include "output_space.h"

#include "kirlet/recode.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kirlet::detail {

// Files smaller than this are converted on one thread: starting the others would cost more.
inline constexpr std::uint64_t kParallelMinimum = 8 << 20;

struct ParallelInput {
    int fd;
    const std::string& name;
    std::uint64_t begin; // the text is [begin, end) of the file; it may end earlier, at a 0x1A
    std::uint64_t end;
};

// Converts the text by the old editor's line rules into outputFd. Empty when one thread does it best
// where it goes, or when not a single thread could be started; nothing was written then. Throws
// IoError.
std::optional<RecodeStats> ConvertInParallel(const Kernel& kernel, const Translation& translation,
                                             const ParallelInput& input, int outputFd,
                                             const std::string& outputName, OutputKind outputKind,
                                             const RecodeOptions& options);

} // namespace kirlet::detail
