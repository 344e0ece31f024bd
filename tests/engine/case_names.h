#pragma once
// Names parameterised test cases after the `name` member of their parameter.

#include <gtest/gtest.h>

#include <string>

namespace kirlet::test {

struct ByCaseName {
    template <typename Case> std::string operator()(const ::testing::TestParamInfo<Case>& c) const {
        return c.param.name;
    }
};

} // namespace kirlet::test
