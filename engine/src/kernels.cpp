#include "kernel.h"

#include "kirlet/recode.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace kirlet::detail {

namespace {

#if KIRLET_HAVE_AVX512_KERNEL
// The AVX-512 kernel has not yet run on a processor that has it (nor under an emulator: none at hand
// ran Linux with AVX-512 enabled), so it comes after AVX2 until its tests have passed there. Asked for
// with KIRLET_KERNEL=avx512 it is used, and the tests run for it wherever the processor has it.
constexpr std::array<const Kernel*, 4> kBuiltIn = {&kAvx2Kernel, &kAvx512Kernel, &kSse2Kernel,
                                                   &kScalarKernel};
#elif KIRLET_HAVE_X86_KERNELS
constexpr std::array<const Kernel*, 3> kBuiltIn = {&kAvx2Kernel, &kSse2Kernel, &kScalarKernel};
#else
constexpr std::array<const Kernel*, 1> kBuiltIn = {&kScalarKernel};
#endif

} // namespace

std::span<const Kernel* const> AllKernels() {
    return kBuiltIn;
}

const Kernel* FindKernel(std::string_view name) {
    for (const Kernel* kernel : kBuiltIn) {
        if (kernel->name == name) {
            return kernel;
        }
    }
    return nullptr;
}

// The kernel of that name, if this processor runs it. Throws std::invalid_argument saying why not.
const Kernel& UsableKernel(std::string_view name) {
    const Kernel* kernel = FindKernel(name);
    if (kernel == nullptr) {
        std::string known;
        for (const Kernel* k : kBuiltIn) {
            known += (known.empty() ? "" : ", ") + std::string(k->name);
        }
        throw std::invalid_argument("unknown kernel \"" + std::string(name) + "\" (known: " + known + ")");
    }
    if (!kernel->supported()) {
        throw std::invalid_argument("kernel \"" + std::string(name) +
                                    "\" is not supported by this processor");
    }
    return *kernel;
}

} // namespace kirlet::detail

namespace kirlet {

std::vector<std::string_view> SupportedKernels() {
    std::vector<std::string_view> names;
    for (const detail::Kernel* kernel : detail::AllKernels()) {
        if (kernel->supported()) {
            names.push_back(kernel->name);
        }
    }
    return names;
}

std::string_view DefaultKernel() {
    // Chosen once: the processor does not change, nor does the environment the program started with.
    static const std::string_view chosen = [] {
        const char* forced = std::getenv("KIRLET_KERNEL");
        if (forced == nullptr || *forced == '\0') {
            return SupportedKernels().front();
        }
        return detail::UsableKernel(forced).name;
    }();
    return chosen;
}

} // namespace kirlet
