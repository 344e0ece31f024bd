#include "kirlet/recode.h"

namespace kirlet {

InterruptCleanup::InterruptCleanup() = default;
InterruptCleanup::~InterruptCleanup() = default;
bool InterruptCleanup::Register(const std::string&, int*) { return false; }
void InterruptCleanup::Release(int) {}

} // namespace kirlet
