/*
 * Cuts the spaces off a string's end in place, leaving tabs.
 */
#include "line_rules.h"
#include "kirlet/recode.h"

namespace kirlet {

void TrimTrailingSpaces(std::string& text) {
    text.resize(detail::TrimmedLength(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace kirlet
