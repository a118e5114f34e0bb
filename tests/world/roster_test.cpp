// AWAvatar, AWAvatars and the avatar event handlers with the welcome whisper.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/failure.h"
#include "tests/case_name.h"
#include "tests/failure_number.h"
#include "world/avatar_events.h"
#include "world/awavatars.h"
#include "world/sdk_double.h"

namespace tally {
namespace {

// Sets the properties of an avatar event on the double, as the SDK would during the event.
void Present(SdkDouble& sdk, const std::string& name, int32_t session, int32_t citizen) {
    sdk.QueueAvatar(SdkEventKind::AvatarAdded, name, session, citizen);
    sdk.SdkWait(0);  // no receiver: just makes the queued properties current
}

std::vector<std::string> Names(const AWAvatars& roster) {
    std::vector<std::string> names;
    for (const AWAvatar& avatar : roster)
        names.push_back(avatar.avName());
    return names;
}

class RosterTest : public testing::Test {
  protected:
    AWAvatar& Add(const std::string& name, int32_t session, int32_t citizen = 0) {
        Present(sdk, name, session, citizen);
        return roster.Add(sdk);
    }
    SdkDouble sdk;
    AWAvatars roster;
};

TEST_F(RosterTest, GetDataReadsTheAttributesInOrderAndNameLast) {
    Present(sdk, "Ann", 7, 812);
    sdk.ClearAttributeReads();
    AWAvatar avatar;
    avatar.GetData(sdk);
    const std::vector<std::string> expected = {
        "AwAvatarX",         "AwAvatarY",       "AwAvatarZ",    "AwAvatarYaw",
        "AwAvatarVersion",   "AwAvatarCitizen", "AwAvatarType", "AwAvatarGesture",
        "AwAvatarPrivilege", "AwAvatarSession", "AwAvatarName"};
    EXPECT_EQ(sdk.AttributeReads(), expected);
    EXPECT_EQ(avatar.avName(), "Ann");
    EXPECT_EQ(avatar.Session(), 7);
    EXPECT_EQ(avatar.Citizen(), 812);
}

TEST_F(RosterTest, ItemFindsKeysWithoutRegardToCaseAndDigitNamesAsKeys) {
    Add("Ann", 1, 100);
    Add("2", 2, 200);  // a name made of digits
    Add("Zoë", 3, 300);
    EXPECT_EQ(roster.Item("aNN").Citizen(), 100);
    EXPECT_EQ(roster.Item("2").Citizen(), 200);  // the key, not position 2
    EXPECT_EQ(roster.Item(2).Citizen(), 200);
    EXPECT_EQ(roster.Item("ZOË").Citizen(), 300);
    EXPECT_EQ(roster.Item(1).avName(), "Ann");
}

TEST_F(RosterTest, LookupsOfMissingRecordsFail) {
    Add("Ann", 1);
    EXPECT_EQ(FailureNumber([&] { roster.Item("Bob"); }), kErrInvalidArgument);
    EXPECT_EQ(FailureNumber([&] { roster.Item(0); }), kErrSubscriptOutOfRange);
    EXPECT_EQ(FailureNumber([&] { roster.Item(2); }), kErrSubscriptOutOfRange);
    EXPECT_EQ(FailureNumber([&] { roster.Remove("Bob"); }), kErrInvalidArgument);
    EXPECT_EQ(roster.Count(), 1);
}

TEST_F(RosterTest, AddingAKeyTwiceFailsAndKeepsTheEarlierRecord) {
    Add("Ann", 1, 100);
    EXPECT_EQ(FailureNumber([&] { Add("ANN", 2, 200); }), kErrDuplicateKey);
    EXPECT_EQ(roster.Count(), 1);
    EXPECT_EQ(roster.Item("ann").Session(), 1);
}

TEST_F(RosterTest, RemoveMovesLaterRecordsDown) {
    Add("Ann", 1);
    Add("Bob", 2);
    Add("Cy", 3);
    roster.Remove("bob");
    EXPECT_EQ(Names(roster), (std::vector<std::string>{"Ann", "Cy"}));
    EXPECT_EQ(roster.Item(2).avName(), "Cy");
    EXPECT_EQ(roster.SearchBySession(3), 2);
}

TEST_F(RosterTest, SearchBySessionGivesTheFirstPositionOrMinusOne) {
    EXPECT_EQ(roster.SearchBySession(5), kNoPosition);
    Add("Ann", 9);
    Add("Bob", 5);
    Add("Cy", 5);
    EXPECT_EQ(roster.SearchBySession(5), 2);
    EXPECT_EQ(roster.SearchBySession(6), kNoPosition);
}

// Values that do not fit their fields are stored as the nearest value that fits.
struct WidthCase {
    const char* name;
    std::string_view attribute;
    int64_t value;
    int64_t (*read)(const AWAvatar&);
    int64_t stored;
};

void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.name;
}

class FieldWidthTest : public testing::TestWithParam<WidthCase> {};

TEST_P(FieldWidthTest, StoresTheNearestValueThatFits) {
    const WidthCase& c = GetParam();
    SdkDouble sdk;
    sdk.Current().numbers[std::string(c.attribute)] = c.value;
    AWAvatar avatar;
    avatar.GetData(sdk);
    EXPECT_EQ(c.read(avatar), c.stored);
}

int64_t ReadType(const AWAvatar& a) {
    return a.avType();
}
int64_t ReadGesture(const AWAvatar& a) {
    return a.Gesture();
}
int64_t ReadYaw(const AWAvatar& a) {
    return a.Yaw();
}
int64_t ReadVersion(const AWAvatar& a) {
    return a.Version();
}
int64_t ReadX(const AWAvatar& a) {
    return a.X();
}
int64_t ReadCitizen(const AWAvatar& a) {
    return a.Citizen();
}

const WidthCase kWidthCases[] = {
    {"TypeInRange", kAttrType, 200, ReadType, 200},
    {"TypeAbove255", kAttrType, 300, ReadType, 255},
    {"TypeNegative", kAttrType, -1, ReadType, 0},
    {"GestureAbove255", kAttrGesture, 256, ReadGesture, 255},
    {"YawAbove16Bits", kAttrYaw, 40000, ReadYaw, 32767},
    {"YawBelow16Bits", kAttrYaw, -40000, ReadYaw, -32768},
    {"YawInRange", kAttrYaw, -1800, ReadYaw, -1800},
    {"VersionAbove16Bits", kAttrVersion, 70000, ReadVersion, 32767},
    {"XAbove32Bits", kAttrX, int64_t{1} << 40, ReadX, INT32_MAX},
    {"CitizenBelow32Bits", kAttrCitizen, -(int64_t{1} << 40), ReadCitizen, INT32_MIN},
};

INSTANTIATE_TEST_SUITE_P(Table, FieldWidthTest, testing::ValuesIn(kWidthCases), CaseName());

struct WelcomeCase {
    const char* name;
    const char* welcomeText;
    const char* question;
    const char* avatar;
    const char* message;
};

void PrintTo(const WelcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class WelcomeMessageTest : public testing::TestWithParam<WelcomeCase> {};

TEST_P(WelcomeMessageTest, ReplacesTheFirstMarkers) {
    const WelcomeCase& c = GetParam();
    EXPECT_EQ(WelcomeMessage(c.welcomeText, c.question, c.avatar), c.message);
}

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

INSTANTIATE_TEST_SUITE_P(Table, WelcomeMessageTest, testing::ValuesIn(kWelcomeCases), CaseName());

// The events as the SDK raises them, routed to the handlers with a poll and roster of the test.
class AvatarEventsTest : public testing::Test, public SdkEvents {
  protected:
    AvatarEventsTest() {
        sdk.SetEvents(this);
        poll.Question = "Which colour?";
        poll.WelcomeText = "Welcome, %p! Today's question: %q";
        poll.WelcomeEnabled = 1;
    }
    void AvatarAdded() override { tally::AvatarAdded(sdk, poll, roster); }
    void AvatarChanged() override { tally::AvatarChanged(sdk, roster); }
    void AvatarDeleted() override { tally::AvatarDeleted(sdk, roster); }
    void ChatReceived() override {}
    void WorldDisconnected() override {}

    void Event(SdkEventKind kind, const std::string& name, int32_t session, int32_t citizen = 0,
               int64_t x = 0) {
        sdk.QueueAvatar(kind, name, session, citizen, x);
        sdk.SdkWait(0);
    }

    SdkDouble sdk;
    PollState poll;
    AWAvatars roster;
};

TEST_F(AvatarEventsTest, ArrivalIsGreetedAtItsSessionAndAdded) {
    Event(SdkEventKind::AvatarAdded, "Ann", 41, 812);
    EXPECT_EQ(sdk.CallTexts(),
              (std::vector<std::string>{"SdkWait(0)",
                                        "SdkWhisper(41, Welcome, Ann! Today's question: "
                                        "Which colour?)"}));
    EXPECT_EQ(roster.Item("Ann").Citizen(), 812);
}

TEST_F(AvatarEventsTest, NoGreetingUnlessEnabledIsExactlyOne) {
    for (int16_t enabled : {0, 2, -1}) {
        poll.WelcomeEnabled = enabled;
        std::string name = "Ann" + std::to_string(enabled);
        Event(SdkEventKind::AvatarAdded, name, 1);
        EXPECT_TRUE(roster.Contains(name)) << enabled;
    }
    EXPECT_TRUE(sdk.Whispers().empty());
}

TEST_F(AvatarEventsTest, ReturningAvatarIsGreetedAgainAndMovesToTheEnd) {
    Event(SdkEventKind::AvatarAdded, "Ann", 1);
    Event(SdkEventKind::AvatarAdded, "Bob", 2);
    Event(SdkEventKind::AvatarDeleted, "Ann", 1);
    Event(SdkEventKind::AvatarAdded, "Ann", 3);
    EXPECT_EQ(Names(roster), (std::vector<std::string>{"Bob", "Ann"}));
    EXPECT_EQ(sdk.Whispers().size(), 3u);
    EXPECT_EQ(roster.Item("Ann").Session(), 3);
}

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

TEST_F(AvatarEventsTest, ChangeOverwritesTheFieldsAndKeepsKeyAndPosition) {
    Event(SdkEventKind::AvatarAdded, "Ann", 1, 812);
    Event(SdkEventKind::AvatarAdded, "Bob", 2);
    Event(SdkEventKind::AvatarChanged, "ann", 5, 900, 1234);
    EXPECT_EQ(roster.Item(1).avName(), "ann");
    EXPECT_EQ(roster.Item(1).Session(), 5);
    EXPECT_EQ(roster.Item(1).Citizen(), 900);
    EXPECT_EQ(roster.Item(1).X(), 1234);
    EXPECT_EQ(roster.Count(), 2);
    EXPECT_EQ(sdk.Whispers().size(), 2u);  // a change is not an arrival
}

TEST_F(AvatarEventsTest, ChangeOfAnUnknownAvatarAddsItWithoutGreeting) {
    Event(SdkEventKind::AvatarChanged, "Cy", 7, 333);
    EXPECT_EQ(roster.SearchBySession(7), 1);
    EXPECT_EQ(roster.Item("Cy").Citizen(), 333);
    EXPECT_TRUE(sdk.Whispers().empty());
}

TEST_F(AvatarEventsTest, DeletionOfAnUnknownAvatarIsIgnoredAndThePumpGoesOn) {
    Event(SdkEventKind::AvatarAdded, "Ann", 1);
    sdk.QueueAvatar(SdkEventKind::AvatarDeleted, "Nobody", 8, 0);
    sdk.QueueAvatar(SdkEventKind::AvatarAdded, "Bob", 2, 0);
    EXPECT_NO_THROW(sdk.SdkWait(0));
    EXPECT_EQ(Names(roster), (std::vector<std::string>{"Ann", "Bob"}));
}

}  // namespace
}  // namespace tally
