#pragma once

#include <string>

namespace kirlet::cli {

// What -l prints: a line for each encoding --from takes, its name as --detect prints it and then its
// other names, and "auto" last.
std::string EncodingList();

} // namespace kirlet::cli
