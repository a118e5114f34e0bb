// The Start sequence: its order of steps, and how each kind of failure is reported.

#include "bot/start_sequence.h"
#include "bot/bot_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bot/bot.h"
#include "common/guard.h"
#include "tests/case_name.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_recorder.h"
#include "world/sdk_double.h"

namespace tally {
namespace {

// Records the front end's steps in order, with the SDK calls made between them.
class RecordingFrontEnd : public StartFrontEnd, public PumpDriver {
  public:
    // Keeps a reference to the fixture's SDK double so that each step can collect the SDK calls
    // made since the previous step.
    explicit RecordingFrontEnd(SdkDouble& sdk) : m_sdk(sdk) {}
    void BeginBusy() override { Step("busy"); }
    void EndBusy() override { Step("idle"); }
    void DiscardEarlierStart() override { Step("discard"); }
    void ShowPoll() override { Step("show"); }
    // With saveFails set, this step throws after it is recorded, so "save" is still the last step
    // before the clean-up that follows.
    void SaveSettings() override {
        Step("save");
        if (saveFails)
            throw RuntimeError(Failure::PathFileAccess);
    }
    void BuildRows(int choices) override { Step("rows " + std::to_string(choices)); }
    void StartPump() override { Step("pump"); }
    void StopPump() override { Step("stop"); }
    // Turn requests are not recorded, so they never appear in the expected step lists.
    void RequestTurn() override {}

    std::vector<std::string> steps;
    bool saveFails = false;

  private:
    // Moves every SDK call recorded so far into steps, then the step's own name. The calls land
    // before the next front-end step: SdkInit, SdkLoginEnter and SdkPostLogin appear just before
    // "idle". Clearing the double keeps any call from being listed twice, and calls made after the
    // last step are never listed.
    void Step(const std::string& name) {
        for (const SdkCall& call : m_sdk.Calls())
            steps.push_back(call.name);
        m_sdk.ClearCalls();
        steps.push_back(name);
    }
    SdkDouble& m_sdk;
};

class StartSequenceTest : public testing::Test {
  protected:
    // The redraw callback writes into the same steps list, so the order of the redraw among the
    // front-end steps is checked too. The voting file has two choices and one vote line, "5=2".
    StartSequenceTest() {
        bot.SetPumpDriver(&frontEnd);
        bot.SetRedraw([this] { frontEnd.steps.push_back("redraw"); });
        settings = {"PollBot", "812", "secret", "Alpha", "1n 2w", "7", folder.Path("r.txt"), ""};
        WriteRaw(settings.votingFile,
                 "[Choices]\r\nQuestion=Q?\r\nChoice1=1: A\r\nChoice2=2: B\r\n[Results]\r\n"
                 "5=2\r\n");
    }
    // Every test starts through this one call, with the fixture's bot, settings and recording
    // front end.
    StartOutcome Start() { return RunStartSequence(bot, settings, frontEnd); }

    // The order of these members matters: folder, ui and sdk are built before bot and frontEnd,
    // which hold references to them.
    ScratchFolder folder;
    UiRecorder ui;
    SdkDouble sdk;
    Bot bot{sdk, ui};
    RecordingFrontEnd frontEnd{sdk};
    LoginSettings settings;
};

TEST_F(StartSequenceTest, StepsRunInOrderAndThePollIsLoaded) {
    EXPECT_EQ(Start(), StartOutcome::Started);
    EXPECT_EQ(frontEnd.steps,
              (std::vector<std::string>{"busy", "SdkInit", "SdkLoginEnter", "SdkPostLogin", "idle",
                                        "show", "save", "rows 2", "redraw", "pump"}));
    EXPECT_EQ(BotParts::Poll(bot).question, "Q?");
    // The single vote comes from the file's "5=2" line.
    EXPECT_EQ(BotParts::Poll(bot).VoteCount(), 1);
    // The location "1n 2w" from the settings ends up as these start coordinates.
    EXPECT_EQ(BotParts::Session(bot).startZ, 1000);
    EXPECT_EQ(BotParts::Session(bot).startX, 2000);
    EXPECT_TRUE(ui.boxes.empty());
}

// A failure and what the operator is told.
struct FailureCase : NamedCase {
    // Replacements for the good settings ("": keep).
    const char* location;
    const char* avatar;
    const char* votingFile;
    // Passed to the SDK double as the login result. Rows use 0 when login is not the step that
    // should fail, and 13 for the refused login, whose box ends with "Invalid password".
    int loginReason;
    // The exact text of the one message box the operator must see.
    std::string box;
    StartOutcome outcome;
};

class StartFailureTest : public StartSequenceTest,
                         public testing::WithParamInterface<FailureCase> {};

// An empty string in a row keeps the matching good setting, so each row breaks one thing only.
TEST_P(StartFailureTest, TellsTheOperatorAndLeavesThePumpOff) {
    const FailureCase& c = GetParam();
    if (*c.location)
        settings.location = c.location;
    if (*c.avatar)
        settings.avatar = c.avatar;
    if (*c.votingFile)
        settings.votingFile = folder.Path(c.votingFile);
    sdk.SetLoginReason(c.loginReason);
    EXPECT_EQ(Start(), c.outcome);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.box);
    EXPECT_EQ(std::count(frontEnd.steps.begin(), frontEnd.steps.end(), "pump"), 0);
}

// Problems the operator can correct give TryAgain. An avatar number too big for 32 bits gives
// Failed with the please-email text.
const FailureCase kFailures[] = {
    {"LocationRefused", "north", "", "", 0, kIncorrectLocationText, StartOutcome::TryAgain},
    {"VotingFileInMissingFolder", "", "", "gone/r.txt", 0, kInvalidFilenameText,
     StartOutcome::TryAgain},
    {"AvatarNoNumber", "", "x", "", 0, kInvalidAvatarText, StartOutcome::TryAgain},
    {"LoginRefused", "", "", "", 13,
     "The following error occurred while attempting to log in PollBot:\rInvalid password",
     StartOutcome::TryAgain},
    {"AvatarBeyond32Bits", "", "9999999999", "", 0, PleaseEmailText("Overflow"),
     StartOutcome::Failed},
};

// CaseName turns each row's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Table, StartFailureTest, testing::ValuesIn(kFailures), CaseName());

// A failure after the login undoes it at once: the bot leaves the world, the half-built poll
// window goes away, and a second Start logs in afresh.
TEST_F(StartSequenceTest, AFailureAfterTheLoginLeavesTheWorldAgain) {
    frontEnd.saveFails = true;
    EXPECT_EQ(Start(), StartOutcome::TryAgain);  // 75 reads as an invalid file name
    EXPECT_FALSE(bot.InWorld());
    // Guards the end() - 5 below, which needs at least five steps.
    ASSERT_GE(frontEnd.steps.size(), 5u);
    // After the failed save, the pump is stopped, the SDK is destroyed and terminated, and only
    // then is the earlier start discarded.
    EXPECT_EQ(std::vector<std::string>(frontEnd.steps.end() - 5, frontEnd.steps.end()),
              (std::vector<std::string>{"save", "stop", "SdkDestroy", "SdkTerm", "discard"}));
    frontEnd.saveFails = false;
    frontEnd.steps.clear();
    // A second Start on the same bot must succeed. Its first step is "busy", not an SDK call left
    // over from the first attempt.
    EXPECT_EQ(Start(), StartOutcome::Started);
    ASSERT_FALSE(frontEnd.steps.empty());
    EXPECT_EQ(frontEnd.steps[0], "busy");
}

// A vote line the poll cannot be read with: the operator is told the file, the line and what is
// wrong (never the avatar box's text), the bot leaves the world and nothing half-read stays.
struct BadVoteLineCase : NamedCase {
    const char* results;
    const char* wrong;  // the description, with the file's name and the line
};

class BadVoteLineTest : public StartSequenceTest,
                        public testing::WithParamInterface<BadVoteLineCase> {};

TEST_P(BadVoteLineTest, NamesTheFileAndTheLineAndLeavesTheWorld) {
    const BadVoteLineCase& c = GetParam();
    WriteRaw(settings.votingFile,
             std::string("[Choices]\r\nQuestion=Q?\r\nChoice1=1: A\r\nChoice2=2: B\r\n[Results]\r\n"
                         "5=2\r\n") +
                 c.results);
    EXPECT_EQ(Start(), StartOutcome::TryAgain);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, std::string("The voting file could not be read:\r") +
                                    settings.votingFile + "\r" + c.wrong +
                                    "\rCorrect or remove that line, or choose another voting "
                                    "file, and press Start again.");
    EXPECT_FALSE(bot.InWorld());
    EXPECT_EQ(std::count(frontEnd.steps.begin(), frontEnd.steps.end(), "pump"), 0);
    // The half-built start is discarded exactly once.
    EXPECT_EQ(std::count(frontEnd.steps.begin(), frontEnd.steps.end(), "discard"), 1);
    // Nothing read from the file stays, not even the two choices read before the bad line.
    EXPECT_EQ(BotParts::Poll(bot).ChoiceCount(), 0);
    EXPECT_EQ(BotParts::Poll(bot).VoteCount(), 0);
}

const BadVoteLineCase kBadVoteLines[] = {
    {"TextForAChoice", "7=two\r\n", "Type mismatch (r.txt, line 7)"},
    {"CitizenBeyond32Bits", "1=1\r\n99999999999=1\r\n", "Overflow (r.txt, line 8)"},
    {"NegativeChoice", "7=-1\r\n", "Subscript out of range (r.txt, line 7)"},
};

INSTANTIATE_TEST_SUITE_P(Table, BadVoteLineTest, testing::ValuesIn(kBadVoteLines), CaseName());

}  // namespace
}  // namespace tally
