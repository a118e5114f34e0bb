// The whisper commands: listing, vote and results, from the chat event to the voting file and
// the replies.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bot/bot.h"
#include "bot/bot_parts.h"
#include "bot/whisper_commands.h"
#include "common/files.h"
#include "tests/bot/commands_fixture.h"
#include "tests/case_name.h"
#include "tests/support/temp_folder.h"
#include "tests/support/ui_recorder.h"
#include "world/sdk_double.h"

namespace tally {
namespace {

using namespace testing_commands;

TEST_F(CommandsTest, OnlyWhispersAreAnswered) {
    for (int32_t type : {kChatSaid, kChatBroadcast}) {
        for (const char* text : {"choices", "vote 1", "results"}) {
            EXPECT_TRUE(Chat("Ann", kAnnSession, text, type).empty()) << type << " " << text;
        }
    }
    EXPECT_EQ(poll.VoteCount(), 0);
    EXPECT_TRUE(sdk.Whispers().empty());
}

class ListingTest : public CommandsTest, public testing::WithParamInterface<const char*> {};

TEST_P(ListingTest, GivesQuestionChoicesAndHowToVote) {
    EXPECT_EQ(AnnSays(GetParam()), kListing);
}

INSTANTIATE_TEST_SUITE_P(Texts, ListingTest,
                         testing::Values("choices", "choice", "vote", "CHOICES", "Vote"),
                         [](const auto& row) { return std::string(row.param); });

TEST_F(CommandsTest, ListingIsGivenToTouristsAndWhileFrozen) {
    poll.frozen = 1;
    EXPECT_EQ(Chat(kTourist, kTouristSession, "choices"), kListing);
}

TEST_F(CommandsTest, UnknownTextsGetNoReply) {
    for (const char* text : {"hello", "choicess", " vote 2", "result", "results ", ""})
        EXPECT_TRUE(AnnSays(text).empty()) << '"' << text << '"';
}

// How a whispered vote command is read, for a citizen who has not voted, three choices.
struct VoteTextCase : NamedCase {
    const char* text;
    int recorded;       // the choice recorded, 0 for none
    const char* reply;  // nullptr: no reply at all
};

class VoteTextTest : public CommandsTest, public testing::WithParamInterface<VoteTextCase> {};

TEST_P(VoteTextTest, ReadsTheChoiceNumber) {
    const VoteTextCase& c = GetParam();
    std::vector<std::string> replies = AnnSays(c.text);
    if (c.reply == nullptr) {
        EXPECT_TRUE(replies.empty());
    } else {
        EXPECT_EQ(replies, std::vector<std::string>{c.reply});
    }
    if (c.recorded == 0) {
        EXPECT_EQ(poll.VoteCount(), 0);
        return;
    }
    ASSERT_EQ(poll.VoteCount(), 1);
    EXPECT_EQ(poll.votes[1].citizen, kAnnCitizen);
    EXPECT_EQ(poll.votes[1].choice, c.recorded);
    EXPECT_EQ(poll.tally[c.recorded], 1.0f);
}

const char* const kThanksReply = kThanksText.c_str();
const char* const kBadChoiceReply = kBadChoiceText.c_str();

const VoteTextCase kVoteTexts[] = {
    {"UpperCase", "VOTE 2", 2, kThanksReply},
    {"MixedCase", "Vote 2", 2, kThanksReply},
    {"LeadingBlank", " vote 2", 0, nullptr},
    {"NoRoomForNumber", "vote1", 0, kBadChoiceReply},
    {"Votes", "votes", 0, kBadChoiceReply},
    {"HashBeforeNumber", "vote #2", 0, kBadChoiceReply},
    {"Voter", "voter 1", 1, kThanksReply},
    {"BlankInsideNumber", "vote 1 2", 0, kBadChoiceReply},
    {"HalfDownToEven", "vote 2.5", 2, kThanksReply},
    {"HalfUpToEven", "vote 1.5", 2, kThanksReply},
    {"HalfUpBeyondChoices", "vote 3.5", 0, kBadChoiceReply},  // 4: above the three choices
    {"Zero", "vote 0", 0, kBadChoiceReply},
    {"Negative", "vote -1", 0, kBadChoiceReply},
    {"Beyond16Bits", "vote 65538", 0, kBadChoiceReply},  // not wrapped onto choice 2
    {"BeyondDouble", "vote 1e999", 0, kBadChoiceReply},
    {"TrailingLetters", "vote 3x", 3, kThanksReply},
    {"HexNumber", "vote &h2", 2, kThanksReply},
    // Characters, not bytes: "é" is the fifth character, so the number starts at the sixth.
    {"NonAsciiFifthCharacter", "vot\xc3\xa9 2", 0, nullptr},
    {"NonAsciiAfterVote",
     "vote\xc3\xa9"
     "2",
     2, kThanksReply},
    {"NonAsciiCapitalAfterVote",
     "VOTE\xc3\x89"
     "3",
     3, kThanksReply},
};

INSTANTIATE_TEST_SUITE_P(Table, VoteTextTest, testing::ValuesIn(kVoteTexts), CaseName());

// The order of the vote checks: the first that fails answers.
struct CheckOrderCase : NamedCase {
    bool frozen;
    bool tourist;
    bool votedBefore;  // Ann voted for choice 1 earlier
    const char* text;
    std::string reply;
};

class VoteCheckOrderTest : public CommandsTest,
                           public testing::WithParamInterface<CheckOrderCase> {};

TEST_P(VoteCheckOrderTest, FirstFailingCheckAnswers) {
    const CheckOrderCase& c = GetParam();
    poll.frozen = c.frozen ? 1 : 0;
    if (c.votedBefore)
        poll.AddVote(kAnnCitizen, 1);
    int64_t before = poll.VoteCount();
    std::vector<std::string> replies =
        c.tourist ? Chat(kTourist, kTouristSession, c.text) : AnnSays(c.text);
    EXPECT_EQ(replies, std::vector<std::string>{c.reply});
    EXPECT_EQ(poll.VoteCount(), before);
}

const std::string kAnnVotedRed = "You seem to have already voted for 1: Red.  Thanks for voting.";

const CheckOrderCase kCheckOrder[] = {
    {"FrozenBeforeTourist", true, true, false, "vote 2", kFrozenText},
    {"FrozenBeforeEarlierVote", true, false, true, "vote 2", kFrozenText},
    {"TouristBeforeBadNumber", false, true, false, "vote 99", kTouristText},
    {"EarlierVoteBeforeBadNumber", false, false, true, "vote 99", kAnnVotedRed},
    {"EarlierVoteWhateverNumber", false, false, true, "vote 2", kAnnVotedRed},
    {"FrozenOnlyWhenOne", false, false, false, "vote 99", kBadChoiceText},
};

INSTANTIATE_TEST_SUITE_P(Table, VoteCheckOrderTest, testing::ValuesIn(kCheckOrder), CaseName());

TEST_F(CommandsTest, FrozenMeansExactlyOne) {
    poll.frozen = 2;
    EXPECT_EQ(AnnSays("vote 2"), std::vector<std::string>{kThanksText});
}

// A poll that is not set up: no listing, no vote; results still answer a voter.
struct NotSetUpCase : NamedCase {
    const char* question;
    int choices;
};

class NotSetUpTest : public CommandsTest, public testing::WithParamInterface<NotSetUpCase> {};

TEST_P(NotSetUpTest, ListingAndVoteAreRefusedResultsAnswer) {
    poll.question = GetParam().question;
    poll.choices.resize(static_cast<size_t>(GetParam().choices) + 1);
    poll.AddVote(kAnnCitizen, 1);
    poll.tally[1] = 1;
    EXPECT_EQ(AnnSays("choices"), std::vector<std::string>{kNotSetUpText});
    EXPECT_EQ(AnnSays("vote 1"), std::vector<std::string>{kNotSetUpText});
    std::vector<std::string> results = AnnSays("results");
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front(), "Current results:");
    EXPECT_EQ(results.back(), "Total number of votes: 1");
}

const NotSetUpCase kNotSetUp[] = {
    {"QuestionWithoutChoices", "Which colour?", 0},
    {"ChoicesWithoutQuestion", "", 3},
};

INSTANTIATE_TEST_SUITE_P(Table, NotSetUpTest, testing::ValuesIn(kNotSetUp), CaseName());

TEST_F(CommandsTest, WholeVoteGoesToFileCountsRedrawsThenThanks) {
    EXPECT_EQ(AnnSays("vote 2"), std::vector<std::string>{kThanksText});
    EXPECT_EQ(FileText(), "[Results]\r\n812=2\r\n");
    ASSERT_EQ(poll.VoteCount(), 1);
    EXPECT_EQ(poll.votes[1].citizen, kAnnCitizen);
    EXPECT_EQ(poll.votes[1].choice, 2);
    EXPECT_EQ(poll.tally, (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(whispersAtRedraw, 0u);  // the redraw came before the thanks
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CommandsTest, SecondVoteNamesTheFirstWhateverNumber) {
    AnnSays("vote 1");
    EXPECT_EQ(AnnSays("vote 3"), std::vector<std::string>{kAnnVotedRed});
    EXPECT_EQ(poll.VoteCount(), 1);
    EXPECT_EQ(FileText(), "[Results]\r\n812=1\r\n");
}

struct EarlierChoiceCase : NamedCase {
    int32_t earlierChoice;
    int choicesLeft;
    std::string reply;
};

class EarlierChoiceTest : public CommandsTest,
                          public testing::WithParamInterface<EarlierChoiceCase> {};

TEST_P(EarlierChoiceTest, NamesTheEarlierVote) {
    poll.AddVote(kAnnCitizen, GetParam().earlierChoice);
    poll.choices.resize(static_cast<size_t>(GetParam().choicesLeft) + 1);
    EXPECT_EQ(AnnSays("vote 1"), std::vector<std::string>{GetParam().reply});
}

const EarlierChoiceCase kEarlierChoices[] = {
    {"TextOfItsNumber", 2, 3, "You seem to have already voted for 2: Blue.  Thanks for voting."},
    // The editor removed choice 3: the vote is named by its number.
    {"RemovedChoice", 3, 2, "You seem to have already voted for choice 3.  Thanks for voting."},
    // A hand-made line 812=0: slot 0 exists and holds the empty text.
    {"ChoiceZero", 0, 3, "You seem to have already voted for .  Thanks for voting."},
};

INSTANTIATE_TEST_SUITE_P(Table, EarlierChoiceTest, testing::ValuesIn(kEarlierChoices), CaseName());

TEST_F(CommandsTest, SpeakerNotInTheRosterIsToldAndNothingIsRecorded) {
    std::vector<std::string> replies = Chat("Stranger", 99, "vote 1");
    EXPECT_EQ(replies, std::vector<std::string>{std::string(kNotInViewReply)});
    EXPECT_EQ(poll.VoteCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(poll.resultsFile));
}

TEST_F(CommandsTest, ResultsGiveCountsPercentagesAndTotal) {
    poll.choices.resize(3);  // 1: Red, 2: Blue
    for (int32_t citizen : {kAnnCitizen, 2, 3})
        poll.AddVote(citizen, 1);
    poll.AddVote(kBobCitizen, 2);
    poll.tally = {0, 3, 1, 0};
    EXPECT_EQ(AnnSays("results"),
              (std::vector<std::string>{"Current results:", "1: Red - 3 (75%)", "2: Blue - 1 (25%)",
                                        "Total number of votes: 4"}));
    // The roster said whose results these are: nothing was asked of the world.
    for (const SdkCall& call : sdk.Calls())
        EXPECT_EQ(call.name.find("SdkCitizen"), std::string::npos) << call.Text();
}

TEST_F(CommandsTest, ResultsUseSinglePrecisionAndCountRemovedChoicesInTheTotal) {
    poll.AddVote(kAnnCitizen, 1);
    poll.tally = {0, 53, 40, 0, 7};  // choice 4 was removed in the editor
    std::vector<std::string> replies = AnnSays("results");
    EXPECT_EQ(replies, (std::vector<std::string>{"Current results:", "1: Red - 53 (52%)",
                                                 "2: Blue - 40 (40%)", "3: Green - 0 (0%)",
                                                 "Total number of votes: 100"}));
}

TEST_F(CommandsTest, ResultsOnlyForCitizensWithAVote) {
    EXPECT_EQ(AnnSays("results"), std::vector<std::string>{kNotVotedText});  // no votes at all
    poll.AddVote(kBobCitizen, 1);
    EXPECT_EQ(AnnSays("results"), std::vector<std::string>{kNotVotedText});
    poll.frozen = 1;
    EXPECT_EQ(Chat("Bob", kBobSession, "RESULTS").size(), 5u);  // header, 3 lines, total
}

TEST_F(CommandsTest, ResultsForASpeakerTheRosterDoesNotHoldWaitForALookUpNotForThePump) {
    poll.AddVote(4711, 2);
    poll.tally = {0, 0, 1, 0};
    sdk.SetCitizen("Stranger", 4711);
    // The turn asks and goes on; nothing is whispered yet.
    EXPECT_TRUE(Chat("Stranger", 99, "results").empty());
    EXPECT_EQ(sdk.CallTexts().back(), "SdkCitizenLookup(Stranger)");
    // The answer arrives at the next turn and is whispered to the session that asked.
    sdk.ClearCalls();
    bot.PumpTurn();
    EXPECT_EQ(sdk.Whispers(),
              (std::vector<std::string>{"Current results:", "1: Red - 0 (0%)", "2: Blue - 1 (100%)",
                                        "3: Green - 0 (0%)", "Total number of votes: 1"}));
    EXPECT_EQ(sdk.Calls().back().args.front(), "99");
    // A name the world does not know is answered as a citizen without a vote.
    Chat("Nobody", 98, "results");
    sdk.ClearCalls();
    bot.PumpTurn();
    EXPECT_EQ(sdk.Whispers(), std::vector<std::string>{kNotVotedText});
}

TEST_F(CommandsTest, VotesBeyond32767AreStillFoundAndCounted) {
    constexpr int32_t kLoaded = 40000;
    poll.votes.reserve(kLoaded + 2);
    for (int32_t citizen = 1; citizen <= kLoaded; ++citizen)
        poll.AddVote(10000 + citizen, 1);
    poll.tally[1] = kLoaded;
    // A voter far beyond column 32,767 has voted: results answer, a second vote is refused.
    roster.Item("Ann").SetCitizen(10000 + 39999);
    EXPECT_EQ(AnnSays("results").back(), "Total number of votes: 40000");
    // Bob is new: his vote is the 40,001st.
    EXPECT_EQ(Chat("Bob", kBobSession, "vote 2"), std::vector<std::string>{kThanksText});
    EXPECT_EQ(poll.VoteCount(), kLoaded + 1);
    EXPECT_EQ(poll.tally[2], 1.0f);
    roster.Item("Ann").SetCitizen(10000 + 35000);
    EXPECT_EQ(AnnSays("vote 2"), std::vector<std::string>{kAnnVotedRed});
}

class WriteFailureTest : public CommandsTest {
  protected:
    void BreakFile() { poll.resultsFile = folder.Path("missing-folder/results.txt"); }
    void MendFile() { poll.resultsFile = folder.Path("results.txt"); }
};

TEST_F(WriteFailureTest, VoterHearsItWasNotRecordedAndNothingIsCounted) {
    BreakFile();
    EXPECT_EQ(AnnSays("vote 2"), std::vector<std::string>{std::string(kVoteNotRecordedReply)});
    EXPECT_EQ(poll.VoteCount(), 0);
    EXPECT_EQ(poll.tally, (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(redraws, 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Critical);
    EXPECT_EQ(ui.boxes[0].title, "Error");
    EXPECT_NE(ui.boxes[0].text.find(poll.resultsFile), std::string::npos);
    EXPECT_FALSE(ui.ended);
    // The vote was not counted, so the voter can try again once the file can be written.
    MendFile();
    EXPECT_EQ(AnnSays("vote 2"), std::vector<std::string>{kThanksText});
}

TEST_F(WriteFailureTest, OperatorIsToldOnceUntilAVoteIsWrittenAgain) {
    BreakFile();
    AnnSays("vote 1");
    Chat("Bob", kBobSession, "vote 1");
    EXPECT_EQ(ui.boxes.size(), 1u);
    MendFile();
    AnnSays("vote 1");
    BreakFile();
    Chat("Bob", kBobSession, "vote 1");
    EXPECT_EQ(ui.boxes.size(), 2u);
}

// Many whispers in one turn of the pump: served in turn, budgeted, their votes written together.
class TurnTest : public CommandsTest, public PumpDriver {
  protected:
    TurnTest() { bot.SetPumpDriver(this); }
    ~TurnTest() override { bot.SetPumpDriver(nullptr); }
    void StartPump() override {}
    void StopPump() override {}
    void RequestTurn() override { ++turnsRequested; }

    // Whispers that arrive together, before the next turn.
    void Queue(const std::string& speaker, int32_t session, const std::string& text) {
        sdk.QueueWhisper(speaker, session, text);
    }
    std::vector<std::string> Turn() {
        sdk.ClearCalls();
        bot.PumpTurn();
        return sdk.Whispers();
    }
    // The sessions the turn's whispers went to, in order.
    std::vector<int32_t> Recipients() const {
        std::vector<int32_t> sessions;
        for (const SdkCall& call : sdk.Calls())
            if (call.name == "SdkWhisper")
                sessions.push_back(std::stoi(call.args[0]));
        return sessions;
    }

    int turnsRequested = 0;
};

TEST_F(TurnTest, VotesOfOneTurnAreWrittenTogetherThenThanked) {
    Queue("Ann", kAnnSession, "vote 1");
    Queue("Bob", kBobSession, "vote 2");
    EXPECT_EQ(Turn(), (std::vector<std::string>{kThanksText, kThanksText}));
    EXPECT_EQ(FileText(), "[Results]\r\n812=1\r\n337=2\r\n");
    EXPECT_EQ(poll.tally, (std::vector<float>{0, 1, 1, 0}));
    // One redraw for the turn, before anyone was thanked: a thanked vote is on disk and shown.
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(whispersAtRedraw, 0u);
}

TEST_F(TurnTest, ASecondVoteOfACitizenInTheSameTurnHearsAlreadyVoted) {
    Queue("Ann", kAnnSession, "vote 1");
    Queue("Ann", kAnnSession, "vote 2");
    EXPECT_EQ(Turn(), (std::vector<std::string>{kAnnVotedRed, kThanksText}));
    EXPECT_EQ(FileText(), "[Results]\r\n812=1\r\n");
    EXPECT_EQ(poll.VoteCount(), 1);
}

TEST_F(TurnTest, AFailedWriteCountsNoneOfTheTurnsVotesAndTellsEachVoter) {
    poll.resultsFile = folder.Path("missing-folder/results.txt");
    Queue("Ann", kAnnSession, "vote 1");
    Queue("Bob", kBobSession, "vote 2");
    const std::string notRecorded(kVoteNotRecordedReply);
    EXPECT_EQ(Turn(), (std::vector<std::string>{notRecorded, notRecorded}));
    EXPECT_EQ(poll.VoteCount(), 0);
    EXPECT_EQ(poll.tally, (std::vector<float>{0, 0, 0, 0}));
    ASSERT_EQ(ui.boxes.size(), 1u);  // one notice, shown without stopping the pump
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Critical);
    // Both can vote again once the file can be written.
    poll.resultsFile = folder.Path("results.txt");
    Queue("Ann", kAnnSession, "vote 1");
    Queue("Bob", kBobSession, "vote 2");
    EXPECT_EQ(Turn(), (std::vector<std::string>{kThanksText, kThanksText}));
}

TEST_F(TurnTest, ResultsAfterTheSpeakersOwnVoteInTheSameTurnCountIt) {
    Queue("Ann", kAnnSession, "vote 2");
    Queue("Ann", kAnnSession, "results");
    EXPECT_EQ(Turn(), (std::vector<std::string>{kThanksText, "Current results:", "1: Red - 0 (0%)",
                                                "2: Blue - 1 (100%)", "3: Green - 0 (0%)",
                                                "Total number of votes: 1"}));
}

TEST_F(TurnTest, AFloodIsCutToItsBudgetAndOthersAreServedInTurn) {
    // Ann sends far more than her budget at once; Bob speaks once, after all of hers.
    for (int i = 0; i < 1000; ++i)
        Queue("Ann", kAnnSession, "hello");
    for (int i = 0; i < 3; ++i)
        Queue("Ann", kAnnSession, "choices");
    Queue("Bob", kBobSession, "vote 2");
    Turn();
    // Bob was thanked, second in line: the flood neither silenced nor delayed him.
    const std::vector<int32_t> sessions = Recipients();
    ASSERT_FALSE(sessions.empty());
    EXPECT_EQ(poll.VoteCount(), 1);
    EXPECT_EQ(bot.Commands().Waiting(), 0u);
    EXPECT_EQ(bot.Commands().Dropped(), 1003u - static_cast<size_t>(kCommandBurst));
    // Ann's three listings were beyond her budget: dropped without a word.
    EXPECT_EQ(std::count(sessions.begin(), sessions.end(), kAnnSession), 0);
    EXPECT_EQ(sdk.Whispers(), std::vector<std::string>{kThanksText});
}

TEST_F(TurnTest, WhisperersAreServedOneWhisperEachInTurn) {
    for (int i = 0; i < 3; ++i)
        Queue("Ann", kAnnSession, "choices");
    Queue("Bob", kBobSession, "choices");
    Turn();
    // Ann's first listing, then Bob's, then Ann's other two: not in order of arrival.
    std::vector<int32_t> expected;
    for (int32_t session : {kAnnSession, kBobSession, kAnnSession, kAnnSession})
        expected.insert(expected.end(), kListing.size(), session);
    EXPECT_EQ(Recipients(), expected);
}

TEST_F(TurnTest, ATurnServesABoundedSliceAndAsksForAnother) {
    // More visitors than one turn serves, each with one whisper.
    for (int32_t session = 100; session < 100 + 2 * kWhispersPerTurn; ++session) {
        sdk.QueueAvatar(SdkEventKind::AvatarAdded, "V" + std::to_string(session), session,
                        session + 5000);
    }
    sdk.SdkWait(0);
    for (int32_t session = 100; session < 100 + 2 * kWhispersPerTurn; ++session)
        Queue("V" + std::to_string(session), session, "vote 1");
    Turn();
    EXPECT_EQ(poll.VoteCount(), kWhispersPerTurn);
    EXPECT_EQ(turnsRequested, 1);
    Turn();
    EXPECT_EQ(poll.VoteCount(), 2 * kWhispersPerTurn);
    EXPECT_EQ(turnsRequested, 1);  // nothing left
}

TEST_F(TurnTest, AtAHumanPaceNothingIsEverDropped) {
    for (int i = 0; i < 50; ++i) {
        now += std::chrono::milliseconds(250);
        Queue("Ann", kAnnSession, "choices");
        EXPECT_EQ(Turn(), kListing) << "whisper " << i;
    }
    EXPECT_EQ(bot.Commands().Dropped(), 0u);
}

// The whole road through the SDK's events, the router and the pump.
class BotRoadTest : public testing::Test {
  protected:
    BotRoadTest() {
        PollState& p = BotParts::Poll(bot);
        ResetPoll(p);
        p.resultsFile = folder.Path("results.txt");
        p.question = "Which colour?";
        p.choices = {"", "1: Red", "2: Blue"};
        p.tally = {0, 0, 0};
        p.frozen = 0;
        p.welcomeEnabled = 1;
        p.welcomeText = "Hi %p! %q";
        EXPECT_TRUE(bot.Login("1", "pw", "PollBot", "Alpha", "0"));
        sdk.ClearCalls();
    }
    ScratchFolder folder;
    UiRecorder ui;
    SdkDouble sdk;
    Bot bot{sdk, ui};
};

TEST_F(BotRoadTest, ArrivalThenVoteThenResults) {
    sdk.QueueAvatar(SdkEventKind::AvatarAdded, "Ann", kAnnSession, kAnnCitizen);
    sdk.QueueWhisper("Ann", kAnnSession, "vote 2");
    sdk.QueueWhisper("Ann", kAnnSession, "results");
    sdk.SetCitizen("Ann", kAnnCitizen);
    bot.PumpTurn();
    EXPECT_EQ(sdk.Whispers(),
              (std::vector<std::string>{"Hi Ann! Which colour?", kThanksText,
                                        "Current results:", "1: Red - 0 (0%)", "2: Blue - 1 (100%)",
                                        "Total number of votes: 1"}));
    EXPECT_EQ(ReadWholeFile(BotParts::Poll(bot).resultsFile), "[Results]\r\n812=2\r\n");
}

TEST_F(BotRoadTest, DisconnectThroughTheRouterEndsTheProgram) {
    SdkEventData data;
    data.disconnectReason = 13;
    sdk.QueueEvent(SdkEventKind::WorldDisconnected, data);
    EXPECT_THROW(bot.PumpTurn(), ProgramEnded);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "PollBot disconnected from world Alpha for the following reason:\rInvalid password");
}

}  // namespace
}  // namespace tally
