// The program as a newcomer meets it: started alone, with no settings at all.

#include <gtest/gtest.h>

#include "program_run.h"

namespace tally::e2e {
namespace {

constexpr const char* kLoginTitle = "Login";

TEST(StartingAlone, ReachesTheLoginWindow) {
    ProgramRun program;  // no config.ini: no update site is known
    ASSERT_TRUE(program.Start());
    EXPECT_FALSE(program.WaitForWindow(kLoginTitle).empty()) << "the splash did not hand over";
    EXPECT_TRUE(program.Running());
}

}  // namespace
}  // namespace tally::e2e
