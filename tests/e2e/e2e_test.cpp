// The road of one vote through real processes, a restart on the same voting file, and the
// faults a running bot must survive: the universe going away, SIGKILL during a burst of votes,
// visitors flooding the bot or sending whispers at the line limit, and a voting file that can no
// longer be written.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "poll/poll_state.h"
#include "program_run.h"
#include "settings/ini.h"
#include "tests/simworld/sim_processes.h"

namespace tally::e2e {
namespace {

using simtest::CitizenArgs;
using simtest::TouristArgs;
using simtest::VisitProcess;
using simtest::WorldProcess;

// The owner's number sits just below the voters' range, which runs from 3000 to 3039 for 40
// voters, so the owner is never one of them.
constexpr const char* kWorld = "Plaza";
constexpr const char* kBot = "Tallyhand";
constexpr int kOwner = 2999;
constexpr const char* kOwnerPassword = "owner-pw";
constexpr int kFirstVoter = 3000;
constexpr int kVoters = 40;

// Builds the universe file with CRLF line ends: one world, the owner and every voter as citizens,
// and a privilege password for each of them. For example, i = 0 gives citizen 3000 named Voter0
// with password pw-0.
std::string Universe() {
    std::ostringstream text;
    text << "[Worlds]\r\n" << kWorld << "=1\r\n[Citizens]\r\n" << kOwner << "=Owner\r\n";
    for (int i = 0; i < kVoters; ++i)
        text << kFirstVoter + i << "=Voter" << i << "\r\n";
    text << "[Privileges]\r\n" << kOwner << "=" << kOwnerPassword << "\r\n";
    for (int i = 0; i < kVoters; ++i)
        text << kFirstVoter + i << "=pw-" << i << "\r\n";
    return text.str();
}

// The password must match the one Universe gives the same number: Voter(1) logs in as citizen 3001
// with pw-1.
std::vector<std::string> Voter(int i) {
    return CitizenArgs(kWorld, kFirstVoter + i, "pw-" + std::to_string(i));
}

std::string FromBot(const std::string& text) {
    return std::string("whisper from ") + kBot + ": " + text;
}

// The welcome text takes the Message in SetUp's voting file, with %p and %q filled in. Only
// Voter(0)'s name fits it, so only that visitor can wait for it.
const std::string kWelcome = FromBot("Welcome, Voter0! Today's question: Which colour?");
const std::string kThanks = FromBot(
    "Thank you.  Your vote has been recorded.  Say 'results' to find out the current results "
    "of this poll.");
const std::string kHowToVote =
    FromBot("To vote, whisper to me 'vote #', where '#' is the number of the choice you support.");

// The votes a voting file holds, as LoadPoll reads them: citizen -> choice, in file order.
std::vector<std::pair<int, int>> VotesIn(const std::string& path) {
    // A fresh IniFiles and a reset poll mean that the result comes from the file at path alone.
    IniFiles ini;
    PollState poll;
    ResetPoll(poll);
    LoadPoll(ini, poll, path);
    std::vector<std::pair<int, int>> votes;
    for (size_t i = 1; i < poll.votes.size(); ++i)
        votes.emplace_back(poll.votes[i].citizen, poll.votes[i].choice);
    return votes;
}

// Members are built in the order they are declared, before SetUp runs. Each test therefore has its
// own temporary folder, a new world process for Universe(), and an update site. SetUp only checks
// that these came up and writes the voting file.
class EndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world->Started());
        ASSERT_NE(site.Port(), 0);
        // The voting file lives in the temporary folder, so it goes away with the fixture.
        votingFile = m_files.filePath("votes.txt").toStdString();
        // Binary mode keeps the CRLF line ends exactly as written. The file offers three choices
        // and turns the welcome whisper on.
        std::ofstream(votingFile, std::ios::binary)
            << "[Choices]\r\nQuestion=Which colour?\r\nChoice1=1: Red\r\nChoice2=2: Blue\r\n"
               "Choice3=3: Green\r\n[WelcomeMessage]\r\nEnabled=1\r\n"
               "Message=Welcome, %p! Today's question: %q\r\n";
    }

    // A program folder with settings for the test universe and voting file.
    std::unique_ptr<ProgramRun> NewProgram() {
        // Every call makes a new program folder, but all of them point at the same votingFile.
        // This is how a second program can read the votes of a first one.
        auto program = std::make_unique<ProgramRun>();
        program->WriteConfig({kBot, std::to_string(kOwner), kOwnerPassword, kWorld, votingFile,
                              world->Port(), site.Port()});
        return program;
    }

    std::unique_ptr<VisitProcess> Visit(const std::vector<std::string>& args) {
        auto visitor = std::make_unique<VisitProcess>(world->Port(), args);
        // The wait uses EXPECT, not ASSERT, so a failed login still returns the visitor, and the
        // test's later waits then fail.
        EXPECT_TRUE(visitor->WaitForLine("login 0", true));
        return visitor;
    }

    QTemporaryDir m_files;
    std::unique_ptr<WorldProcess> world = std::make_unique<WorldProcess>(Universe());
    QuietUpdateSite site;
    std::string votingFile;
};

TEST_F(EndToEnd, RoadOfOneVote) {
    auto program = NewProgram();
    std::string pollWindow = program->StartAndLogIn();
    ASSERT_FALSE(pollWindow.empty()) << "the poll window did not appear";

    auto voter = Visit(Voter(0));
    EXPECT_TRUE(voter->WaitForLine(kWelcome)) << "no welcome whisper";

    // The listing lines are checked with HasLine only after kHowToVote has arrived, which relies
    // on the listing coming before that line.
    voter->Send(std::string("whisper ") + kBot + " choices");
    ASSERT_TRUE(voter->WaitForLine(kHowToVote));
    EXPECT_TRUE(voter->HasLine(FromBot("The current question is:  Which colour?")));
    EXPECT_TRUE(voter->HasLine(FromBot("2: Blue")));

    voter->Send(std::string("whisper ") + kBot + " vote 2");
    ASSERT_TRUE(voter->WaitForLine(kThanks));
    // A second vote is refused, and the reply names the first choice, 2: Blue.
    voter->Send(std::string("whisper ") + kBot + " vote 1");
    EXPECT_TRUE(voter->WaitForLine(
        FromBot("You seem to have already voted for 2: Blue.  Thanks for voting.")));

    auto tourist = Visit(TouristArgs(kWorld, "Guest"));
    tourist->Send(std::string("whisper ") + kBot + " vote 1");
    EXPECT_TRUE(tourist->WaitForLine(FromBot("Sorry, tourists aren't allowed to vote.")));

    // With one vote for choice 2, Blue holds 1 of 1, which is 100%, and Red holds 0%.
    voter->Send(std::string("whisper ") + kBot + " results");
    EXPECT_TRUE(voter->WaitForLine(FromBot("Total number of votes: 1")));
    EXPECT_TRUE(voter->HasLine(FromBot("2: Blue - 1 (100%)")));
    EXPECT_TRUE(voter->HasLine(FromBot("1: Red - 0 (0%)")));

    // Frozen: a vote is refused; thawed: it is taken.
    ASSERT_TRUE(program->Keys(pollWindow, "ctrl+f"));
    auto second = Visit(Voter(1));
    second->Send(std::string("whisper ") + kBot + " vote 3");
    EXPECT_TRUE(second->WaitForLine(
        FromBot("The owner of this bot has frozen the current poll.  Voting is now paused.")));
    ASSERT_TRUE(program->Keys(pollWindow, "ctrl+f"));
    second->Send(std::string("whisper ") + kBot + " vote 3");
    EXPECT_TRUE(second->WaitForLine(kThanks));

    // Exit asks first; Yes (the default button) ends the program.
    ASSERT_TRUE(program->Keys(pollWindow, "ctrl+x"));
    // Return presses the dialog's default button, which is Yes.
    const std::string confirm = program->WaitForWindow("Confirm");
    ASSERT_FALSE(confirm.empty()) << "Exit did not ask";
    ASSERT_TRUE(program->Keys(confirm, "Return"));
    EXPECT_EQ(program->WaitForExit(), 0);

    // Votes are compared in file order: voter 0's 2, then voter 1's 3 taken after the thaw.
    std::vector<std::pair<int, int>> expected{{kFirstVoter, 2}, {kFirstVoter + 1, 3}};
    EXPECT_EQ(VotesIn(votingFile), expected);
}

// The inner scope ends the first program and its visitor before the second program starts on the
// same voting file.
TEST_F(EndToEnd, RestartKeepsThePollAndItsVoters) {
    {
        auto program = NewProgram();
        std::string pollWindow = program->StartAndLogIn();
        ASSERT_FALSE(pollWindow.empty());
        auto voter = Visit(Voter(0));
        voter->Send(std::string("whisper ") + kBot + " vote 1");
        ASSERT_TRUE(voter->WaitForLine(kThanks));
        ASSERT_TRUE(program->Keys(pollWindow, "ctrl+x"));
        const std::string confirm = program->WaitForWindow("Confirm");
        ASSERT_FALSE(confirm.empty()) << "Exit did not ask";
        ASSERT_TRUE(program->Keys(confirm, "Return"));
        ASSERT_EQ(program->WaitForExit(), 0);
    }
    auto program = NewProgram();
    ASSERT_FALSE(program->StartAndLogIn().empty());

    auto voter = Visit(Voter(0));
    // The welcome can only come back if the second program read the welcome settings from the
    // file.
    EXPECT_TRUE(voter->WaitForLine(kWelcome)) << "welcome settings not back";
    voter->Send(std::string("whisper ") + kBot + " vote 3");
    // The refusal quotes Red, the vote the first run recorded, so stored votes survive a restart.
    EXPECT_TRUE(voter->WaitForLine(
        FromBot("You seem to have already voted for 1: Red.  Thanks for voting.")));
    voter->Send(std::string("whisper ") + kBot + " choices");
    EXPECT_TRUE(voter->WaitForLine(kHowToVote));
    EXPECT_TRUE(voter->HasLine(FromBot("3: Green")));

    std::vector<std::pair<int, int>> expected{{kFirstVoter, 1}};
    EXPECT_EQ(VotesIn(votingFile), expected);
}

TEST_F(EndToEnd, UniverseGoneShowsTheBoxThenEnds) {
    auto program = NewProgram();
    ASSERT_FALSE(program->StartAndLogIn().empty());
    auto voter = Visit(Voter(0));
    voter->Send(std::string("whisper ") + kBot + " vote 2");
    ASSERT_TRUE(voter->WaitForLine(kThanks));

    // With the universe killed, the program must show an Error box and exit with 0 once it is
    // closed. The vote it already thanked must still be in the file.
    world->Kill();
    std::string box = program->WaitForWindow("Error");
    ASSERT_FALSE(box.empty()) << "no disconnect box";
    ASSERT_TRUE(program->Keys(box, "Return"));
    EXPECT_EQ(program->WaitForExit(), 0);

    std::vector<std::pair<int, int>> expected{{kFirstVoter, 2}};
    EXPECT_EQ(VotesIn(votingFile), expected);
}

TEST_F(EndToEnd, SigkillDuringABurstLosesNoThankedVote) {
    auto program = NewProgram();
    ASSERT_FALSE(program->StartAndLogIn().empty());
    std::vector<std::unique_ptr<VisitProcess>> voters;
    for (int i = 0; i < kVoters; ++i)
        voters.push_back(Visit(Voter(i)));
    for (int i = 0; i < kVoters; ++i)
        voters[i]->Send(std::string("whisper ") + kBot + " vote " + std::to_string(1 + i % 3));
    // Kill as soon as the first thanks is out; some votes may not have been handled yet.
    ASSERT_TRUE(voters[0]->WaitForLine(kThanks));
    program->KillHard();

    std::map<int, int> inFile;
    // The file left behind by SIGKILL must still load without throwing.
    ASSERT_NO_THROW({
        for (auto [citizen, choice] : VotesIn(votingFile))
            inFile[citizen] = choice;
    });
    int thanked = 0;
    // Only voters who saw the thanks are checked. A vote that was never thanked may or may not be
    // in the file.
    for (int i = 0; i < kVoters; ++i) {
        if (!voters[i]->SawLine(kThanks))
            continue;
        ++thanked;
        ASSERT_TRUE(inFile.count(kFirstVoter + i)) << "thanked vote of voter " << i << " lost";
        EXPECT_EQ(inFile[kFirstVoter + i], 1 + i % 3);
    }
    // At least voter 0 was thanked, since the test waited for that line before the kill.
    EXPECT_GE(thanked, 1);
}

TEST_F(EndToEnd, FloodOfWhispersAndGarbage) {
    auto program = NewProgram();
    ASSERT_FALSE(program->StartAndLogIn().empty());
    auto flooder = Visit(Voter(0));
    const std::string whisper = std::string("whisper ") + kBot + " ";
    // Only the first "vote 1" can count. The later ones, "VOTE 2", "vote 99", "vote -1e400", "vote
    // &HFFFF" and the binary or 4000-byte texts, must record nothing, as the expected file at 274
    // shows.
    const std::vector<std::string> texts{"vote 1",
                                         "results",
                                         "choices",
                                         "vote 99",
                                         "VOTE 2",
                                         "\x01\x02\xff\xfe",
                                         std::string(4000, 'x'),
                                         "vote -1e400",
                                         "vote &HFFFF",
                                         "resultsresults"};
    constexpr int kFloodWhispers = 3000;
    // 3000 whispers go through the ten texts 300 times, and none of them wait for a reply.
    for (int i = 0; i < kFloodWhispers; ++i)
        flooder->Send(whisper + texts[i % texts.size()]);

    // Another visitor is still served, correctly, while the flood is handled.
    auto voter = Visit(Voter(1));
    voter->Send(whisper + "vote 3");
    EXPECT_TRUE(voter->WaitForLine(kThanks));
    // Running() shows that the flood did not end the program.
    EXPECT_TRUE(program->Running());

    std::vector<std::pair<int, int>> expected{{kFirstVoter, 1}, {kFirstVoter + 1, 3}};
    EXPECT_EQ(VotesIn(votingFile), expected);
}

TEST_F(EndToEnd, AWhisperAtTheLineLimitIsInputNotTheEndOfTheBot) {
    auto program = NewProgram();
    ASSERT_FALSE(program->StartAndLogIn().empty());
    // Forwarded to the bot, this whisper would be a few bytes over the protocol's line limit.
    auto kicker = Visit(TouristArgs(kWorld, "Kicker"));
    // Sent by a tourist, the overlong whisper cannot add a vote. Only voter 0's vote should end up
    // in the file.
    kicker->Send(std::string("whisper ") + kBot + " " + std::string(16370, 'x'));

    auto voter = Visit(Voter(0));
    voter->Send(std::string("whisper ") + kBot + " vote 2");
    EXPECT_TRUE(voter->WaitForLine(kThanks));
    EXPECT_TRUE(program->Running());
    EXPECT_EQ(VotesIn(votingFile), (std::vector<std::pair<int, int>>{{kFirstVoter, 2}}));
}

TEST_F(EndToEnd, TheVoteWriteNoticeDoesNotSilenceTheBot) {
    auto program = NewProgram();
    std::string pollWindow = program->StartAndLogIn();
    ASSERT_FALSE(pollWindow.empty());
    // The voting file can no longer be written: a folder stands in its place.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(votingFile)));
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(votingFile)));

    const std::string notRecorded =
        FromBot("Sorry, your vote could not be recorded.  Please try again later.");
    auto first = Visit(Voter(0));
    first->Send(std::string("whisper ") + kBot + " vote 1");
    // The visitor is told about the failure, and the operator gets an Error window.
    ASSERT_TRUE(first->WaitForLine(notRecorded));
    std::string notice = program->WaitForWindow("Error");
    ASSERT_FALSE(notice.empty()) << "the operator was not told";

    // While the notice stands unanswered, others are still answered.
    auto second = Visit(Voter(1));
    second->Send(std::string("whisper ") + kBot + " vote 2");
    EXPECT_TRUE(second->WaitForLine(notRecorded));
    second->Send(std::string("whisper ") + kBot + " choices");
    // Requests that do not write the file, such as "choices", are still answered normally.
    EXPECT_TRUE(second->WaitForLine(kHowToVote));
    EXPECT_TRUE(program->Running());
}

TEST_F(EndToEnd, AFloodOfResultsFromOneVisitorHoldsUpNobody) {
    auto program = NewProgram();
    ASSERT_FALSE(program->StartAndLogIn().empty());
    auto flooder = Visit(Voter(0));
    // The vote comes first, so that every "results" whisper has a tally to report.
    flooder->Send(std::string("whisper ") + kBot + " vote 1");
    ASSERT_TRUE(flooder->WaitForLine(kThanks));
    // 10000 "results" whispers are queued without waiting. Another visitor's vote must still be
    // thanked and written after flooder's.
    constexpr int kFloodWhispers = 10000;
    for (int i = 0; i < kFloodWhispers; ++i)
        flooder->Send(std::string("whisper ") + kBot + " results");

    auto voter = Visit(Voter(1));
    voter->Send(std::string("whisper ") + kBot + " vote 2");
    EXPECT_TRUE(voter->WaitForLine(kThanks));
    EXPECT_TRUE(program->Running());
    EXPECT_EQ(VotesIn(votingFile),
              (std::vector<std::pair<int, int>>{{kFirstVoter, 1}, {kFirstVoter + 1, 2}}));
}

}  // namespace
}  // namespace tally::e2e
