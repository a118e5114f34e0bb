/*
 * Checks that each Failure value keeps a fixed error number and description. The number is checked
 * through NumberOf, and the description through a RuntimeError built from the value. DescriptionOf
 * is also checked: it gives a RuntimeError's description, with the place added when At was used,
 * and any other exception's own text. The table runs once per row, and CaseName prints each row
 * under its name.
 */
#include "common/failure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/case_name.h"
#include "tests/failure_number.h"

namespace tally {
namespace {

// The operator reads "error N: description": both are fixed, whatever the names in the code.
struct FailureCase {
    // Printed by CaseName as the row's test name, so each row needs its own name of letters and
    // digits.
    const char* name;
    Failure failure;
    int number;
    const char* description;
};

class FailureNumberTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureNumberTest, KeepsItsNumberAndDescription) {
    const FailureCase& c = GetParam();
    EXPECT_EQ(NumberOf(c.failure), c.number);
    const RuntimeError error(c.failure);
    // Number() is compared with the Failure value itself; the integer is checked only through
    // NumberOf above.
    EXPECT_EQ(error.Number(), c.failure);
    EXPECT_EQ(error.Description(), c.description);
    // what() must give the same words as Description(), so code that only reads what() reports the
    // same text.
    EXPECT_STREQ(error.what(), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureNumberTest,
    testing::Values(
        FailureCase{"InvalidArgument", Failure::InvalidArgument, 5,
                    "Invalid procedure call or argument"},
        FailureCase{"Overflow", Failure::Overflow, 6, "Overflow"},
        FailureCase{"SubscriptOutOfRange", Failure::SubscriptOutOfRange, 9,
                    "Subscript out of range"},
        FailureCase{"TypeMismatch", Failure::TypeMismatch, 13, "Type mismatch"},
        FailureCase{"FileNotFound", Failure::FileNotFound, 53, "File not found"},
        FailureCase{"DiskFull", Failure::DiskFull, 61, "Disk full"},
        FailureCase{"PathFileAccess", Failure::PathFileAccess, 75, "Path/file access error"},
        FailureCase{"InvalidPath", Failure::InvalidPath, 76, "Invalid path"},
        FailureCase{"ControlArrayMissing", Failure::ControlArrayMissing, 340,
                    "Control array element does not exist"},
        FailureCase{"ObjectAlreadyLoaded", Failure::ObjectAlreadyLoaded, 360,
                    "Object already loaded"},
        FailureCase{"CannotUnloadTemplate", Failure::CannotUnloadTemplate, 362,
                    "Can't unload controls created at design time"},
        FailureCase{"DuplicateKey", Failure::DuplicateKey, 457,
                    "This key is already associated with an element of this collection"}),
    CaseName());

TEST(DescriptionOfTest, IsTheDescriptionOfAFailureAndTheTextOfAnyOtherError) {
    // At appends the file and line to the description shown, while the Failure number stays
    // SubscriptOutOfRange.
    const RuntimeError placed = RuntimeError::SubscriptOutOfRange().At("results.txt", 7);
    EXPECT_EQ(placed.Number(), Failure::SubscriptOutOfRange);
    EXPECT_EQ(DescriptionOf(placed), "Subscript out of range (results.txt, line 7)");
    // A std::runtime_error carries no Failure, so DescriptionOf falls back to its what() text
    // unchanged.
    EXPECT_EQ(DescriptionOf(std::runtime_error("disk on fire")), "disk on fire");
}

}  // namespace
}  // namespace tally
