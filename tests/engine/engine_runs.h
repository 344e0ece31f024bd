#pragma once
// Running the engine on a text in each of the ways a caller can: through RecodeFile, and through
// RecodeStream on files and on a pipe that delivers the text in pieces of random sizes; with any kernel.

#include "kirlet/recode.h"
#include "scratch_files.h"
#include "text_generators.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kirlet::test {

struct EngineRun {
    std::string output;
    RecodeStats stats;
    std::uint64_t callbacks = 0;    // times progress ran
    std::uint64_t lastProgress = 0; // what it was told last
};

enum class Callback { None, Counting };

// Each through a Recoder of the kernel named (the default one when empty).
EngineRun RecodeThroughFiles(const ScratchDir& dir, std::string_view input, Callback callback,
                             std::string_view kernel = {});
EngineRun RecodeThroughStream(const ScratchDir& dir, std::string_view input, Callback callback,
                              std::string_view kernel = {});
// The pipe's writer sends pieces of 1 to 9000 bytes; random decides their sizes.
EngineRun RecodeThroughPipe(const ScratchDir& dir, std::string_view input, Callback callback, Random& random,
                            std::string_view kernel = {});

} // namespace kirlet::test
