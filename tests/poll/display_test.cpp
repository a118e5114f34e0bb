/*
 * Checks that the redraw hook set by SetRefreshDisplay may call RefreshDisplay again and replace
 * itself while running, and that a null hook makes RefreshDisplay do nothing.
 */
#include "poll/display.h"

#include <gtest/gtest.h>

#include <vector>

namespace tally {
namespace {

class DisplayTest : public testing::Test {
  protected:
    void TearDown() override { SetRefreshDisplay(nullptr); }
};

TEST_F(DisplayTest, RedrawMayRunNestedAndReplaceItselfWhileRunning) {
    std::vector<int> calls;
    int depth = 0;
    SetRefreshDisplay([&] {
        calls.push_back(++depth);
        if (depth == 1)
            RefreshDisplay();  // the scroll bar's change notification
        if (depth == 1)
            SetRefreshDisplay([&] { calls.push_back(100); });
        --depth;
    });
    RefreshDisplay();
    // The nested call ran the first hook again at depth 2, because the replacement is set only
    // after that call returns.
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    RefreshDisplay();
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 100}));
    SetRefreshDisplay(nullptr);
    RefreshDisplay();
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 100}));
}

}  // namespace
}  // namespace tally
