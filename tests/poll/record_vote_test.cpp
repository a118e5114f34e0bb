/*
 * Checks that RecordVote writes a vote line to the poll's results file and changes the in-memory
 * votes, tally and earlier-vote lookup only when that write lands. The fixture holds one PollState
 * whose resultsFile lies in a temporary folder. Load writes raw text, resets the poll and loads
 * it, so each test calls Load before voting. FailureOf turns a thrown RuntimeError into its
 * failure number, or gives nothing when the vote went through. The cases cover a plain append,
 * reloading, choices added while running, a [Results] section moved to the end, failed writes and
 * out-of-range choices.
 */
#include <signal.h>
#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "poll/poll_state.h"
#include "tests/case_name.h"
#include "tests/failure_number.h"
#include "tests/support/ini_folder.h"

namespace tally {
namespace {

const std::string kChoices =
    "[Choices]\r\nQuestion=Which colour?\r\nChoice1=1: Red\r\nChoice2=2: Blue\r\n";

class RecordVoteTest : public IniFolder {
  protected:
    void SetUp() override {
        IniFolder::SetUp();
        // The path is set before any Load, so every Load, RecordVote and ReadRaw in a test works
        // on the same file.
        m_poll.resultsFile = Path("results.txt");
    }
    void Load(const std::string& text) {
        WriteRaw(m_poll.resultsFile, text);
        ResetPoll(m_poll);
        LoadPoll(ini, m_poll, m_poll.resultsFile);
    }
    // Only RuntimeError is caught; any other exception leaves the test. std::nullopt means
    // RecordVote returned normally.
    std::optional<Failure> FailureOf(int32_t citizen, int16_t choice) {
        try {
            RecordVote(ini, m_poll, citizen, choice);
        } catch (const RuntimeError& e) {
            return e.Number();
        }
        return std::nullopt;
    }

    PollState m_poll;
};

TEST_F(RecordVoteTest, AddsTheLineTheColumnAndTheCount) {
    // One earlier vote (citizen 337 for choice 1) is on file, so the new vote becomes the second.
    Load(kChoices + "[Results]\r\n337=1\r\n");
    RecordVote(ini, m_poll, 812, 2);
    EXPECT_EQ(ReadRaw(m_poll.resultsFile), kChoices + "[Results]\r\n337=1\r\n812=2\r\n");
    ASSERT_EQ(m_poll.VoteCount(), 2);
    // Votes are indexed from 1 in file order: 337 is votes[1], so 812 is votes[2].
    EXPECT_EQ(m_poll.votes[2].citizen, 812);
    EXPECT_EQ(m_poll.votes[2].choice, 2);
    // The tally is indexed by choice with slot 0 unused: {0, 1, 1} is one vote for choice 1 (337)
    // and one for choice 2 (812).
    EXPECT_EQ(m_poll.tally, (std::vector<float>{0, 1, 1}));
    ASSERT_NE(m_poll.EarlierVote(812), nullptr);
    EXPECT_EQ(m_poll.EarlierVote(812)->choice, 2);
}

TEST_F(RecordVoteTest, RecordedVotesLoadBackTheSame) {
    Load(kChoices);
    // A negative citizen and the largest int32_t must survive the trip through the file's text.
    const std::vector<std::pair<int32_t, int16_t>> votes = {{812, 2}, {-5, 1}, {2147483647, 2}};
    for (auto [citizen, choice] : votes)
        RecordVote(ini, m_poll, citizen, choice);
    // Forget drops the parsed copy IniFiles keeps, so `again` is loaded from the bytes on disk.
    ini.Forget();
    PollState again;
    LoadPoll(ini, again, m_poll.resultsFile);
    ASSERT_EQ(again.VoteCount(), 3);
    for (size_t i = 0; i < votes.size(); ++i) {
        EXPECT_EQ(again.votes[i + 1].citizen, votes[i].first);
        EXPECT_EQ(again.votes[i + 1].choice, votes[i].second);
    }
    EXPECT_EQ(again.tally, m_poll.tally);
}

TEST_F(RecordVoteTest, VoterWhoseLineWasNotLoadedVotesAgainAndOnlyTheNewVoteCounts) {
    Load("[Choices]\r\nQuestion=Q\r\n[Results]\r\n812=1\r\n");
    // The file defines no choices when it is loaded, so 812's line is not counted as a vote.
    ASSERT_EQ(m_poll.VoteCount(), 0);
    // The choices editor adds choices while the bot runs.
    IniFiles().Write("1: a", "Choices", "Choice1", m_poll.resultsFile);
    IniFiles().Write("2: b", "Choices", "Choice2", m_poll.resultsFile);
    // The state is updated by hand to match what the editor wrote, with the unused slot 0 first.
    m_poll.choices = {"", "1: a", "2: b"};
    m_poll.tally.resize(3, 0.0f);
    RecordVote(ini, m_poll, 812, 2);
    PollState again;
    LoadPoll(ini, again, m_poll.resultsFile);
    // After the reload, 812 counts once, for choice 2, and the old choice 1 gets nothing.
    ASSERT_EQ(again.VoteCount(), 1);
    EXPECT_EQ(again.votes[1].choice, 2);
    EXPECT_EQ(again.tally, (std::vector<float>{0, 0, 1}));
}

TEST_F(RecordVoteTest, ResultsBeforeAnotherSectionMovesLastOnceThenVotesAreAppended) {
    const std::string welcome = "[WelcomeMessage]\r\nEnabled=1\r\nMessage=Hi %p\r\n";
    Load("[Results]\r\n337=1\r\n" + kChoices + welcome);
    // A rewrite renames a new file into place and gets a new inode; an append keeps the inode.
    const ino_t before = Inode(m_poll.resultsFile);
    RecordVote(ini, m_poll, 812, 2);
    EXPECT_EQ(ReadRaw(m_poll.resultsFile), kChoices + welcome + "[Results]\r\n337=1\r\n812=2\r\n");
    const ino_t moved = Inode(m_poll.resultsFile);
    EXPECT_NE(moved, before);
    for (int32_t citizen : {5, 6, 7})
        RecordVote(ini, m_poll, citizen, 1);
    EXPECT_EQ(Inode(m_poll.resultsFile), moved) << "every later vote is an append";
    EXPECT_EQ(ReadRaw(m_poll.resultsFile),
              kChoices + welcome + "[Results]\r\n337=1\r\n812=2\r\n5=1\r\n6=1\r\n7=1\r\n");
    // Choice 1 has 337, 5, 6 and 7; choice 2 has 812.
    EXPECT_EQ(m_poll.tally, (std::vector<float>{0, 4, 1}));
}

// file maps the test folder to the path the vote is written to; number is the failure RecordVote
// must report.
struct FailedWrite : NamedCase {
    std::string (*file)(const std::string& dir);
    Failure number;
};

// The three rows are a folder that does not exist, the test folder itself, and an empty path.
const std::vector<FailedWrite> kFailedWrites = {
    {"MissingFolder", [](const std::string& d) { return d + "/gone/results.txt"; },
     Failure::InvalidPath},
    {"FolderAsFile", [](const std::string& d) { return d; }, Failure::PathFileAccess},
    {"NoFileName", [](const std::string&) { return std::string(); }, Failure::InvalidPath},
};

class RecordVoteFailureTest : public RecordVoteTest,
                              public testing::WithParamInterface<FailedWrite> {};

TEST_P(RecordVoteFailureTest, NothingIsCountedThatIsNotInTheFile) {
    Load(kChoices + "[Results]\r\n337=1\r\n");
    // The path is swapped only after Load, so the poll holds a loaded vote when the write fails.
    m_poll.resultsFile = GetParam().file(m_dir);
    EXPECT_EQ(FailureOf(812, 2), GetParam().number);
    // Nothing changed: only 337's vote, tally {0, 1, 0}, and no earlier vote found for 812.
    EXPECT_EQ(m_poll.VoteCount(), 1);
    EXPECT_EQ(m_poll.tally, (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(m_poll.EarlierVote(812), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordVoteFailureTest, testing::ValuesIn(kFailedWrites),
                         CaseName());

TEST_F(RecordVoteTest, FullDiskLeavesFileVotesAndTallyAsTheyWere) {
    Load(kChoices + "[Results]\r\n337=1\r\n");
    const std::string before = ReadRaw(m_poll.resultsFile);
    std::optional<Failure> failure;
    {
        // The limit leaves room for 2 more bytes, fewer than the 7 of "812=2\r\n". It holds only
        // inside the braces, so the checks after them read freely.
        FileSizeLimit tight(before.size() + 2);
        failure = FailureOf(812, 2);
    }
    EXPECT_EQ(failure, Failure::DiskFull);
    EXPECT_EQ(ReadRaw(m_poll.resultsFile), before);
    EXPECT_EQ(m_poll.VoteCount(), 1);
    EXPECT_EQ(m_poll.tally, (std::vector<float>{0, 1, 0}));
}

TEST_F(RecordVoteTest, ChoiceOutsideTheChoicesIsRefusedBeforeWriting) {
    Load(kChoices);
    // With two choices only 1 and 2 are valid. 0, 3 and -1 are each refused, and the file and the
    // vote count stay as loaded.
    for (int16_t choice : {int16_t{0}, int16_t{3}, int16_t{-1}}) {
        EXPECT_EQ(FailureOf(812, choice), Failure::SubscriptOutOfRange) << choice;
    }
    EXPECT_EQ(ReadRaw(m_poll.resultsFile), kChoices);
    EXPECT_EQ(m_poll.VoteCount(), 0);
}

}  // namespace
}  // namespace tally
