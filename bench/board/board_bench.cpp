// The results board's follower on a voting file of a million votes:
//
//   BM_FollowAppendedVote   one vote line appended, then the follower's look: the time per vote
//                           (the file is not read again; only the new line is)
//   BM_FollowRewrite        the same file replaced whole (a changed vote): the whole read
//
//   board_bench [--benchmark_...]

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/tallyboard/poll_follower.h"

namespace {

using tally::PollFollower;

constexpr int kVotes = 1'000'000;
constexpr const char* kHead =
    "[Choices]\r\nQuestion=Best colour?\r\nChoice1=1: Red\r\nChoice2=2: Blue\r\n"
    "Choice3=3: Green\r\nChoice4=4: Gold\r\n[Results]\r\n";

// A folder of its own with a voting file of kVotes votes, removed at the end.
class LargeFile {
  public:
    LargeFile() {
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/board_bench-XXXXXX";
        m_dir = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        path = m_dir + "/votes.txt";
        text = kHead;
        for (int citizen = 1; citizen <= kVotes; ++citizen)
            text += std::to_string(citizen) + "=" + std::to_string(1 + citizen % 4) + "\r\n";
        std::ofstream(path, std::ios::binary) << text;
    }
    ~LargeFile() {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string path;
    std::string text;

  private:
    std::string m_dir;
};

void BM_FollowAppendedVote(benchmark::State& state) {
    LargeFile file;
    PollFollower follower(file.path);
    follower.Check();
    if (!follower.Readable()) {
        state.SkipWithError(follower.Problem().c_str());
        return;
    }
    FILE* out = ::fopen(file.path.c_str(), "ab");
    int citizen = kVotes;
    for (auto _ : state) {
        const std::string line = std::to_string(++citizen) + "=1\r\n";
        ::fwrite(line.data(), 1, line.size(), out);
        ::fflush(out);
        if (follower.Check() != PollFollower::Outcome::Appended) {
            state.SkipWithError("the appended vote was not read as an append");
            break;
        }
    }
    ::fclose(out);
    state.counters["votes_in_file"] = static_cast<double>(follower.Poll().VoteCount());
    state.counters["rereads"] = static_cast<double>(follower.Done().rereads);
}
BENCHMARK(BM_FollowAppendedVote)->Unit(benchmark::kMicrosecond);

void BM_FollowRewrite(benchmark::State& state) {
    LargeFile file;
    PollFollower follower(file.path);
    follower.Check();
    const std::string fresh = file.path + ".new";
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(fresh, std::ios::binary) << file.text;
        ::rename(fresh.c_str(), file.path.c_str());
        state.ResumeTiming();
        if (follower.Check() != PollFollower::Outcome::Reread) {
            state.SkipWithError("the replaced file was not read whole");
            break;
        }
    }
}
BENCHMARK(BM_FollowRewrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
