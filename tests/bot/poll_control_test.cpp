// Running the poll: a closed poll, hidden results, changed votes, the closing time with its
// announcement, the owners' whispers and switching to the next poll.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot/bot_parts.h"
#include "bot/owner_commands.h"
#include "bot/poll_control.h"
#include "common/failure.h"
#include "common/numbers.h"
#include "poll/poll_settings.h"
#include "tests/bot/commands_fixture.h"
#include "tests/case_name.h"

namespace tally {
namespace {

using namespace testing_commands;
using Lines = std::vector<std::string>;

// Seconds compared with the wall clock. The fixture starts wallNow 60 seconds before this value,
// so the poll is open until a test moves the clock.
constexpr int64_t kCloses = 1798135200;  // 2026-12-24T18:00:00Z

// Whispered to anyone who votes after the close, whether voter, non-voter or tourist.
const std::string kClosedText = "This poll has closed.  Say 'results' to see how it ended.";
// Answer to "results" while hideResults is set and the poll is still open.
const std::string kHiddenText = "The results will be shown when the poll closes.";

// Adds to CommandsTest a settable wall clock, Ann as the only owner and a counter of choice-list
// redraws. It also writes a voting file that has a [Choices] section but no [Results] section.
class PollControlTest : public CommandsTest {
  protected:
    PollControlTest() {
        bot.SetWallClock([this] { return wallNow; });
        bot.SetOwners({kAnnCitizen});
        bot.SetChoicesRedraw([this] { ++choicesRedraws; });
        WriteRaw(poll.resultsFile,
                 "[Choices]\r\nQuestion=Which colour?\r\nChoice1=1: Red\r\nChoice2=2: Blue\r\n"
                 "Choice3=3: Green\r\n");
    }
    // Logged in: the roster starts afresh, so the three come into view again.
    void InWorld() {
        // An empty password and avatar type "1". Only the tests that call InWorld are logged in,
        // so only they expect announcements through SdkSay.
        ASSERT_TRUE(bot.Login("812", "", "PollBot", "Alpha", "1"));
        Arrive("Ann", kAnnSession, kAnnCitizen);
        Arrive("Bob", kBobSession, kBobCitizen);
        Arrive(kTourist, kTouristSession, 0);
    }
    // Like AnnSays, but for Bob, who is a citizen but not an owner.
    Lines BobSays(const std::string& text) { return Chat("Bob", kBobSession, text); }
    // Ann, an owner, whispers each in turn and hears its reply.
    struct Step {
        const char* whisper;
        Lines reply;
    };
    // Streaming the whisper into the failure message names the step that went wrong.
    void AnnGets(const std::vector<Step>& steps) {
        for (const Step& step : steps)
            EXPECT_EQ(AnnSays(step.whisper), step.reply) << step.whisper;
    }
    // The results of a closed poll.
    Lines Results(const std::string& counts) {
        Lines lines{"Final results:"};
        size_t start = 0;
        // Each pass pushes the text before the next bar and moves start past it. For "a|b|c" this
        // pushes "a" and "b".
        for (size_t bar; (bar = counts.find('|', start)) != std::string::npos; start = bar + 1)
            lines.push_back(counts.substr(start, bar - start));
        // The text after the last bar, or the whole string when there is no bar, such as "c".
        lines.push_back(counts.substr(start));
        return lines;
    }

    int64_t wallNow = kCloses - 60;
    int choicesRedraws = 0;
};

// ClosePoll is called directly, not by whisper. Once closed, every vote is refused with the same
// text, even Ann's, who already voted. Everyone, tourist and non-voter included, gets the final
// results. The six-line choice listing is still served, and the count stays at Ann's one vote.
TEST_F(PollControlTest, AClosedPollRefusesVotesAndShowsEveryoneTheResults) {
    AnnSays("vote 2");
    ClosePoll(BotParts::Ini(bot), poll);
    EXPECT_EQ(BobSays("vote 1"), Lines{kClosedText});
    EXPECT_EQ(AnnSays("vote 1"), Lines{kClosedText});
    EXPECT_EQ(Chat(kTourist, kTouristSession, "vote 1"), Lines{kClosedText});
    const Lines results =
        Results("1: Red - 0 (0%)|2: Blue - 1 (100%)|3: Green - 0 (0%)|Total number of votes: 1");
    EXPECT_EQ(BobSays("results"), results);  // Bob never voted
    EXPECT_EQ(Chat(kTourist, kTouristSession, "results"), results);
    EXPECT_EQ(BobSays("choices").size(), 6u);
    EXPECT_EQ(poll.VoteCount(), 1);
}

// Who hears what for "results": the first line of the answer by the poll's state and the asker.
struct ResultsCase : NamedCase {
    bool hidden;
    bool closed;
    const char* asker;  // "Ann" voted, "Bob" did not, or the tourist
    std::string first;
};

class ResultsAskedTest : public PollControlTest,
                         public ::testing::WithParamInterface<ResultsCase> {};

// Ann votes first in every case, so "Ann" is always a voter and "Bob" never is.
TEST_P(ResultsAskedTest, FirstLineFollowsStateAndAsker) {
    const ResultsCase& c = GetParam();
    poll.settings.hideResults = c.hidden;
    ASSERT_EQ(AnnSays("vote 2"), Lines{kThanksText});
    if (c.closed)
        ClosePoll(BotParts::Ini(bot), poll);
    const std::string asker = c.asker;
    const Lines answer = asker == "Ann"   ? AnnSays("results")
                         : asker == "Bob" ? BobSays("results")
                                          : Chat(kTourist, kTouristSession, "results");
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer.front(), c.first);
    // A results listing is its heading, one line per choice and the total, so 5 lines for three
    // choices. Any other answer is a single line.
    EXPECT_EQ(answer.size(), c.first.ends_with("results:") ? 5u : 1u);
}

const std::string kTouristResults =
    "Only citizens can vote; the results will be shown when the poll closes.";
// Open: a voter sees the current results, a non-voter is told to vote and a tourist gets the
// tourist text. Hidden: everyone, the voter included, gets the hidden text. Closed: everyone gets
// the final results, even when they were hidden.
const ResultsCase kResultsCases[] = {
    {"OpenVoter", false, false, "Ann", "Current results:"},
    {"OpenNonVoter", false, false, "Bob", "You must vote before viewing the results."},
    {"OpenTourist", false, false, kTourist, kTouristResults},
    {"HiddenTourist", true, false, kTourist, kHiddenText},
    {"HiddenVoter", true, false, "Ann", kHiddenText},
    {"ClosedTourist", false, true, kTourist, "Final results:"},
    {"ClosedNonVoter", false, true, "Bob", "Final results:"},
    {"ClosedHiddenVoter", true, true, "Ann", "Final results:"},
};

INSTANTIATE_TEST_SUITE_P(Table, ResultsAskedTest, ::testing::ValuesIn(kResultsCases), CaseName());

TEST_F(PollControlTest, HiddenResultsAreShownToNobodyUntilTheClose) {
    poll.settings.hideResults = true;
    EXPECT_EQ(AnnSays("vote 2"), Lines{kThanksText});
    EXPECT_EQ(AnnSays("results"), Lines{kHiddenText});
    EXPECT_EQ(BobSays("results"), Lines{kHiddenText});
    ClosePoll(BotParts::Ini(bot), poll);
    // Once the poll closes, the results are no longer hidden: Bob, who never voted, gets the full
    // five-line listing.
    EXPECT_EQ(BobSays("results").size(), 5u);
}

// With allowChange set, a second vote for another choice moves the citizen's single line.
// Repeating the same choice is answered as a vote already cast. An out-of-range choice changes
// nothing.
TEST_F(PollControlTest, AChangedVoteMovesWhereAllowed) {
    poll.settings.allowChange = true;
    EXPECT_EQ(AnnSays("vote 1"), Lines{kThanksText});
    EXPECT_EQ(AnnSays("vote 2"), Lines{"Your vote has been changed to 2: Blue."});
    EXPECT_EQ(AnnSays("vote 2"),
              Lines{"You seem to have already voted for 2: Blue.  Thanks for voting."});
    EXPECT_EQ(AnnSays("vote 9"), Lines{kBadChoiceText});
    // [Results] is the last section, so the substring from it is the whole section: one line for
    // citizen 812.
    EXPECT_EQ(FileText().substr(FileText().find("[Results]")), "[Results]\r\n812=2\r\n");
    // Index 0 of the tally is unused, like the empty first entry of choices, so 1 at index 2 is
    // one vote for Blue.
    EXPECT_EQ(poll.tally, (std::vector<float>{0, 0, 1, 0}));
    // Without the switch, as ever: the first vote stands.
    poll.settings.allowChange = false;
    EXPECT_EQ(AnnSays("vote 3"),
              Lines{"You seem to have already voted for 2: Blue.  Thanks for voting."});
}

// Two whispers queued before a single turn are served in arrival order. The second is a change of
// the first, so one line with the later choice remains and the count is one.
TEST_F(PollControlTest, AChangeInTheSameTurnFollowsTheFirstVote) {
    poll.settings.allowChange = true;
    sdk.QueueWhisper("Ann", kAnnSession, "vote 1");
    sdk.QueueWhisper("Ann", kAnnSession, "vote 3");
    sdk.ClearCalls();
    bot.PumpTurn();
    EXPECT_EQ(sdk.Whispers(), (Lines{kThanksText, "Your vote has been changed to 3: Green."}));
    EXPECT_EQ(FileText().substr(FileText().find("[Results]")), "[Results]\r\n812=3\r\n");
    EXPECT_EQ(poll.VoteCount(), 1);
}

// Reaching the closing time closes the poll on the next whisper. The file gains a [Poll] section
// with the closing time and Closed=1.
TEST_F(PollControlTest, TheClosingTimeClosesThePollAndTheResultsAreSaidOnce) {
    InWorld();
    poll.settings.closes = kCloses;
    EXPECT_EQ(AnnSays("vote 2"), Lines{kThanksText});
    EXPECT_TRUE(sdk.Said().empty());
    wallNow = kCloses;
    sdk.ClearCalls();
    EXPECT_EQ(BobSays("vote 1"), Lines{kClosedText});
    EXPECT_TRUE(poll.settings.closed);
    EXPECT_NE(FileText().find("[Poll]\r\nCloses=2026-12-24T18:00:00Z\r\nClosed=1\r\n"),
              std::string::npos);
    // Calls are cleared before a further turn and a results request, so an empty Said() shows the
    // announcement was not made again.
    sdk.ClearCalls();
    bot.PumpTurn();
    BobSays("results");
    EXPECT_TRUE(sdk.Said().empty());  // once only
}

// The wall clock is already past the closing time when a vote is waiting. In the same turn, the
// closing announcement through SdkSay comes before the refusal whisper. args.back() is each call's
// text.
TEST_F(PollControlTest, TheAnnouncementComesBeforeTheTurnsWhispers) {
    InWorld();
    poll.settings.closes = kCloses;
    AnnSays("vote 2");
    wallNow = kCloses + 1;
    sdk.QueueWhisper("Bob", kBobSession, "vote 1");
    sdk.ClearCalls();
    bot.PumpTurn();
    std::vector<std::string> calls;
    for (const SdkCall& call : sdk.Calls())
        if (call.name == "SdkSay" || call.name == "SdkWhisper")
            calls.push_back(call.name + ": " + call.args.back());
    EXPECT_EQ(calls,
              (Lines{"SdkSay: The poll has closed.  Final results:", "SdkSay: 1: Red - 0 (0%)",
                     "SdkSay: 2: Blue - 1 (100%)", "SdkSay: 3: Green - 0 (0%)",
                     "SdkSay: Total number of votes: 1", "SdkWhisper: " + kClosedText}));
}

// The voting file's folder does not exist, so writing the closed state fails. The poll closes in
// memory all the same, the vote is refused, and one box names the file.
TEST_F(PollControlTest, AClosingThatCannotBeWrittenStillClosesAndTellsTheOperator) {
    poll.settings.closes = kCloses;
    wallNow = kCloses;
    poll.resultsFile = folder.Path("missing-folder/results.txt");
    EXPECT_EQ(AnnSays("vote 1"), Lines{kClosedText});
    EXPECT_TRUE(poll.settings.closed);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].text.find(poll.resultsFile), std::string::npos);
}

// Owner commands are case-insensitive. Removing choice 2 renumbers the later choices, so Green
// becomes 2 and Dark Purple 3. Three redraws: the question, the added choice and the removal.
// Status, freeze, resume, close, reopen and the refused commands add none.
TEST_F(PollControlTest, OwnersRunThePollByWhisper) {
    InWorld();
    AnnSays("vote 1");
    AnnGets({
        {"poll status", {"Votes: 1.  Voting is open."}},
        {"POLL FREEZE", {"Voting is paused."}},
        {"poll status", {"Votes: 1.  Voting is paused."}},
        {"poll resume", {"Voting has resumed."}},
        {"poll question Which colour now?", {"The question is now: Which colour now?"}},
        {"poll add Dark Purple", {"Added 4: Dark Purple"}},
        {"poll remove 2", {"Removed choice 2."}},
        {"poll remove 9", {"There is no choice 9."}},
        {"poll remove two", {"There is no choice two."}},
        {"poll add ", {"Please say the text after the command."}},
        {"poll close", {"The poll is closed."}},
        {"poll status", {"Votes: 1.  Voting is closed."}},
        {"poll reopen", {"The poll is open again."}},
        {"poll status", {"Votes: 1.  Voting is open."}},
    });
    EXPECT_EQ(poll.question, "Which colour now?");
    EXPECT_EQ(poll.choices, (Lines{"", "1: Red", "2: Green", "3: Dark Purple"}));
    EXPECT_EQ(choicesRedraws, 3);
    // The [Poll] section is written even after reopening. Ann's vote for choice 1 keeps its line.
    EXPECT_EQ(FileText(),
              "[Choices]\r\nQuestion=Which colour now?\r\nChoice1=1: Red\r\nChoice2=2: Green\r\n"
              "Choice3=3: Dark Purple\r\n[Poll]\r\n[Results]\r\n812=1\r\n");
}

// What an owner types is read strictly: a command without its text, a blank text or a number
// that is not plain digits changes nothing and says why; blanks around a command or its text
// are dropped; "poll" alone or with anything else lists the commands.
TEST_F(PollControlTest, OwnerCommandsAreReadStrictly) {
    InWorld();
    // The fixed replies come from owner_commands, so this test follows their wording.
    const std::string list(kOwnerCommandsReply);
    const std::string missing(kTextMissingReply);
    AnnGets({
        {"poll question", {missing}},
        {"poll question    ", {missing}},
        {"poll add", {missing}},
        {"poll add \t  ", {missing}},
        {"poll remove", {missing}},
        {"poll remove ", {missing}},
        {"poll remove 2.5", {"There is no choice 2.5."}},
        {"poll remove 2x", {"There is no choice 2x."}},
        {"poll remove +1", {"There is no choice +1."}},
        {"poll remove 1 2", {"There is no choice 1 2."}},
        {"poll", {list}},
        {"  POLL  ", {list}},
        {"poll nonsense", {list}},
        {"poll status now", {list}},
        {"pollster", {}},
    });
    EXPECT_EQ(poll.question, "Which colour?");
    EXPECT_EQ(poll.choices, (Lines{"", "1: Red", "2: Blue", "3: Green"}));
    EXPECT_EQ(choicesRedraws, 0);

    // Trimmed commands work. A leading zero still counts as plain digits, so "04" removes choice 4
    // (Teal, just added) and the list is back to three.
    AnnGets({
        {"  poll status ", {"Votes: 0.  Voting is open."}},
        {"poll question   Which hue?  ", {"The question is now: Which hue?"}},
        {"poll add  Teal ", {"Added 4: Teal"}},
        {" poll remove 04 ", {"Removed choice 4."}},
    });
    EXPECT_EQ(poll.question, "Which hue?");
    EXPECT_EQ(poll.choices, (Lines{"", "1: Red", "2: Blue", "3: Green"}));
}

// Bob and the tourist are not owners. Every command, even bare "poll", goes unanswered, and
// nothing changes: no freeze, no close, no question or choice edits, no redraw.
TEST_F(PollControlTest, OwnerCommandsFromAnyoneElseGetNoReplyAndChangeNothing) {
    for (const char* whisper :
         {"poll status", "poll freeze", "poll close", "poll add Pink", "poll question Hijacked?",
          "poll remove 1", "poll", "poll nonsense"}) {
        EXPECT_TRUE(BobSays(whisper).empty()) << whisper;
        EXPECT_TRUE(Chat(kTourist, kTouristSession, whisper).empty()) << whisper;
    }
    EXPECT_EQ(poll.frozen, 0);
    EXPECT_FALSE(poll.settings.closed);
    EXPECT_EQ(poll.question, "Which colour?");
    EXPECT_EQ(poll.ChoiceCount(), 3);
    EXPECT_EQ(choicesRedraws, 0);
}

// When the save fails, the reply starts with the fixed prefix, and the in-memory choice list is
// not changed or redrawn.
TEST_F(PollControlTest, AnOwnersSaveThatFailsIsToldAndChangesNothing) {
    poll.resultsFile = folder.Path("missing-folder/results.txt");
    const Lines reply = AnnSays("poll add Pink");
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].rfind("That could not be saved: ", 0), 0u) << reply[0];
    EXPECT_EQ(poll.ChoiceCount(), 3);
    EXPECT_EQ(choicesRedraws, 0);
}

// Bob's whisper is queued first, so his vote is handled and written before Ann's removal renumbers
// the choices in the same turn.
TEST_F(PollControlTest, WaitingVotesAreWrittenBeforeTheChoicesChange) {
    // Bob votes for Green (3) in the same turn as the removal of 2.
    sdk.QueueWhisper("Bob", kBobSession, "vote 3");
    sdk.QueueWhisper("Ann", kAnnSession, "poll remove 2");
    sdk.ClearCalls();
    bot.PumpTurn();
    EXPECT_EQ(sdk.Whispers(), (Lines{kThanksText, "Removed choice 2."}));
    // Bob's vote was written under the numbering he saw.
    EXPECT_EQ(FileText().substr(FileText().find("[Results]")), "[Results]\r\n337=3\r\n");
}

// OwnersFrom falls back to the bot's own citizen when the text yields no owner. Entries are split
// at commas and trimmed of blanks. Empty, non-numeric, negative and zero entries are dropped, so
// "337,,x,-4,0" gives only 337.
TEST(OwnersTest, ComeFromTheListOrAreTheBotsOwnCitizen) {
    struct Case {
        const char* text;
        std::vector<int32_t> owners;
    };
    const Case cases[] = {
        {"", {812}},
        {"[NOT FOUND]", {812}},
        {"337", {337}},
        {"337, 99 ,1001", {337, 99, 1001}},
        {"337,,x,-4,0", {337}},
        {"none", {812}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OwnersFrom(c.text, 812), c.owners) << c.text;
}

class SwitchPollTest : public PollControlTest {};

// Switching to a file that does not exist creates it and starts an empty poll. The returned value
// is false, and the old file is left byte for byte as it was. The one redraw clears the choice
// list, and voting answers that the poll is not set up.
TEST_F(SwitchPollTest, ANewFileStartsEmptyAndTheOldOneStaysAsItIs) {
    AnnSays("vote 1");
    const std::string before = FileText();
    const std::string next = folder.Path("next.txt");
    EXPECT_FALSE(bot.SwitchPoll(next));
    EXPECT_EQ(poll.resultsFile, next);
    EXPECT_EQ(poll.ChoiceCount(), 0);
    EXPECT_EQ(poll.VoteCount(), 0);
    EXPECT_TRUE(IsOrdinaryFile(next));
    EXPECT_EQ(ReadWholeFile(folder.Path("results.txt")), before);
    EXPECT_EQ(choicesRedraws, 1);
    EXPECT_EQ(AnnSays("vote 1"), Lines{kNotSetUpText});
}

// A loaded file whose closing time is already past the wall clock is closed at once. Because the
// bot is in the world, the final results are announced.
TEST_F(SwitchPollTest, AnExistingFileIsLoadedAndAPastClosingTimeClosesIt) {
    InWorld();
    const std::string next = folder.Path("next.txt");
    WriteRaw(next,
             "[Choices]\r\nQuestion=Lunch?\r\nChoice1=1: Soup\r\n[Poll]\r\n"
             "Closes=2026-12-24T17:00:00Z\r\n[Results]\r\n337=1\r\n");
    sdk.ClearCalls();
    bot.SwitchPoll(next);
    EXPECT_EQ(poll.question, "Lunch?");
    EXPECT_TRUE(poll.settings.closed);
    EXPECT_EQ(sdk.Said(), (Lines{"The poll has closed.  Final results:", "1: Soup - 1 (100%)",
                                 "Total number of votes: 1"}));
}

// An editor that read the file before two votes and saves it after them, then New Poll on the
// same file: the votes are written back, the edit is kept, and their voters cannot vote again.
TEST_F(SwitchPollTest, TheSameFileSavedOverByAnEditorKeepsEveryThankedVote) {
    InWorld();
    const std::string edited =
        "[Choices]\r\nQuestion=Which shade?\r\nChoice1=1: Red\r\nChoice2=2: Blue\r\n";
    AnnSays("vote 3");
    BobSays("vote 2");
    WriteRaw(poll.resultsFile, edited);
    EXPECT_EQ(bot.SwitchPoll(poll.resultsFile).Text(),
              "2 votes missing from the voting file were written back");
    EXPECT_EQ(poll.question, "Which shade?");
    EXPECT_EQ(poll.ChoiceCount(), 2);
    EXPECT_EQ(poll.VoteCount(), 2);
    EXPECT_EQ(FileText(), edited + "[Results]\r\n" + DecimalText(kAnnCitizen) + "=3\r\n" +
                              DecimalText(kBobCitizen) + "=2\r\n");
    EXPECT_EQ(BobSays("vote 1"),
              Lines{"You seem to have already voted for 2: Blue.  Thanks for voting."});
    // Read again as it now is, nothing is missing and nothing is written.
    const std::string before = FileText();
    // A value that tests false means nothing was reported, as for a brand-new file.
    EXPECT_FALSE(bot.SwitchPoll(poll.resultsFile));
    EXPECT_EQ(FileText(), before);
    EXPECT_EQ(poll.VoteCount(), 2);
}

// The failing path throws, and the resultsFile and votes from before the switch are kept
// unchanged.
TEST_F(SwitchPollTest, AFileThatCannotBeUsedKeepsTheRunningPoll) {
    AnnSays("vote 1");
    EXPECT_THROW(bot.SwitchPoll(folder.Path("missing-folder/next.txt")), RuntimeError);
    EXPECT_EQ(poll.resultsFile, folder.Path("results.txt"));
    EXPECT_EQ(poll.VoteCount(), 1);
}

}  // namespace
}  // namespace tally
