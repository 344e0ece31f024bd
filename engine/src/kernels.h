#pragma once
// Choosing the instruction-set kernel by name.

#include "translator.h"

#include <string_view>

namespace kirlet::detail {

// Throws std::invalid_argument for a name that is unknown or that this processor lacks.
TranslateKernel KernelByName(std::string_view name);
std::string_view KernelName(TranslateKernel kernel);

} // namespace kirlet::detail
