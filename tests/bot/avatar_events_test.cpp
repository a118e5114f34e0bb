// The avatar events: the roster kept in step with the avatars in view, and the welcome whisper.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot/avatar_events.h"
#include "bot/bot.h"
#include "bot/bot_parts.h"
#include "tests/case_name.h"
#include "tests/support/ui_recorder.h"
#include "world/sdk_double.h"

namespace tally {
namespace {

// Names in roster order, so tests can check where records sit.
std::vector<std::string> Names(const Roster& roster) {
    std::vector<std::string> names;
    for (const Avatar& avatar : roster)
        names.push_back(avatar.Name());
    return names;
}

struct WelcomeCase : NamedCase {
    const char* welcomeText;
    const char* question;
    const char* avatar;
    const char* message;
};

class WelcomeMessageTest : public testing::TestWithParam<WelcomeCase> {};

// Each row gives a template, a question, an avatar name and the exact expected text.
TEST_P(WelcomeMessageTest, ReplacesTheFirstMarkers) {
    const WelcomeCase& c = GetParam();
    EXPECT_EQ(WelcomeMessage(c.welcomeText, c.question, c.avatar), c.message);
}

// Only the first %p and the first %q, in either case, are replaced; "%p %p %q %q" gives "Ann %p Q
// %q". The question is filled in first. In "QuestionHoldsNameMarker" the %p that "Vote %p?" brings
// in is therefore the first one and gets the name, while the template's own %p stays. "%%" is not
// an escape, a lone trailing "%" stays, and an empty question just removes %q.
const WelcomeCase kWelcomeCases[] = {
    {"NoMarkers", "Hello there", "Q?", "Ann", "Hello there"},
    {"EmptyTemplate", "", "Q?", "Ann", ""},
    {"QuestionThenLongerQuestion", "Hi %p! %q", "Which colour is best?", "Ann",
     "Hi Ann! Which colour is best?"},
    {"QuestionBeforeNameLong", "%q -- %p, vote!", "Which colour is best?", "Ann",
     "Which colour is best? -- Ann, vote!"},
    {"QuestionBeforeNameShort", "%q -- %p, vote!", "Q", "Ann", "Q -- Ann, vote!"},
    {"EmptyQuestionRemovesMarker", "Hi %p.%q", "", "Ann", "Hi Ann."},
    {"OnlyFirstOfEach", "%p %p %q %q", "Q", "Ann", "Ann %p Q %q"},
    {"CapitalMarkers", "Welcome %P: %Q", "Q?", "Ann", "Welcome Ann: Q?"},
    {"QuestionHoldsNameMarker", "%q / %p", "Vote %p?", "Ann", "Vote Ann? / %p"},
    {"PercentBeforeMarker", "100%%p", "Q", "Ann", "100%Ann"},
    {"NonAsciiName", "Hi %p", "Q", "Zoë", "Hi Zoë"},
    {"MarkerAtEnd", "Hi %", "Q", "Ann", "Hi %"},
};

// CaseName() names each instance after the row's first field.
INSTANTIATE_TEST_SUITE_P(Table, WelcomeMessageTest, testing::ValuesIn(kWelcomeCases), CaseName());

// The events as the SDK raises them, routed to the handlers by a bot.
class AvatarEventsTest : public testing::Test {
  protected:
    AvatarEventsTest() {
        poll.question = "Which colour?";
        poll.welcomeText = "Welcome, %p! Today's question: %q";
        poll.welcomeEnabled = 1;
    }
    // Queues one avatar event and lets SdkWait(0) hand it to the bot's handlers, as the SDK would.
    void Event(SdkEventKind kind, const std::string& name, int32_t session, int32_t citizen = 0,
               int64_t x = 0) {
        sdk.QueueAvatar(kind, name, session, citizen, x);
        sdk.SdkWait(0);
    }

    UiRecorder ui;
    SdkDouble sdk;
    Bot bot{sdk, ui};
    // References into the bot's own state: tests set poll fields and inspect the roster directly.
    PollState& poll = BotParts::Poll(bot);
    Roster& roster = BotParts::Avatars(bot);
};

TEST_F(AvatarEventsTest, ArrivalIsGreetedAtItsSessionAndAdded) {
    Event(SdkEventKind::AvatarAdded, "Ann", 41, 812);
    EXPECT_EQ(sdk.CallTexts(),
              (std::vector<std::string>{"SdkWait(0)",
                                        "SdkWhisper(41, Welcome, Ann! Today's question: "
                                        "Which colour?)"}));
    EXPECT_EQ(roster.Item("Ann").Citizen(), 812);
}

// Only welcomeEnabled == 1 greets; 0, 2 and -1 still add the avatar under a distinct name each
// time.
TEST_F(AvatarEventsTest, NoGreetingUnlessEnabledIsExactlyOne) {
    for (int16_t enabled : {0, 2, -1}) {
        poll.welcomeEnabled = enabled;
        std::string name = "Ann" + std::to_string(enabled);
        Event(SdkEventKind::AvatarAdded, name, 1);
        EXPECT_TRUE(roster.Contains(name)) << enabled;
    }
    EXPECT_TRUE(sdk.Whispers().empty());
}

// A re-added name goes to the end with its new session (3), and each arrival is whispered to: Ann,
// Bob, Ann again, 3 in all.
TEST_F(AvatarEventsTest, ReturningAvatarIsGreetedAgainAndMovesToTheEnd) {
    Event(SdkEventKind::AvatarAdded, "Ann", 1);
    Event(SdkEventKind::AvatarAdded, "Bob", 2);
    Event(SdkEventKind::AvatarDeleted, "Ann", 1);
    Event(SdkEventKind::AvatarAdded, "Ann", 3);
    EXPECT_EQ(Names(roster), (std::vector<std::string>{"Bob", "Ann"}));
    EXPECT_EQ(sdk.Whispers().size(), 3u);
    EXPECT_EQ(roster.Item("Ann").Session(), 3);
}

// "ANN" matches "Ann" regardless of case. The old record with session 1 is gone, and the new one
// sits last at position 2, so positions count from 1.
TEST_F(AvatarEventsTest, ArrivalUnderAKnownNameReplacesTheStaleRecord) {
    Event(SdkEventKind::AvatarAdded, "Ann", 1, 812);
    Event(SdkEventKind::AvatarAdded, "Bob", 2);
    Event(SdkEventKind::AvatarAdded, "ANN", 9, 812);  // no AvatarDeleted came between
    EXPECT_EQ(sdk.Whispers().size(), 3u);
    EXPECT_EQ(roster.Count(), 2);
    EXPECT_EQ(Names(roster), (std::vector<std::string>{"Bob", "ANN"}));
    EXPECT_EQ(roster.SearchBySession(1), kNoPosition);
    EXPECT_EQ(roster.SearchBySession(9), 2);
}

// "ann" finds Ann at position 1. The record takes every new field, including the name's spelling,
// without moving or adding a whisper.
TEST_F(AvatarEventsTest, ChangeOverwritesTheFieldsAndKeepsKeyAndPosition) {
    Event(SdkEventKind::AvatarAdded, "Ann", 1, 812);
    Event(SdkEventKind::AvatarAdded, "Bob", 2);
    Event(SdkEventKind::AvatarChanged, "ann", 5, 900, 1234);
    EXPECT_EQ(roster.Item(1).Name(), "ann");
    EXPECT_EQ(roster.Item(1).Session(), 5);
    EXPECT_EQ(roster.Item(1).Citizen(), 900);
    EXPECT_EQ(roster.Item(1).X(), 1234);
    EXPECT_EQ(roster.Count(), 2);
    EXPECT_EQ(sdk.Whispers().size(), 2u);  // a change is not an arrival
}

// An unknown avatar's change adds it at position 1 but sends no whisper.
TEST_F(AvatarEventsTest, ChangeOfAnUnknownAvatarAddsItWithoutGreeting) {
    Event(SdkEventKind::AvatarChanged, "Cy", 7, 333);
    EXPECT_EQ(roster.SearchBySession(7), 1);
    EXPECT_EQ(roster.Item("Cy").Citizen(), 333);
    EXPECT_TRUE(sdk.Whispers().empty());
}

// Two events are queued for a single SdkWait, so Bob is added only if the unknown deletion lets
// dispatch continue.
TEST_F(AvatarEventsTest, DeletionOfAnUnknownAvatarIsIgnoredAndThePumpGoesOn) {
    Event(SdkEventKind::AvatarAdded, "Ann", 1);
    sdk.QueueAvatar(SdkEventKind::AvatarDeleted, "Nobody", 8, 0);
    sdk.QueueAvatar(SdkEventKind::AvatarAdded, "Bob", 2, 0);
    EXPECT_NO_THROW(sdk.SdkWait(0));
    EXPECT_EQ(Names(roster), (std::vector<std::string>{"Ann", "Bob"}));
}

}  // namespace
}  // namespace tally
