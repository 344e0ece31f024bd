#include "kernels.h"

#include "kirlet/recode.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace kirlet::detail {

namespace {

struct Named {
    std::string_view name;
    TranslateKernel kernel;
};

constexpr Named kKernels[] = {
    {"avx2", TranslateKernel::Avx2},
    {"sse2", TranslateKernel::Sse2},
    {"scalar", TranslateKernel::Scalar},
};

bool Runs(TranslateKernel kernel) {
    return Translator(CodeTableArray{}, kernel).kernel() == kernel;
}

} // namespace

TranslateKernel KernelByName(std::string_view name) {
    for (const Named& k : kKernels) {
        if (k.name == name) {
            if (!Runs(k.kernel)) {
                throw std::invalid_argument("kernel " + std::string(name) + " is not supported by this processor");
            }
            return k.kernel;
        }
    }
    throw std::invalid_argument("unknown kernel " + std::string(name) + " (known: avx2, sse2, scalar)");
}

std::string_view KernelName(TranslateKernel kernel) {
    for (const Named& k : kKernels) {
        if (k.kernel == kernel) {
            return k.name;
        }
    }
    return "scalar";
}

} // namespace kirlet::detail

namespace kirlet {

std::vector<std::string_view> SupportedKernels() {
    std::vector<std::string_view> names;
    for (const detail::Named& k : detail::kKernels) {
        if (detail::Runs(k.kernel)) {
            names.push_back(k.name);
        }
    }
    return names;
}

std::string_view DefaultKernel() {
    static const std::optional<std::string_view> chosen = []() -> std::optional<std::string_view> {
        const char* forced = std::getenv("KIRLET_KERNEL");
        if (forced == nullptr || *forced == '\0') {
            return SupportedKernels().front();
        }
        return detail::KernelName(detail::KernelByName(forced));
    }();
    return *chosen;
}

} // namespace kirlet
