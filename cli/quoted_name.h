#pragma once

#include <string>
#include <string_view>

namespace kirlet::cli {

// A file name as messages show it. A name of printable UTF-8 is shown as it is; one with control
// bytes, bytes that are no UTF-8, or characters that reorder or break lines is shown quoted for the
// shell as GNU ls and cp quote it ('a'$'\n''b'), so that no name can fake a line of the report.
std::string QuotedName(std::string_view name);

} // namespace kirlet::cli
