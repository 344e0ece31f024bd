// Test programs that convert text link this in: the code table is built once before any test runs,
// as the program builds it before the first conversion.
#include "kirlet/code_table.h"

#include <gtest/gtest.h>

namespace {

class BuiltCodeTable : public ::testing::Environment {
public:
    void SetUp() override { kirlet::BuildCodeTable(); }
};

[[maybe_unused]] ::testing::Environment* const kBuiltCodeTable =
    ::testing::AddGlobalTestEnvironment(new BuiltCodeTable);

} // namespace
