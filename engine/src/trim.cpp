/*
 * Cuts trailing spaces in place; tabs and line ends stay.
 */
#include "kirlet/recode.h"

namespace kirlet {

void TrimTrailingSpaces(std::string& text) {
    const auto last = text.find_last_not_of(' ');
    // npos means empty or all spaces.
    text.resize(last == std::string::npos ? 0 : last + 1);
}

} // namespace kirlet
