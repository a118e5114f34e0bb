// A rewrite of the voting file goes through a temporary file ".results.txt.XXXXXX" beside it;
// a program killed during the rewrite leaves that file behind, as large as the voting file.
// Loading the voting file removes such leftovers, and only them: not a file of another name or
// pattern, not a folder, link or pipe, and not the temporary file of a rewrite still running.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "poll/poll_state.h"
#include "settings/ini.h"
#include "tests/case_name.h"
#include "tests/support/ini_folder.h"

namespace tally {
namespace {

const std::string kPoll =
    "[Choices]\r\nQuestion=Q\r\nChoice1=1: a\r\nChoice2=2: b\r\n"
    "[WelcomeMessage]\r\nMessage=Hi\r\n[Results]\r\n812=2\r\n";

enum class Kind { File, Folder, LinkToFileElsewhere, Pipe, FileHeldByARewrite };

struct EntryCase : NamedCase {
    const char* entry;  // beside results.txt
    Kind kind;
    bool removed;
};

const std::vector<EntryCase> kEntryCases = {
    {"LeftoverOfARewrite", ".results.txt.Ab3xYz", Kind::File, true},
    {"FiveLetters", ".results.txt.Ab3xY", Kind::File, false},
    {"SevenLetters", ".results.txt.Ab3xYz7", Kind::File, false},
    {"NotALetterOrDigit", ".results.txt.Ab3-Yz", Kind::File, false},
    {"NoLeadingDot", "results.txt.Ab3xYz", Kind::File, false},
    {"AnotherFilesLeftover", ".other.txt.Ab3xYz", Kind::File, false},
    {"LongerName", ".results.txt2.Ab3xYz", Kind::File, false},
    {"Folder", ".results.txt.Dir123", Kind::Folder, false},
    {"Link", ".results.txt.Lnk123", Kind::LinkToFileElsewhere, false},
    {"Pipe", ".results.txt.Fif123", Kind::Pipe, false},
    {"HeldByARunningRewrite", ".results.txt.Hld123", Kind::FileHeldByARewrite, false},
};

class LeftoverEntryTest : public IniFolder, public testing::WithParamInterface<EntryCase> {};

TEST_P(LeftoverEntryTest, LoadingRemovesOnlyLeftovers) {
    const EntryCase& c = GetParam();
    const std::string file = Path("results.txt");
    WriteRaw(file, kPoll);
    const std::string entry = Path(c.entry);
    const std::string elsewhere = Path("elsewhere.txt");
    int held = -1;
    switch (c.kind) {
        case Kind::File:
            WriteRaw(entry, kPoll);
            break;
        case Kind::Folder:
            ASSERT_EQ(::mkdir(entry.c_str(), 0700), 0);
            break;
        case Kind::LinkToFileElsewhere:
            WriteRaw(elsewhere, kPoll);
            std::filesystem::create_symlink(elsewhere, entry);
            break;
        case Kind::Pipe:
            ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
            break;
        case Kind::FileHeldByARewrite:
            WriteRaw(entry, kPoll);
            held = ::open(entry.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
            break;
    }

    PollState poll;
    ResetPoll(poll);
    LoadPoll(ini, poll, file);
    if (held >= 0)
        ::close(held);
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(entry)), !c.removed);
    EXPECT_EQ(ReadRaw(file), kPoll);
    EXPECT_EQ(poll.VoteCount(), 1);
    if (c.kind == Kind::LinkToFileElsewhere) {
        EXPECT_EQ(ReadRaw(elsewhere), kPoll);
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, LeftoverEntryTest, testing::ValuesIn(kEntryCases), CaseName());

using LeftoverTest = IniFolder;

TEST_F(LeftoverTest, ALinkedVotingFileIsCleanedBesideTheFileItLeadsTo) {
    // Rewrites replace the file the link leads to, so their leftovers lie beside it.
    ASSERT_EQ(::mkdir(Path("data").c_str(), 0700), 0);
    WriteRaw(Path("data/real.txt"), kPoll);
    std::filesystem::create_symlink(Path("data/real.txt"), Path("results.txt"));
    WriteRaw(Path("data/.real.txt.Ab3xYz"), kPoll);
    WriteRaw(Path(".results.txt.Ab3xYz"), kPoll);
    PollState poll;
    ResetPoll(poll);
    LoadPoll(ini, poll, Path("results.txt"));
    EXPECT_FALSE(std::filesystem::exists(Path("data/.real.txt.Ab3xYz")));
    EXPECT_TRUE(std::filesystem::exists(Path(".results.txt.Ab3xYz")));
}

// The child: rewrites the voting file until it is stopped; exits only through _exit.
[[noreturn]] void RewriteUntilKilled(const std::string& file) {
    try {
        // One component for all the writes, as the program keeps one: the file is parsed once,
        // and the child spends its time in rewrites.
        IniFiles writer;
        for (long i = 0;; ++i)
            writer.Write("Hi " + std::to_string(i), "WelcomeMessage", "Message", file);
    } catch (...) {
        ::_exit(2);
    }
}

// Each round is a few milliseconds; a slow build (the sanitizers) misses the window more often.
constexpr int kRounds = 200;
constexpr auto kWaitForRewrite = std::chrono::seconds(10);
constexpr int kVotes = 300000;  // a few MB, so that each rewrite takes a while
constexpr long kPollNanoseconds = 50000;

// The name of a temporary file beside results.txt, if there is one.
std::optional<std::string> TemporaryFile(const std::string& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".results.txt.", 0) == 0)
            return entry.path().string();
    }
    return std::nullopt;
}

// True when a running rewrite holds the file.
bool IsHeld(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

TEST_F(LeftoverTest, ARewriteKilledMidwayLeavesItsTemporaryFileAndTheNextLoadRemovesIt) {
    const std::string file = Path("results.txt");
    std::string text = kPoll;
    for (int i = 1; i <= kVotes; ++i)
        text += std::to_string(1000000 + i) + "=" + std::to_string(1 + i % 2) + "\r\n";
    WriteRaw(file, text);

    for (int round = 0; round < kRounds; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            RewriteUntilKilled(file);
        const auto deadline = std::chrono::steady_clock::now() + kWaitForRewrite;
        while (!TemporaryFile(m_dir) && std::chrono::steady_clock::now() < deadline) {
            struct timespec pause = {0, kPollNanoseconds};
            ::nanosleep(&pause, nullptr);
        }
        ::kill(child, SIGSTOP);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        const std::optional<std::string> temporary = TemporaryFile(m_dir);
        if (!temporary || !IsHeld(*temporary)) {
            // Stopped between two rewrites, or before the new file was marked: once more. The
            // kill may have left a temporary file that nobody holds; gone, so that the next
            // round does not take it for the next child's rewrite and stop that child at once.
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            RemoveLeftoverTemporaries(file);
            continue;
        }
        PollState poll;
        ResetPoll(poll);
        LoadPoll(ini, poll, file);
        EXPECT_TRUE(std::filesystem::exists(*temporary)) << "a running rewrite's file was taken";

        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(std::filesystem::exists(*temporary)) << "the kill left nothing behind";
        ini.Forget();
        ResetPoll(poll);
        LoadPoll(ini, poll, file);
        EXPECT_FALSE(std::filesystem::exists(*temporary));
        EXPECT_EQ(EntryCount(), 1u);
        EXPECT_EQ(poll.VoteCount(), kVotes + 1);
        return;
    }
    FAIL() << "the child was never caught in the middle of a rewrite";
}

}  // namespace
}  // namespace tally
