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
        poll.ResultsFile = file;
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

using CrashTest = IniFolder;

TEST_F(CrashTest, EveryReportedVoteSurvivesSigkill) {
    const std::string file = Path("results.txt");
    WriteRaw(file, "[Choices]\r\nQuestion=Q\r\nChoice1=1: a\r\nChoice2=2: b\r\n");
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMicroseconds(0, 40000);

    std::vector<Report> reported;
    int killedWhileRecording = 0;
    const auto deadline = std::chrono::steady_clock::now() + kTimeBudget;
    for (int round = 0; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            RecordUntilKilled(file, (round + 1) * kCitizensPerRound, pipeEnds[1]);
        }
        ::close(pipeEnds[1]);
        // From the first reported vote on, the child is recording; the kill falls at a random
        // moment after it.
        Report report{};
        if (::read(pipeEnds[0], &report, sizeof report) == sizeof report)
            reported.push_back(report);
        int wait = killAfterMicroseconds(random);
        struct timespec pause = {wait / 1000000, (wait % 1000000) * 1000L};
        ::nanosleep(&pause, nullptr);
        ::kill(child, SIGKILL);
        while (::read(pipeEnds[0], &report, sizeof report) == sizeof report)
            reported.push_back(report);
        ::close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status))
            ++killedWhileRecording;
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0)
            << "child failed with " << WEXITSTATUS(status) << " in round " << round;

        ini.Forget();
        PollState poll;
        ResetPoll(poll);
        ASSERT_NO_THROW(LoadPoll(ini, poll, file)) << "round " << round;
        for (const Report& vote : reported) {
            const VoteColumn* found = poll.EarlierVote(vote.citizen);
            ASSERT_NE(found, nullptr) << "lost vote of " << vote.citizen << " in round " << round;
            EXPECT_EQ(found->Choice, vote.choice);
        }
        const std::string welcome = IniRead("WelcomeMessage", "Message", file);
        EXPECT_TRUE(welcome == kIniNotFound || welcome.rfind("Welcome ", 0) == 0) << welcome;
    }
    RecordProperty("reported_votes", static_cast<int>(reported.size()));
    RecordProperty("kills_while_recording", killedWhileRecording);
    EXPECT_GT(reported.size(), 0u);
    EXPECT_GT(killedWhileRecording, 0);
}

}  // namespace
}  // namespace tally
