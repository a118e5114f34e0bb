// The bot's own event handling on top of the adapter: the roster follows the world, whispered
// commands are answered in the world, and a lost world ends the program with its box.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <string>

#include "common/ui_recorder.h"
#include "event_log.h"
#include "poll/poll_state.h"
#include "bot/whisper_commands.h"
#include "sim_processes.h"
#include "simworld/sim_sdk.h"
#include "world/roster.h"
#include "bot/bot.h"
#include "bot/bot_session.h"

namespace tally::simtest {
namespace {

class BotInWorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world.Started());
        Avatars().Clear();
        ResetPoll(Poll());
        sdk.SetUniverseAddress("127.0.0.1:" + std::to_string(world.Port()));
        ASSERT_TRUE(LoginBot(sdk, "2004", "owner-pw", "Pollster", "Plaza", "0"));
        AttachBot(sdk);
    }
    void TearDown() override {
        sdk.SetEvents(nullptr);
        Avatars().Clear();
    }
    // Runs the pump's ticks until done() holds; false when it still does not in time.
    bool TickUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(kWaitMs);
        while (true) {
            PumpTick(sdk);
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
};

TEST_F(BotInWorldTest, TheRosterFollowsArrivalsMovesAndDepartures) {
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    VisitProcess guest(world.Port(), TouristArgs("Plaza", "Guest"));
    ASSERT_TRUE(TickUntil([] { return Avatars().Count() == 2; }));
    EXPECT_EQ(Avatars().Item("MARLA").Citizen(), 2001);
    EXPECT_EQ(Avatars().Item("\"guest\"").Citizen(), 0);

    marla.Send("move 1500 0 -2500 450");
    ASSERT_TRUE(TickUntil([] { return Avatars().Item("Marla").X() == 1500; }));
    EXPECT_EQ(Avatars().Item("Marla").Z(), -2500);
    EXPECT_EQ(Avatars().Item("Marla").Yaw(), 450);

    const int32_t guestSession = Avatars().Item("\"Guest\"").Session();
    marla.Send("quit");
    ASSERT_TRUE(TickUntil([] { return !Avatars().Contains("Marla"); }));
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

TEST_F(BotInWorldTest, ALostWorldShowsItsBoxAndEndsTheProgram) {
    world.Kill();
    bool ended = false;
    try {
        TickUntil([] { return false; });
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
