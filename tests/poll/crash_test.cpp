// A vote that RecordVote has returned from must survive the program being killed at any moment
// afterwards, and the file must load at every instant. A child process records votes (and now
// and then rewrites another section) and reports each vote through a pipe once RecordVote has
// returned; the parent kills it with SIGKILL at a random moment and loads the file.

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "poll/poll_state.h"
#include "tests/support/ini_folder.h"

namespace tally {
namespace {

constexpr int kRounds = 40;
constexpr auto kTimeBudget = std::chrono::seconds(15);
constexpr int kMaxVotesPerChild = 20000;
constexpr int32_t kCitizensPerRound = 1000000;

struct Report {
    int32_t citizen;
    int32_t choice;
};

// The child: exits only through _exit, never returns into the test runner.
[[noreturn]] void RecordUntilKilled(const std::string& file, int32_t firstCitizen, int out) {
    try {
        IniFiles ini;
        PollState poll;
        ResetPoll(poll);
        poll.resultsFile = file;
        LoadPoll(ini, poll, file);
        for (int i = 0; i < kMaxVotesPerChild; ++i) {
            Report report{firstCitizen + i, 1 + i % 2};
            RecordVote(ini, poll, report.citizen, static_cast<int16_t>(report.choice));
            if (::write(out, &report, sizeof report) != sizeof report)
                ::_exit(3);
            if (i % 5 == 4)  // a rewrite of the whole file, since [Results] stays last
                ini.Write("Welcome " + std::to_string(report.citizen) + "\nline two",
                          "WelcomeMessage", "Message", file);
        }
    } catch (const RuntimeError&) {
        ::_exit(2);
    }
    ::_exit(0);
}

// What the parent saw over all rounds.
struct KillRounds {
    size_t reportedVotes = 0;
    int killedWhileRecording = 0;
};

// Rounds of: a child records (child(firstCitizen, pipe) never returns), the parent kills it at a
// random moment, then check(reported votes of the round) looks at the file.
template <typename Child, typename Check>
KillRounds RunKillRounds(Child child, Check check) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMicroseconds(0, 40000);

    KillRounds result;
    const auto deadline = std::chrono::steady_clock::now() + kTimeBudget;
    for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int pipeEnds[2];
        EXPECT_EQ(::pipe(pipeEnds), 0);
        pid_t pid = ::fork();
        EXPECT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeEnds[0]);
            child((round + 1) * kCitizensPerRound, pipeEnds[1]);
        }
        ::close(pipeEnds[1]);
        // From the first reported vote on, the child is recording; the kill falls at a random
        // moment after it.
        std::vector<Report> reported;
        Report report{};
        if (::read(pipeEnds[0], &report, sizeof report) == sizeof report)
            reported.push_back(report);
        int wait = killAfterMicroseconds(random);
        struct timespec pause = {wait / 1000000, (wait % 1000000) * 1000L};
        ::nanosleep(&pause, nullptr);
        ::kill(pid, SIGKILL);
        while (::read(pipeEnds[0], &report, sizeof report) == sizeof report)
            reported.push_back(report);
        ::close(pipeEnds[0]);
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status))
            ++result.killedWhileRecording;
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0)
            << "child failed with " << WEXITSTATUS(status);
        result.reportedVotes += reported.size();
        check(reported);
        if (::testing::Test::HasFatalFailure())
            break;
    }
    return result;
}

using CrashTest = IniFolder;

TEST_F(CrashTest, EveryReportedVoteSurvivesSigkill) {
    const std::string file = Path("results.txt");
    WriteRaw(file, "[Choices]\r\nQuestion=Q\r\nChoice1=1: a\r\nChoice2=2: b\r\n");
    std::vector<Report> reported;
    const KillRounds rounds = RunKillRounds(
        [&](int32_t firstCitizen, int out) { RecordUntilKilled(file, firstCitizen, out); },
        [&](const std::vector<Report>& round) {
            reported.insert(reported.end(), round.begin(), round.end());
            ini.Forget();
            PollState poll;
            ResetPoll(poll);
            ASSERT_NO_THROW(LoadPoll(ini, poll, file));
            for (const Report& vote : reported) {
                const VoteColumn* found = poll.EarlierVote(vote.citizen);
                ASSERT_NE(found, nullptr) << "lost vote of " << vote.citizen;
                EXPECT_EQ(found->choice, vote.choice);
            }
            const std::string welcome = IniFiles().Read("WelcomeMessage", "Message", file);
            EXPECT_TRUE(welcome == kIniNotFound || welcome.rfind("Welcome ", 0) == 0) << welcome;
        });
    RecordProperty("reported_votes", static_cast<int>(rounds.reportedVotes));
    RecordProperty("kills_while_recording", rounds.killedWhileRecording);
    EXPECT_GT(rounds.reportedVotes, 0u);
    EXPECT_GT(rounds.killedWhileRecording, 0);
}

// Changed votes: a few citizens change their vote again and again, each change a rewrite of
// the file. Whatever the moment of the kill, the file holds one line per citizen, with the last
// reported choice (or the change under way at the kill).
constexpr int32_t kChangingCitizens = 20;

int32_t PlannedChoice(int step) {
    return 1 + (step / kChangingCitizens) % 3;
}

[[noreturn]] void ChangeUntilKilled(const std::string& file, int out) {
    try {
        IniFiles ini;
        PollState poll;
        ResetPoll(poll);
        poll.resultsFile = file;
        LoadPoll(ini, poll, file);
        for (int step = 0; step < kMaxVotesPerChild; ++step) {
            Report report{1 + step % kChangingCitizens, PlannedChoice(step)};
            if (const VoteColumn* earlier = poll.EarlierVote(report.citizen);
                earlier && earlier->choice == report.choice)
                report.choice = 1 + report.choice % 3;  // a change, never the same choice
            RecordVote(ini, poll, report.citizen, static_cast<int16_t>(report.choice));
            if (::write(out, &report, sizeof report) != sizeof report)
                ::_exit(3);
        }
    } catch (const RuntimeError&) {
        ::_exit(2);
    }
    ::_exit(0);
}

TEST_F(CrashTest, AChangedVoteSurvivesSigkillWithOneLinePerCitizen) {
    const std::string file = Path("results.txt");
    WriteRaw(file,
             "[Choices]\r\nQuestion=Q\r\nChoice1=1: a\r\nChoice2=2: b\r\nChoice3=3: c\r\n"
             "[Poll]\r\nAllowChange=1\r\n");
    std::map<int32_t, int32_t> last;  // citizen -> last reported choice, over all rounds
    const KillRounds rounds =
        RunKillRounds([&](int32_t, int out) { ChangeUntilKilled(file, out); },
                      [&](const std::vector<Report>& round) {
                          for (const Report& vote : round)
                              last[vote.citizen] = vote.choice;
                          ini.Forget();
                          PollState poll;
                          ResetPoll(poll);
                          ASSERT_NO_THROW(LoadPoll(ini, poll, file));
                          // One line per citizen: as many votes as citizens who ever voted, give or
                          // take the first vote of a citizen under way at the kill.
                          EXPECT_GE(poll.VoteCount(), static_cast<int64_t>(last.size()));
                          EXPECT_LE(poll.VoteCount(), static_cast<int64_t>(last.size()) + 1);
                          int differing = 0;
                          for (const auto& [citizen, choice] : last) {
                              const VoteColumn* found = poll.EarlierVote(citizen);
                              ASSERT_NE(found, nullptr) << "lost vote of " << citizen;
                              differing += found->choice != choice;
                          }
                          // Only the change under way at the kill may be in the file unreported.
                          EXPECT_LE(differing, 1);
                          // What the file holds is what the next run starts from.
                          for (const auto& [citizen, choice] : last)
                              last[citizen] = poll.EarlierVote(citizen)->choice;
                      });
    EXPECT_GT(rounds.reportedVotes, 0u);
    EXPECT_GT(rounds.killedWhileRecording, 0);
}

}  // namespace
}  // namespace tally
