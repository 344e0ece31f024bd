#pragma once
// When not even an exception can be made (the address space runs out before the runtime can
// allocate one), the C++ runtime calls std::terminate, which aborts. The program says instead what
// happened and ends with its failure status.

#include <string_view>

namespace kirlet::cli {

// From now on std::terminate writes "kirlet-recode: <message>" on standard error and ends the process
// with status 2. message must stay valid until the process ends.
void EndQuietlyOnTerminate(std::string_view message);

} // namespace kirlet::cli
