#pragma once
// For table-driven tests: each case's test name is the case's own `name` field.

#include <gtest/gtest.h>

#include <string>

namespace tally {

struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

}  // namespace tally
