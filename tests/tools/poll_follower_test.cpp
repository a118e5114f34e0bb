// The results board's side of the voting file: the follower reads only what a change needs
// (new vote lines from where it stopped, the whole file after any other change), and the results
// object leaves out what viewers must not see.

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "poll/poll_json.h"
#include "tests/case_name.h"
#include "tests/support/temp_folder.h"
#include "tools/tallyboard/board_server.h"
#include "tools/tallyboard/poll_follower.h"

namespace tally {
namespace {

using Outcome = PollFollower::Outcome;

const std::string kHead = CrLfLines(
    {"[Choices]", "Question=Which colour?", "Choice1=1: Red", "Choice2=2: Blue", "[Results]"});

// Choice numbers index the tally directly (slot 0 holds no choice), and a number past the end
// counts as 0; after the NewPoll case, which has one choice, Votes(follower, 2) gives 0 instead of
// reading out of range.
int Votes(const PollFollower& follower, int choice) {
    const PollState& poll = follower.Poll();
    return static_cast<size_t>(choice) < poll.tally.size()
               ? static_cast<int>(poll.tally[static_cast<size_t>(choice)])
               : 0;
}

// Each test starts from a file of two votes (red 1, blue 1) already read whole once, so
// Done().rereads is 1 before the test body runs.
class PollFollowerTest : public TempFolder {
  protected:
    void SetUp() override {
        file = Path("votes.txt");
        WriteRaw(file, kHead + CrLfLines({"101=1", "102=2"}));
        // A follower's first Check has nothing to compare with and reads the whole file.
        ASSERT_EQ(follower.Check(), Outcome::Reread);
        ASSERT_TRUE(follower.Readable()) << follower.Problem();
    }
    std::string file = Path("votes.txt");
    // Declared after file, so the path is set before the follower is built from it.
    PollFollower follower{file};
};

TEST_F(PollFollowerTest, ReadsNewVoteLinesFromWhereItStopped) {
    EXPECT_EQ(follower.Check(), Outcome::Unchanged);
    AppendRaw(file, CrLfLines({"103=2", "104=2"}));
    // Two 7-byte lines were appended, so appendedBytes is 14 and blue goes from 1 to 3 without
    // another reread.
    EXPECT_EQ(follower.Check(), Outcome::Appended);
    EXPECT_EQ(Votes(follower, 1), 1);
    EXPECT_EQ(Votes(follower, 2), 3);
    EXPECT_EQ(follower.Done().rereads, 1u);
    EXPECT_EQ(follower.Done().appendedBytes, CrLfLines({"103=2", "104=2"}).size());
}

TEST_F(PollFollowerTest, ALineStillBeingWrittenIsReadOnceItIsWhole) {
    // A line with no line end is not counted yet: the total stays 2 until "1\r\n" completes it,
    // and the later Check is still an append, not a reread.
    AppendRaw(file, "105=");
    follower.Check();
    EXPECT_EQ(Votes(follower, 1) + Votes(follower, 2), 2);
    AppendRaw(file, "1\r\n");
    EXPECT_EQ(follower.Check(), Outcome::Appended);
    EXPECT_EQ(Votes(follower, 1), 2);
    EXPECT_EQ(follower.Done().rereads, 1u);
}

// change must take no captures, since each lambda in the table becomes this plain function
// pointer; red and blue are the counts expected after the reread.
struct ChangeCase : NamedCase {
    // What happens to the file after it was read with votes 101=1 and 102=2.
    void (*change)(const std::string& file);
    int red;
    int blue;
};

const ChangeCase kChangeCases[] = {
    // A changed vote replaces its line: the file is rewritten.
    {"ChangedVoteByRename",
     [](const std::string& f) {
         ReplaceByRename(f, kHead + CrLfLines({"101=2", "102=2"}));
     },
     0, 2},
    // The same size, written in place by hand.
    {"SameSizeInPlace",
     [](const std::string& f) {
         WriteRaw(f, kHead + CrLfLines({"101=2", "102=2"}));
     },
     0, 2},
    {"Shrank", [](const std::string& f) { WriteRaw(f, kHead + CrLfLines({"101=1"})); }, 1, 0},
    // Grown, but the text before the end changed as well: not an append.
    {"GrewAndChangedBefore",
     [](const std::string& f) {
         WriteRaw(f, kHead + CrLfLines({"101=2", "102=2", "103=2"}));
     },
     0, 3},
    // Lines after a new section are no votes.
    {"SectionAppended",
     [](const std::string& f) {
         // A pure append, yet the result stays red 1 and blue 1, because lines after the new
         // section are settings rather than votes.
         AppendRaw(f, CrLfLines({"[Poll]", "Closed=1"}));
     },
     1, 1},
    {"NewPoll",
     [](const std::string& f) {
         // The new poll has one choice, so blue reads 0 through the bound in Votes.
         ReplaceByRename(f,
                         CrLfLines({"[Choices]", "Question=Next?", "Choice1=1: Yes", "[Results]"}));
     },
     0, 0},
};

class PollFollowerChangeTest : public PollFollowerTest,
                               public testing::WithParamInterface<ChangeCase> {};

TEST_P(PollFollowerChangeTest, IsReadWhole) {
    GetParam().change(file);
    // A change within the same second of the same size shows in the change time alone, which
    // the file system keeps to the nanosecond.
    EXPECT_EQ(follower.Check(), Outcome::Reread);
    EXPECT_TRUE(follower.Readable()) << follower.Problem();
    EXPECT_EQ(Votes(follower, 1), GetParam().red);
    EXPECT_EQ(Votes(follower, 2), GetParam().blue);
}

INSTANTIATE_TEST_SUITE_P(Table, PollFollowerChangeTest, testing::ValuesIn(kChangeCases),
                         CaseName());

TEST_F(PollFollowerTest, FollowsAppendsAgainAfterARewrite) {
    ReplaceByRename(file, kHead + CrLfLines({"101=2", "102=2"}));
    EXPECT_EQ(follower.Check(), Outcome::Reread);
    AppendRaw(file, CrLfLines({"103=1"}));
    // After the rewrite the follower counts appends from the new end again: red 0+1, blue 2.
    EXPECT_EQ(follower.Check(), Outcome::Appended);
    EXPECT_EQ(Votes(follower, 1), 1);
    EXPECT_EQ(Votes(follower, 2), 2);
}

TEST_F(PollFollowerTest, KeepsTheLastGoodPollWhileTheFileCannotBeRead) {
    ASSERT_EQ(::unlink(file.c_str()), 0);
    EXPECT_EQ(follower.Check(), Outcome::Unreadable);
    EXPECT_FALSE(follower.Readable());
    EXPECT_NE(follower.Problem().find("votes.txt"), std::string::npos) << follower.Problem();
    EXPECT_EQ(follower.Poll().question, "Which colour?");
    EXPECT_EQ(Votes(follower, 2), 1);
    // A file that is still missing is reported once; the next Check finds nothing new.
    EXPECT_EQ(follower.Check(), Outcome::Unchanged);

    // A bad vote line: still unreadable, and named.
    WriteRaw(file, kHead + CrLfLines({"101=1", "102=x"}));
    // Unchanged because the follower was already unreadable; the outcome changes only when the
    // file becomes readable again.
    EXPECT_EQ(follower.Check(), Outcome::Unchanged);
    EXPECT_FALSE(follower.Readable());
    EXPECT_NE(follower.Problem().find("line 7"), std::string::npos) << follower.Problem();
    const uint64_t rereads = follower.Done().rereads;
    EXPECT_EQ(follower.Check(), Outcome::Unchanged);
    // A Check on the same bad file must not read it whole again, so rereads stays where it was.
    EXPECT_EQ(follower.Done().rereads, rereads) << "the same bad file was read again";

    ReplaceByRename(file, kHead + CrLfLines({"101=1", "102=2", "103=2"}));
    EXPECT_EQ(follower.Check(), Outcome::Reread);
    EXPECT_TRUE(follower.Readable());
    EXPECT_EQ(Votes(follower, 2), 2);
}

// The good lines appended before the bad one count for nothing: the greyed results the page
// shows are those of the last good read.
TEST_F(PollFollowerTest, ABadAppendedLineMakesItUnreadableAndKeepsTheLastGoodResults) {
    AppendRaw(file, CrLfLines({"103=2", "104=1", "105=abc"}));
    // The bad line is the tenth (seven lines from SetUp plus three), and the two good lines before
    // it are not counted.
    EXPECT_EQ(follower.Check(), Outcome::Unreadable);
    EXPECT_NE(follower.Problem().find("error 13"), std::string::npos) << follower.Problem();
    EXPECT_EQ(Votes(follower, 1), 1);
    EXPECT_EQ(Votes(follower, 2), 1);
    // Only the two votes from SetUp remain; 103 and 104 are dropped along with the bad line.
    EXPECT_EQ(follower.Poll().VoteCount(), 2);
}

TEST(PollFollowerLargeTest, AVoteAddedToAMillionVotesReadsOnlyItsOwnLine) {
    ScratchFolder folder;
    const std::string file = folder.Path("votes.txt");
    std::string text = kHead;
    constexpr int kVotes = 1'000'000;
    for (int citizen = 1; citizen <= kVotes; ++citizen)
        text += std::to_string(citizen) + "=" + std::to_string(1 + citizen % 2) + "\r\n";
    WriteRaw(file, text);
    PollFollower follower(file);
    ASSERT_EQ(follower.Check(), Outcome::Reread);
    for (int vote = 1; vote <= 10; ++vote) {
        AppendRaw(file, CrLfLines({std::to_string(kVotes + vote) + "=1"}));
        ASSERT_EQ(follower.Check(), Outcome::Appended);
    }
    EXPECT_EQ(follower.Done().rereads, 1u);
    // Citizens 1000001 to 1000010 all have seven digits, so each line is 11 bytes and ten of them
    // make 110.
    EXPECT_EQ(follower.Done().appendedBytes, 10 * std::string("1000001=1\r\n").size());
    EXPECT_EQ(Votes(follower, 1) + Votes(follower, 2), kVotes + 10);
}

// ---- What the board serves of a poll ----

PollState Poll(bool hide, bool closed) {
    PollState poll;
    ResetPoll(poll);
    poll.question = "Which colour?";
    poll.choices = {"", "1: Red", "2: Blue"};
    // The tally is set directly to red 1 and blue 2, while AddVote supplies the citizen numbers
    // that must never reach the JSON.
    poll.tally = {0.0f, 1.0f, 2.0f};
    poll.AddVote(424242, 1);
    poll.AddVote(535353, 2);
    poll.AddVote(646464, 2);
    poll.welcomeText = "Welcome!";
    poll.settings.hideResults = hide;
    poll.settings.closed = closed;
    return poll;
}

struct JsonCase : NamedCase {
    bool hide;
    bool closed;
    bool readable;
    std::string json;
};

// Of 3 votes, 1 gives percent 33 and 2 gives percent 66 but meter 67: percent drops the fraction
// of 66.67 while meter rounds it.
const std::string kShown =
    "\"choices\": [{\"number\": 1, \"text\": \"1: Red\", \"votes\": 1, \"percent\": 33, "
    "\"meter\": 33}, {\"number\": 2, \"text\": \"2: Blue\", \"votes\": 2, \"percent\": 66, "
    "\"meter\": 67}], \"total\": 3, ";
// With results hidden, each choice keeps its number and text but loses votes, percent and meter;
// the total of 3 stays.
const std::string kHidden =
    "\"choices\": [{\"number\": 1, \"text\": \"1: Red\"}, {\"number\": 2, \"text\": \"2: Blue\"}], "
    "\"total\": 3, ";
const std::string kWelcome = "\"welcome\": {\"enabled\": 0, \"message\": \"Welcome!\"}, ";

// The whole string is compared, so key order, spacing and the one-line form are fixed here.
std::string Expected(bool readable, const std::string& choices, bool closed, bool hide) {
    return std::string("{\"readable\": ") + (readable ? "true" : "false") +
           ", \"question\": \"Which colour?\", " + choices + kWelcome +
           "\"poll\": {\"closes\": null, \"closed\": " + (closed ? "true" : "false") +
           ", \"hideResults\": " + (hide ? "true" : "false") +
           ", \"allowChange\": false, \"frozen\": false}}";
}

// Counts are hidden only while hideResults is set and the poll is open; an unreadable poll still
// serves its last results, marked readable false.
const JsonCase kJsonCases[] = {
    {"Open", false, false, true, Expected(true, kShown, false, false)},
    {"HiddenWhileOpen", true, false, true, Expected(true, kHidden, false, true)},
    {"HiddenUntilClosed", true, true, true, Expected(true, kShown, true, true)},
    {"Unreadable", false, false, false, Expected(false, kShown, false, false)},
    {"HiddenAndUnreadable", true, false, false, Expected(false, kHidden, false, true)},
};

class BoardJsonTest : public testing::TestWithParam<JsonCase> {};

TEST_P(BoardJsonTest, HasNoCitizenAndNoHiddenCount) {
    const std::string json =
        BoardJson(Poll(GetParam().hide, GetParam().closed), GetParam().readable);
    EXPECT_EQ(json, GetParam().json);
    EXPECT_EQ(json.find("424242"), std::string::npos);
    // A newline would split the JSON across lines, and BoardEvent sends it as a single data line.
    EXPECT_EQ(json.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, BoardJsonTest, testing::ValuesIn(kJsonCases), CaseName());

TEST(BoardEventTest, IsOneDataLineAndABlankLine) {
    EXPECT_EQ(BoardEvent("{\"a\": 1}"), "data: {\"a\": 1}\n\n");
}

}  // namespace
}  // namespace tally
