#pragma once
// Shared set-up of the dialog tests: a voting file in a fresh folder, a bot whose poll points at
// it, the message-box recorder and a counter on the bot's redraw.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "bot/bot.h"
#include "bot/bot_parts.h"
#include "poll/poll_state.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_recorder.h"
#include "world/sdk_double.h"

namespace tally::testing {

using tally::CrLfLines;
using tally::FileSizeLimit;
using tally::ReadIfFile;
using tally::SectionLines;
using tally::WriteRaw;

class DialogFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Poll().resultsFile = file;
        bot.SetRedraw([this] { ++redraws; });
    }

    PollState& Poll() { return BotParts::Poll(bot); }
    // A path inside the test's folder.
    std::string PathOf(const char* name) const { return m_folder.Path(name); }

    UiRecorder ui;
    SdkDouble sdk;
    Bot bot{sdk, ui};

  private:
    ScratchFolder m_folder;

  protected:
    std::string file = m_folder.Path("results.txt");
    int redraws = 0;
};

// A failed write is told in one box: the failure's description, OK, no icon, the program's title.
inline void ExpectOneDescriptionBox(const UiRecorder& ui, const std::string& description) {
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, description);
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::None);
    EXPECT_EQ(ui.boxes[0].title, kProgramTitle);
    EXPECT_EQ(ui.boxes[0].buttons, BoxButtons::Ok);
}

}  // namespace tally::testing
