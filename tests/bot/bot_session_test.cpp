// The bot session: login, event pump, world disconnect and shutdown.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bot/bot.h"
#include "bot/bot_parts.h"
#include "bot/bot_session.h"
#include "common/failure.h"
#include "tests/case_name.h"
#include "tests/failure_number.h"
#include "tests/support/ui_recorder.h"
#include "world/sdk_double.h"

namespace tally {
namespace {

// Fixture for each session test: a Bot over the SDK double and the UI recorder. The members are
// declared in that order, so ui and sdk are constructed before bot, and state is bound only after
// bot exists. state refers to the bot's own session data, so tests can set it before a login and
// read it afterwards.
class BotSessionTest : public testing::Test {
  protected:
    // The start position is set before any login. LoginCallsTheSdkInOrder expects these four
    // numbers in SdkLoginEnter, in the order X, Y, Z, yaw, right after the world name.
    BotSessionTest() {
        state.startX = 2000;
        state.startY = 3000;
        state.startZ = 1000;
        state.startYaw = 900;
    }
    // Citizen number and avatar type go in as text, and the bot converts them itself (see
    // kConversions). The password, bot name and world are fixed, so every expected call text and
    // box text below uses "PollBot" and "Alpha".
    bool Login(std::string_view citizen = "812", std::string_view type = "7") {
        return bot.Login(citizen, "secret", "PollBot", "Alpha", type);
    }
    // Only the reason is filled in. Every other field of the event keeps its default.
    static SdkEventData Disconnect(int32_t reason) {
        SdkEventData data;
        data.disconnectReason = reason;
        return data;
    }

    UiRecorder ui;
    SdkDouble sdk;
    Bot bot{sdk, ui};
    SessionState& state = BotParts::Session(bot);
};

// The sixth SdkLoginEnter argument is never passed to Login, so the bot supplies it. SdkPostLogin
// follows only a login that succeeded. A success shows no box.
TEST_F(BotSessionTest, LoginCallsTheSdkInOrder) {
    EXPECT_TRUE(Login());
    EXPECT_EQ(sdk.CallTexts(),
              (std::vector<std::string>{
                  "SdkInit(20)",
                  "SdkLoginEnter(812, secret, PollBot, Odric's Tallyhand, Alpha, 2000, 3000, "
                  "1000, 900, 7)",
                  "SdkPostLogin()"}));
    EXPECT_EQ(state.botName, "PollBot");
    EXPECT_EQ(state.worldName, "Alpha");
    EXPECT_TRUE(ui.boxes.empty());
}

struct RefusalCase : NamedCase {
    // The code the double's login returns.
    int32_t reason;
    // Expected text after the "\r" in the box, and the value kept as state.lastReason.
    const char* secondLine;
};

class LoginRefusalTest : public BotSessionTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(LoginRefusalTest, ShowsTheBoxAndStaysOutOfTheWorld) {
    sdk.SetLoginReason(GetParam().reason);
    EXPECT_FALSE(Login());
    ASSERT_EQ(ui.boxes.size(), 1u);
    const MessageBoxRequest& box = ui.boxes[0];
    EXPECT_EQ(box.text, std::string("The following error occurred while attempting to log in "
                                    "PollBot:\r") +
                            GetParam().secondLine);
    EXPECT_EQ(box.icon, BoxIcon::Critical);
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.buttons, BoxButtons::Ok);
    // rfind with position 0 is a prefix test: the last call is the refused SdkLoginEnter, so
    // nothing ran after it.
    EXPECT_EQ(sdk.CallTexts().back().rfind("SdkLoginEnter(", 0), 0u);  // no SdkPostLogin
    EXPECT_EQ(state.lastReason, GetParam().secondLine);
    // A refused login leaves the program running, so the operator can try again.
    EXPECT_FALSE(ui.ended);
}

// Of these codes, only 13 has its own text; zero means success. Codes that are unlisted, negative
// or wider than 16 bits all read "Undefined error".
const RefusalCase kRefusals[] = {
    {"InvalidPassword", 13, "Invalid password"},
    {"CodeNotInTable", 2, "Undefined error"},
    {"NegativeCode", -13, "Undefined error"},
    // Beyond 16 bits: neither taken for code 13 nor, for 65536, for success.
    {"WideCodeEndingLike13", 65536 + 13, "Undefined error"},
    {"WideCodeEndingLikeSuccess", 65536, "Undefined error"},
};

INSTANTIATE_TEST_SUITE_P(Table, LoginRefusalTest, testing::ValuesIn(kRefusals), CaseName());

// A refusal does not leave the SDK initialised for reuse: the second Login calls SdkInit again
// before its own SdkLoginEnter.
TEST_F(BotSessionTest, SecondStartInitialisesTheSdkAgain) {
    sdk.SetLoginReason(13);
    EXPECT_FALSE(Login());
    sdk.SetLoginReason(0);
    EXPECT_TRUE(Login());
    // Only names are compared, so the arguments of the repeated calls do not matter here.
    std::vector<std::string> names;
    for (const SdkCall& call : sdk.Calls())
        names.push_back(call.name);
    EXPECT_EQ(names, (std::vector<std::string>{"SdkInit", "SdkLoginEnter", "SdkInit",
                                               "SdkLoginEnter", "SdkPostLogin"}));
}

// How the citizen number and avatar type texts are converted.
struct ConversionCase : NamedCase {
    const char* citizen;
    const char* type;
    std::optional<Failure> failure;  // none: the login is attempted
    const char* citizenSent;         // as SdkLoginEnter received them
    const char* typeSent;
};

class LoginConversionTest : public BotSessionTest,
                            public testing::WithParamInterface<ConversionCase> {};

// A conversion failure surfaces as a RuntimeError thrown from Login, and its Number() is the
// failure. When nothing is thrown, failure stays empty and Login's result is ignored.
TEST_P(LoginConversionTest, ConvertsOrFailsAfterInit) {
    const ConversionCase& c = GetParam();
    std::optional<Failure> failure;
    try {
        Login(c.citizen, c.type);
    } catch (const RuntimeError& error) {
        failure = error.Number();
    }
    EXPECT_EQ(failure, c.failure);
    // SdkInit, BotName and WorldName take effect whether or not the conversion succeeds.
    ASSERT_FALSE(sdk.Calls().empty());
    EXPECT_EQ(sdk.Calls()[0].Text(), "SdkInit(20)");
    EXPECT_EQ(state.botName, "PollBot");
    EXPECT_EQ(state.worldName, "Alpha");
    if (c.failure) {
        // SdkInit alone: the conversion fails after init but before any SdkLoginEnter.
        EXPECT_EQ(sdk.Calls().size(), 1u);  // no login attempted
        return;
    }
    ASSERT_GE(sdk.Calls().size(), 2u);
    const SdkCall& login = sdk.Calls()[1];
    // Argument 0 is the citizen and argument 9 the avatar type, matching the order checked in
    // LoginCallsTheSdkInOrder.
    EXPECT_EQ(login.args.at(0), c.citizenSent);
    EXPECT_EQ(login.args.at(9), c.typeSent);
}

// Blanks around a number are trimmed. Halves round to even, so 12.5 gives 12 and 13.5 gives 14.
// The type is not limited to a byte, so 300 passes. Empty or non-numeric text is a TypeMismatch.
// Anything outside signed 32 bits in either direction (3000000000 is above 2147483647) is an
// Overflow.
const ConversionCase kConversions[] = {
    {"Plain", "812", "7", std::nullopt, "812", "7"},
    {"BlanksAround", "  812 ", " 7 ", std::nullopt, "812", "7"},
    {"HalfDownToEven", "12.5", "0", std::nullopt, "12", "0"},
    {"HalfUpToEven", "13.5", "0", std::nullopt, "14", "0"},
    {"TypeNotLimitedTo255", "812", "300", std::nullopt, "812", "300"},
    {"EmptyCitizen", "", "7", Failure::TypeMismatch, "", ""},
    {"LettersInCitizen", "abc", "7", Failure::TypeMismatch, "", ""},
    {"NotFoundInCitizen", "[NOT FOUND]", "7", Failure::TypeMismatch, "", ""},
    {"EmptyType", "812", "", Failure::TypeMismatch, "", ""},
    {"CitizenBeyond32Bits", "3000000000", "7", Failure::Overflow, "", ""},
    {"TypeBeyond32Bits", "812", "-3000000000", Failure::Overflow, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, LoginConversionTest, testing::ValuesIn(kConversions), CaseName());

// ClearCalls drops the login calls. Each turn is then exactly one SdkWait with a zero timeout, and
// nothing else.
TEST_F(BotSessionTest, PumpTurnWaitsWithZero) {
    ASSERT_TRUE(Login());
    sdk.ClearCalls();
    bot.PumpTurn();
    bot.PumpTurn();
    EXPECT_EQ(sdk.CallTexts(), (std::vector<std::string>{"SdkWait(0)", "SdkWait(0)"}));
}

// onWait runs inside SdkWait. Its first run calls PumpTurn again, and that reentrant call must
// return at once without reaching SdkWait, so only one wait is recorded. The nested counter allows
// just that one attempt.
TEST_F(BotSessionTest, PumpTurnNeverRunsInsideAnotherTick) {
    ASSERT_TRUE(Login());
    sdk.ClearCalls();
    int nested = 0;
    // A box opened by an event handler runs a nested event loop in which the timer fires.
    sdk.onWait = [&] {
        if (nested++ == 0)
            bot.PumpTurn();
    };
    bot.PumpTurn();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(sdk.CallTexts(), (std::vector<std::string>{"SdkWait(0)"}));
    sdk.onWait = nullptr;
    // Clearing onWait stops any further reentry, and the second wait recorded shows the pump runs
    // normally again.
    bot.PumpTurn();  // the guard is released once the tick ends
    EXPECT_EQ(sdk.CallTexts().size(), 2u);
}

// A world disconnect shows a critical box naming the bot, the world and the reason, then ends the
// program by throwing ProgramEnded. The only SDK call is the turn's own wait: neither SdkDestroy
// nor SdkTerm is called.
TEST_F(BotSessionTest, DisconnectShowsItsBoxThenEndsWithoutDestroyOrTerm) {
    ASSERT_TRUE(Login());
    sdk.ClearCalls();
    sdk.QueueEvent(SdkEventKind::WorldDisconnected, Disconnect(471));
    EXPECT_THROW(bot.PumpTurn(), ProgramEnded);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "PollBot disconnected from world Alpha for the following reason:\rConnection lost");
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Critical);
    EXPECT_EQ(ui.boxes[0].title, "Error");
    EXPECT_EQ(ui.boxes[0].buttons, BoxButtons::Ok);
    EXPECT_TRUE(ui.ended);
    EXPECT_EQ(sdk.CallTexts(), (std::vector<std::string>{"SdkWait(0)"}));
}

// onShow runs while the disconnect box is open, before PumpTurn throws. The PumpTurn inside it
// must make no SDK call at all. After the throw the pump reports stopped, and a later turn still
// leaves the queued whisper unhandled.
TEST_F(BotSessionTest, NoEventIsHandledWhileTheDisconnectBoxIsOpen) {
    ASSERT_TRUE(Login());
    sdk.QueueEvent(SdkEventKind::WorldDisconnected, Disconnect(466));
    size_t waitsDuringBox = 0;
    ui.onShow = [&](const MessageBoxRequest&) {
        // The timer keeps firing in the box's event loop; a chat is waiting in the SDK.
        sdk.QueueWhisper("Ann", 5, "choices");
        sdk.ClearCalls();
        bot.PumpTurn();
        waitsDuringBox = sdk.Calls().size();
    };
    EXPECT_THROW(bot.PumpTurn(), ProgramEnded);
    EXPECT_EQ(waitsDuringBox, 0u);
    EXPECT_TRUE(bot.PumpStopped());
    bot.PumpTurn();  // had the program not ended: the pump stays stopped
    EXPECT_EQ(sdk.PendingEvents(), 1u);
}

// 70000 needs more than 16 bits, so the disconnect text falls back to "Undefined error", as for
// the wide login codes.
TEST_F(BotSessionTest, DisconnectWithAWideReasonCodeShowsUndefinedError) {
    ASSERT_TRUE(Login());
    sdk.QueueEvent(SdkEventKind::WorldDisconnected, Disconnect(70000));
    EXPECT_THROW(bot.PumpTurn(), ProgramEnded);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "PollBot disconnected from world Alpha for the following reason:\rUndefined error");
}

// An orderly shutdown calls SdkDestroy before SdkTerm, asks nothing of the operator and ends by
// throwing ProgramEnded.
TEST_F(BotSessionTest, ShutDownDestroysThenTerminatesAndEndsWithoutAsking) {
    ASSERT_TRUE(Login());
    sdk.ClearCalls();
    EXPECT_THROW(bot.ShutDown(), ProgramEnded);
    EXPECT_EQ(sdk.CallTexts(), (std::vector<std::string>{"SdkDestroy()", "SdkTerm()"}));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(ui.ended);
}

}  // namespace
}  // namespace tally
