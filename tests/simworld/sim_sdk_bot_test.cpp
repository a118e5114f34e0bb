// The bot's own event handling on top of the adapter: the roster follows the world, whispered
// commands are answered in the world, and a lost world ends the program with its box.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <string>

#include "bot/bot.h"
#include "bot/bot_parts.h"
#include "bot/whisper_commands.h"
#include "sim_processes.h"
#include "simsdk/sim_sdk.h"
#include "tests/simworld/event_log.h"
#include "tests/support/ui_recorder.h"

namespace tally::simtest {
namespace {

class BotInWorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world.Started());
        sdk.SetUniverseAddress("127.0.0.1:" + std::to_string(world.Port()));
        ASSERT_TRUE(bot.Login("2004", "owner-pw", "Pollster", "Plaza", "0"));
    }
    Roster& Avatars() { return BotParts::Avatars(bot); }
    // Runs the pump's ticks until done() holds; false when it still does not in time.
    bool TickUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(kWaitMs);
        while (true) {
            bot.PumpTurn();
            if (done())
                return true;
            if (deadline.hasExpired())
                return false;
            sdk.WaitForWorld(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100)));
        }
    }

    UiRecorder ui;
    WorldProcess world;
    SimSdk sdk;
    Bot bot{sdk, ui};
};

TEST_F(BotInWorldTest, TheRosterFollowsArrivalsMovesAndDepartures) {
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    VisitProcess guest(world.Port(), TouristArgs("Plaza", "Guest"));
    ASSERT_TRUE(TickUntil([this] { return Avatars().Count() == 2; }));
    EXPECT_EQ(Avatars().Item("MARLA").Citizen(), 2001);
    EXPECT_EQ(Avatars().Item("\"guest\"").Citizen(), 0);

    marla.Send("move 1500 0 -2500 450");
    ASSERT_TRUE(TickUntil([this] { return Avatars().Item("Marla").X() == 1500; }));
    EXPECT_EQ(Avatars().Item("Marla").Z(), -2500);
    EXPECT_EQ(Avatars().Item("Marla").Yaw(), 450);

    const int32_t guestSession = Avatars().Item("\"Guest\"").Session();
    marla.Send("quit");
    ASSERT_TRUE(TickUntil([this] { return !Avatars().Contains("Marla"); }));
    EXPECT_EQ(Avatars().Count(), 1);
    EXPECT_EQ(Avatars().SearchBySession(guestSession), 1);
}

TEST_F(BotInWorldTest, AWhisperedCommandIsAnsweredToTheSpeaker) {
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("avatar added Pollster ", true));
    marla.Send("whisper Pollster choices");
    ASSERT_TRUE(TickUntil([&] { return marla.SawLine("whisper from Pollster: ", true); }));
    EXPECT_TRUE(marla.HasLine("whisper from Pollster: " + std::string(kNotSetUp)));
}

TEST_F(BotInWorldTest, AWhisperTooLongToPassOnLeavesTheBotInAndAnswering) {
    // A tourist's whisper that fits its own line but not the chat line that names the tourist
    // once cost the bot its connection and ended the program.
    VisitProcess kicker(world.Port(), TouristArgs("Plaza", "Kicker"));
    ASSERT_TRUE(kicker.WaitForLine("avatar added Pollster ", true));
    kicker.Send("whisper Pollster " + std::string(16370, 'x'));
    EXPECT_TRUE(kicker.WaitForLine("refused 426 Message too long"));

    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("avatar added Pollster ", true));
    marla.Send("whisper Pollster choices");
    ASSERT_TRUE(TickUntil([&] { return marla.SawLine("whisper from Pollster: ", true); }));
    EXPECT_TRUE(marla.HasLine("whisper from Pollster: " + std::string(kNotSetUp)));
    EXPECT_TRUE(sdk.Connected());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(BotInWorldTest, ALostWorldShowsItsBoxAndEndsTheProgram) {
    world.Kill();
    bool ended = false;
    try {
        TickUntil([this] { return false; });
    } catch (const ProgramEnded&) {
        ended = true;
    }
    ASSERT_TRUE(ended);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "Pollster disconnected from world Plaza for the following reason:\rConnection lost");
}

}  // namespace
}  // namespace tally::simtest
