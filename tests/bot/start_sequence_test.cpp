// The Start sequence: its order of steps, and how each kind of failure is reported.

#include "bot/start_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bot/bot.h"
#include "common/guard.h"
#include "common/ui_recorder.h"
#include "tests/case_name.h"
#include "tests/support/temp_folder.h"
#include "world/sdk_double.h"

namespace tally {
namespace {

// Records the front end's steps in order, with the SDK calls made between them.
class RecordingFrontEnd : public StartFrontEnd, public PumpDriver {
  public:
    explicit RecordingFrontEnd(SdkDouble& sdk) : m_sdk(sdk) {}
    void BeginBusy() override { Step("busy"); }
    void EndBusy() override { Step("idle"); }
    void DiscardEarlierStart() override { Step("discard"); }
    void ShowPoll() override { Step("show"); }
    void SaveSettings() override {
        Step("save");
        if (saveFails)
            throw RuntimeError(Failure::PathFileAccess);
    }
    void BuildRows(int choices) override { Step("rows " + std::to_string(choices)); }
    void StartPump() override { Step("pump"); }
    void StopPump() override { Step("stop"); }
    void RequestTurn() override {}

    std::vector<std::string> steps;
    bool saveFails = false;

  private:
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
    StartSequenceTest() {
        bot.SetPumpDriver(&frontEnd);
        bot.SetRedraw([this] { frontEnd.steps.push_back("redraw"); });
        settings = {"PollBot", "812", "secret", "Alpha", "1n 2w", "7", folder.Path("r.txt"), ""};
        WriteRaw(settings.votingFile,
                 "[Choices]\r\nQuestion=Q?\r\nChoice1=1: A\r\nChoice2=2: B\r\n[Results]\r\n"
                 "5=2\r\n");
    }
    StartOutcome Start() { return RunStartSequence(bot, settings, frontEnd); }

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
    EXPECT_EQ(bot.Poll().Question, "Q?");
    EXPECT_EQ(bot.Poll().VoteCount(), 1);
    EXPECT_EQ(bot.Session().StartZ, 1000);
    EXPECT_EQ(bot.Session().StartX, 2000);
    EXPECT_TRUE(ui.boxes.empty());
}

// A failure and what the operator is told.
struct FailureCase {
    const char* name;
    // Replacements for the good settings ("": keep).
    const char* location;
    const char* avatar;
    const char* votingFile;
    int loginReason;
    std::string box;
    StartOutcome outcome;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class StartFailureTest : public StartSequenceTest,
                         public testing::WithParamInterface<FailureCase> {};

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

INSTANTIATE_TEST_SUITE_P(Table, StartFailureTest, testing::ValuesIn(kFailures), CaseName());

TEST_F(StartSequenceTest, AStartAfterALoginThatFailedLaterLeavesTheWorldFirst) {
    frontEnd.saveFails = true;
    EXPECT_EQ(Start(), StartOutcome::TryAgain);  // 75 reads as an invalid file name
    EXPECT_TRUE(bot.InWorld());
    frontEnd.saveFails = false;
    frontEnd.steps.clear();
    EXPECT_EQ(Start(), StartOutcome::Started);
    ASSERT_GE(frontEnd.steps.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(frontEnd.steps.begin(), frontEnd.steps.begin() + 5),
              (std::vector<std::string>{"stop", "SdkDestroy", "SdkTerm", "discard", "busy"}));
}

}  // namespace
}  // namespace tally
