#pragma once
// Drives a kernel's line conversion over a text cut into pieces, as the engine does, but with a small
// output buffer that is flushed often, so that the kept trailing spaces cross many flushes.

#include "kernel.h"

#include <string>
#include <string_view>
#include <vector>

namespace kirlet::test {

struct KernelRun {
    std::string output;
    std::uint64_t lines = 0;
    std::uint64_t cutLines = 0;
    std::uint64_t firstCutLine = 0;
    std::vector<detail::CutLine> cuts;
};

// Each piece sits in a buffer of its own followed by bytes that must not be taken for text.
KernelRun RunKernel(const detail::Kernel& kernel, const detail::Translation& translation,
                    std::string_view text, const std::vector<std::size_t>& cuts, bool utf8, bool lf);

// The supported kernels, for parameterised tests.
std::vector<const detail::Kernel*> SupportedKernelList();

} // namespace kirlet::test
