// Loading and recording votes against the floor the disk and the CPU set, measured in the same
// run:
//   BM_LoadPoll/N        vs BM_BareReadParse/N  (read the file, parse "digits=digits" lines)
//   BM_RecordVote        votes into files of 0, 100 thousand and 1 million votes, in turns with
//                        a bare append + fdatasync of the same line
//   BM_ChangedVotesTurn/N  64 changed votes in one write vs one changed vote
//   BM_InstantRunoff/N   the instant-runoff count of N ranked ballots (5 choices, 3 ranks each;
//                        target: 1 million in at most 100 ms)
// Also makes voting files for other measurements:
//   poll_bench --make-voting-file PATH COUNT

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "poll/instant_runoff.h"
#include "poll/poll_state.h"
#include "settings/ini.h"

namespace tally {
namespace {

constexpr int kChoiceCount = 3;
constexpr int32_t kFirstCitizen = 100000;

std::string VotingFileText(int64_t votes) {
    std::string text =
        "[Choices]\r\nQuestion=Which colour?\r\nChoice1=1: Red\r\nChoice2=2: Blue\r\n"
        "Choice3=3: Green\r\n[WelcomeMessage]\r\nEnabled=1\r\nMessage=Welcome, %p!\r\n"
        "[Results]\r\n";
    text.reserve(text.size() + static_cast<size_t>(votes) * 13);
    for (int64_t i = 0; i < votes; ++i) {
        text += std::to_string(kFirstCitizen + i * 7);
        text += '=';
        text += static_cast<char>('1' + i % kChoiceCount);
        text += "\r\n";
    }
    return text;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// One folder for the run's files, removed at exit.
const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tally_bench_XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return pattern;
    }();
    return folder;
}

// The voting file of `votes` votes, made once per run.
const std::string& VotingFile(int64_t votes) {
    static std::map<int64_t, std::string> files;
    auto found = files.find(votes);
    if (found != files.end())
        return found->second;
    std::string path = Folder() + "/votes-" + std::to_string(votes) + ".txt";
    WriteFile(path, VotingFileText(votes));
    return files.emplace(votes, path).first->second;
}

void BM_LoadPoll(benchmark::State& state) {
    const std::string& file = VotingFile(state.range(0));
    for (auto _ : state) {
        IniFiles ini;  // as a program start finds it: nothing parsed yet
        PollState poll;
        ResetPoll(poll);
        LoadPoll(ini, poll, file);
        benchmark::DoNotOptimize(poll.votes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadPoll)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The floor: read the same bytes and turn every "digits=digits" line into two numbers.
void BM_BareReadParse(benchmark::State& state) {
    const std::string& file = VotingFile(state.range(0));
    for (auto _ : state) {
        std::string text;  // fresh memory each time, as a program start has
        int fd = ::open(file.c_str(), O_RDONLY);
        text.resize(static_cast<size_t>(::lseek(fd, 0, SEEK_END)));
        ::pread(fd, text.data(), text.size(), 0);
        ::close(fd);
        int64_t sum = 0;
        int64_t number = 0;
        int64_t key = 0;
        for (char c : text) {
            if (c >= '0' && c <= '9') {
                number = number * 10 + (c - '0');
            } else if (c == '=') {
                key = number;
                number = 0;
            } else if (c == '\n') {
                sum += key ^ number;
                number = 0;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareReadParse)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A poll loaded from a file of `votes` votes, ready to record more (both indexes built, as after
// the first vote of a run; BM_FirstLookup measures that one-time cost).
struct LoadedPoll {
    explicit LoadedPoll(int64_t votes) {
        file = Folder() + "/record-" + std::to_string(votes) + ".txt";
        WriteFile(file, VotingFileText(votes));
        ResetPoll(poll);
        poll.resultsFile = file;
        LoadPoll(ini, poll, file);
        poll.SyncVoteIndex();
        ini.Read("Results", "1", file);
    }
    std::string file;
    IniFiles ini;
    PollState poll;
};

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The disk's latency drifts while other programs use it, so the four costs are taken in turns
// within each iteration: a vote into files holding 0, 100 thousand and 1 million votes, and a
// bare append + fdatasync of the same kind of line to an open file. Counters: mean and median
// microseconds of each.
void BM_RecordVote(benchmark::State& state) {
    const int64_t sizes[] = {0, 100000, 1000000};
    std::vector<std::unique_ptr<LoadedPoll>> polls;
    for (int64_t size : sizes)
        polls.push_back(std::make_unique<LoadedPoll>(size));
    const std::string bareFile = Folder() + "/append.txt";
    WriteFile(bareFile, "[Results]\r\n");
    int bare = ::open(bareFile.c_str(), O_WRONLY | O_APPEND);

    std::vector<double> samples[4];
    int32_t citizen = 1;  // below every citizen of the files
    for (auto _ : state) {
        int16_t choice = static_cast<int16_t>(1 + citizen % kChoiceCount);
        for (size_t i = 0; i < polls.size(); ++i) {
            Clock::time_point start = Clock::now();
            RecordVote(polls[i]->ini, polls[i]->poll, citizen, choice);
            samples[i].push_back(Microseconds(Clock::now() - start));
        }
        std::string line = std::to_string(citizen) + "=" + std::to_string(choice) + "\r\n";
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(::write(bare, line.data(), line.size()));
        ::fdatasync(bare);
        samples[3].push_back(Microseconds(Clock::now() - start));
        ++citizen;
    }
    ::close(bare);
    const char* names[] = {"votes_0", "votes_100k", "votes_1M", "bare"};
    for (size_t i = 0; i < 4; ++i) {
        double sum = 0;
        for (double sample : samples[i])
            sum += sample;
        state.counters[std::string(names[i]) + "_mean_us"] =
            samples[i].empty() ? 0 : sum / static_cast<double>(samples[i].size());
        state.counters[std::string(names[i]) + "_median_us"] = Median(samples[i]);
    }
}
BENCHMARK(BM_RecordVote)->Iterations(1500)->Unit(benchmark::kMillisecond);

// Changed votes (a poll that allows them): a turn of the pump with 64 voters changing their vote
// in a file of N votes, against one voter changing theirs, in turns within each iteration. Each
// change replaces the voter's line, so either is one durable rewrite of the file; the turn should
// cost about what one change costs, not 64 times as much. Counters: median milliseconds of each.
void BM_ChangedVotesTurn(benchmark::State& state) {
    constexpr int kChangesPerTurn = 64;
    const int64_t votes = state.range(0);
    LoadedPoll loaded(votes);
    std::vector<double> turn, single;
    int round = 0;
    for (auto _ : state) {
        ++round;
        std::vector<VoteColumn> changes;
        for (int i = 0; i < kChangesPerTurn; ++i) {
            const int64_t voter = (static_cast<int64_t>(round) * 7919 + i * 104729) % votes;
            const int32_t citizen = static_cast<int32_t>(kFirstCitizen + voter * 7);
            const int32_t now = loaded.poll.EarlierVote(citizen)->choice;
            changes.push_back({citizen, 1 + now % kChoiceCount});
        }
        Clock::time_point start = Clock::now();
        RecordVotes(loaded.ini, loaded.poll, changes);
        turn.push_back(Microseconds(Clock::now() - start) / 1000.0);
        const int32_t citizen = changes.front().citizen;
        const int32_t now = loaded.poll.EarlierVote(citizen)->choice;
        start = Clock::now();
        RecordVote(loaded.ini, loaded.poll, citizen, static_cast<int16_t>(1 + now % kChoiceCount));
        single.push_back(Microseconds(Clock::now() - start) / 1000.0);
    }
    state.counters["turn_of_64_median_ms"] = Median(turn);
    state.counters["one_change_median_ms"] = Median(single);
}
BENCHMARK(BM_ChangedVotesTurn)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// The voter index's one pass over the loaded votes: a load makes it (to find a citizen's earlier
// lines), so the first earlier-vote check after it finds the index built. Measured here on the
// loaded columns alone, without the index the load built.
void BM_FirstLookup(benchmark::State& state) {
    const std::string& file = VotingFile(state.range(0));
    IniFiles ini;
    PollState poll;
    ResetPoll(poll);
    LoadPoll(ini, poll, file);
    for (auto _ : state) {
        state.PauseTiming();
        PollState fresh;
        fresh.votes = poll.votes;
        state.ResumeTiming();
        benchmark::DoNotOptimize(fresh.EarlierVote(-1));
    }
}
BENCHMARK(BM_FirstLookup)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Ranked ballots whose first preferences are spread unevenly, so that no choice has a majority
// at first and the count runs its rounds, moving ballots at each elimination.
void BM_InstantRunoff(benchmark::State& state) {
    constexpr int32_t kRankedChoices = 5;
    constexpr int kRanks = 3;
    std::vector<int32_t> picks;
    std::vector<uint64_t> ends;
    uint32_t seed = 12345;
    for (int64_t ballot = 0; ballot < state.range(0); ++ballot) {
        seed = seed * 1103515245u + 12345u;
        // First preferences 30/25/20/15/10 percent; the later ranks follow round the choices.
        const uint32_t share = (seed >> 16) % 100;
        const int32_t first = share < 30 ? 1 : share < 55 ? 2 : share < 75 ? 3 : share < 90 ? 4 : 5;
        const int32_t step = static_cast<int32_t>((seed >> 8) % (kRankedChoices - 1)) + 1;
        for (int rank = 0; rank < kRanks; ++rank)
            picks.push_back((first - 1 + rank * step) % kRankedChoices + 1);
        ends.push_back(picks.size());
    }
    for (auto _ : state) {
        const RunoffResult result = CountInstantRunoff(kRankedChoices, picks, ends);
        benchmark::DoNotOptimize(result.winners.data());
        state.counters["rounds"] = static_cast<double>(result.rounds.size());
    }
}
BENCHMARK(BM_InstantRunoff)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tally

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--make-voting-file") {
        tally::WriteFile(argv[2], tally::VotingFileText(std::atoll(argv[3])));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
