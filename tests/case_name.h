#pragma once
// Table-driven tests: a row of a table derives from NamedCase, whose name is both the test's
// name (CaseName, for INSTANTIATE_TEST_SUITE_P) and what GoogleTest prints for the row in a
// failure message (PrintTo below), instead of the row's raw bytes.

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

namespace tally {

struct NamedCase {
    const char* name;
};

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

// Found by argument-dependent lookup through the NamedCase base, wherever the row is declared.
// Being constrained, it is preferred to GoogleTest's own catch-all PrintTo, which would print
// the row's bytes; a row type with a PrintTo of its own keeps that one.
template <class Case>
requires std::derived_from<Case, NamedCase>
void PrintTo(const Case& row, std::ostream* out) {
    *out << row.name;
}

}  // namespace tally
