// scripts/first-run.sh, the settings run.sh writes on a first run: config.ini readable by its
// owner only, and a sample poll in the home folder that is made only where nothing stands.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "poll/poll_state.h"
#include "settings/ini.h"
#include "tests/case_name.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace tally {
namespace {

// The script and the sample poll it copies are both taken from the source tree that
// TALLY_SOURCE_DIR names.
const std::string kScript = std::string(TALLY_SOURCE_DIR) + "/scripts/first-run.sh";
const std::string kSamplePoll = std::string(TALLY_SOURCE_DIR) + "/samples/sample-poll.txt";
constexpr const char* kPollName = "tallyhand-sample-poll.txt";
const std::string kOwnPoll = "[Choices]\r\nQuestion=Mine?\r\nChoice1=1: Yes\r\n";
const std::string kOwnConfig = "[BotInfo]\r\nCitnum=7\r\n";

// Returns the permission bits, including the setuid, setgid and sticky bits, or 0 when stat fails,
// so a missing file compares as mode 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// What stands in the home or bin folder before the script runs.
enum class Before { Nothing, OwnPoll, LinkWhereThePollGoes, OwnConfig };

struct FirstRunCase : NamedCase {
    Before before;
    // Whether the script must write config.ini. It is false only when a config already exists,
    // which means this is not a first run.
    bool configWritten;
};

class FirstRunTest : public TempFolder, public testing::WithParamInterface<FirstRunCase> {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        // Each case gets fresh folders: the script writes config.ini into bin and the sample poll
        // into home.
        ASSERT_EQ(::mkdir(Path("home").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(Path("bin").c_str(), 0700), 0);
    }
    // Runs the script as run.sh does, with its own home folder; its exit status.
    int RunScript() {
        // HOME points into the test folder so the script writes nowhere else. Every other variable
        // is passed through from environ.
        const std::string home = "HOME=" + Path("home");
        const std::string bin = Path("bin");
        // The arguments are the bin folder and two port numbers. The checks below expect 6670 in
        // Address, 6671 in Site and 6672 in the [Board] Url.
        std::vector<char*> argv{const_cast<char*>("bash"),      const_cast<char*>(kScript.c_str()),
                                const_cast<char*>(bin.c_str()), const_cast<char*>("6670"),
                                const_cast<char*>("6671"),      nullptr};
        std::vector<char*> env{const_cast<char*>(home.c_str())};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("HOME=", 0) != 0)
                env.push_back(*e);
        env.push_back(nullptr);
        pid_t child = 0;
        // -1 when bash cannot be started or the child did not exit normally, for example when a
        // signal killed it. Otherwise the script's own exit status.
        if (::posix_spawnp(&child, "bash", nullptr, nullptr, argv.data(), env.data()) != 0)
            return -1;
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }
    std::string PollPath() const { return Path(std::string("home/") + kPollName); }
    std::string ConfigPath() const { return Path("bin/config.ini"); }
};

TEST_P(FirstRunTest, WritesConfigAndSamplePollOnlyWhereNothingStands) {
    const FirstRunCase& c = GetParam();
    const std::string elsewhere = Path("elsewhere.txt");
    switch (c.before) {
        case Before::Nothing:
            break;
        case Before::OwnPoll:
            WriteRaw(PollPath(), kOwnPoll);
            break;
        case Before::LinkWhereThePollGoes:
            // The link points at a file that does not exist, so writing through it would create
            // elsewhere.txt.
            std::filesystem::create_symlink(elsewhere, PollPath());
            break;
        case Before::OwnConfig:
            WriteRaw(ConfigPath(), kOwnConfig);
            // The mode 0640 lets the check below see that the script neither rewrote this config
            // nor reset its mode.
            ASSERT_EQ(::chmod(ConfigPath().c_str(), 0640), 0);
            break;
    }
    ASSERT_EQ(RunScript(), 0);

    // Not a first run: the config keeps its bytes and mode, and no sample poll is made.
    if (!c.configWritten) {
        EXPECT_EQ(ReadRaw(ConfigPath()), kOwnConfig);
        EXPECT_EQ(ModeOf(ConfigPath()), 0640u);
        EXPECT_FALSE(std::filesystem::exists(PollPath())) << "not a first run";
        return;
    }
    // 0600 gives read and write to the owner only.
    EXPECT_EQ(ModeOf(ConfigPath()), 0600u) << "it holds the sample privilege password";
    const std::string config = ReadRaw(ConfigPath());
    // Each setting is searched with CRLF on both sides, so text inside a longer line does not
    // match.
    EXPECT_NE(config.find("\r\nFileName=" + PollPath() + "\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("\r\nAddress=127.0.0.1:6670\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("\r\nSite=http://127.0.0.1:6671\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("\r\n[Board]\r\nUrl=http://127.0.0.1:6672/\r\n"), std::string::npos)
        << config;
    switch (c.before) {
        case Before::Nothing:
            // With nothing in the way, the poll is a byte-for-byte copy of the sample.
            EXPECT_EQ(ReadRaw(PollPath()), ReadRaw(kSamplePoll));
            break;
        case Before::OwnPoll:
            EXPECT_EQ(ReadRaw(PollPath()), kOwnPoll);
            break;
        case Before::LinkWhereThePollGoes:
            EXPECT_TRUE(std::filesystem::is_symlink(PollPath()));
            EXPECT_FALSE(std::filesystem::exists(elsewhere)) << "written through the link";
            break;
        case Before::OwnConfig:
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Homes, FirstRunTest,
                         testing::ValuesIn(std::vector<FirstRunCase>{
                             {"FirstRun", Before::Nothing, true},
                             {"ExistingPollIsKept", Before::OwnPoll, true},
                             {"LinkWhereThePollGoesIsNotFollowed", Before::LinkWhereThePollGoes,
                              true},
                             {"ExistingConfigMeansNoFirstRun", Before::OwnConfig, false},
                         }),
                         CaseName());

// The sample poll is ready to run: a question, three choices, a welcome message.
TEST(SamplePollTest, HoldsAQuestionThreeChoicesAndAWelcome) {
    IniFiles ini;
    PollState poll;
    // The poll is reset before loading, as the record-vote fixture does.
    ResetPoll(poll);
    LoadPoll(ini, poll, kSamplePoll);
    EXPECT_TRUE(poll.IsSetUp());
    EXPECT_EQ(poll.ChoiceCount(), 3);
    // The welcome is switched on, and its text holds the %p placeholder.
    EXPECT_EQ(poll.welcomeEnabled, 1);
    EXPECT_NE(poll.welcomeText.find("%p"), std::string::npos);
    EXPECT_EQ(poll.VoteCount(), 0);
}

}  // namespace
}  // namespace tally
