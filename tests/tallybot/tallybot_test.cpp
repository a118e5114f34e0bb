// tallybot: its settings and password rules, and its stay in the world through real processes
// (tallyworld, tallybot itself, tallyvisit visitors).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "poll/poll_settings.h"
#include "sim_processes.h"
#include "tallybot/bot_settings.h"
#include "tests/case_name.h"
#include "tests/support/temp_folder.h"

namespace tally {
namespace {

using simtest::BinaryPath;
using simtest::CitizenArgs;
using simtest::StartListening;
using simtest::VisitProcess;

constexpr const char* kUniverse =
    "[Worlds]\r\nPlaza=1\r\n[Citizens]\r\n2001=Marla\r\n2002=Quill\r\n2004=Pollster Owner\r\n"
    "[Privileges]\r\n2001=marla-pw\r\n2002=quill-pw\r\n2004=owner-pw\r\n";
constexpr const char* kBotPassword = "owner-pw";
constexpr const char* kThanks =
    "whisper from Tallyhand: Thank you.  Your vote has been recorded.  Say 'results' to find out "
    "the current results of this poll.";

std::string Config(const std::string& votingFile, int port, const std::string& citnum = "2004",
                   const std::string& avatar = "0", const std::string& location = "0n 0w") {
    return CrLfLines({"[BotInfo]", "Name=Tallyhand", "Citnum=" + citnum, "PPW=", "World=Plaza",
                      "Location=" + location, "Avatar=" + avatar, "FileName=" + votingFile,
                      "[Universe]", "Address=127.0.0.1:" + std::to_string(port)});
}

// ---- The settings, without a world ----

struct SettingsCase {
    const char* name;
    std::string config;  // "": no file at all
    std::string says;    // a part of the message
};

class SettingsTest : public TempFolder, public testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsTest, NamesTheKeyThatIsWrong) {
    const std::string file = Path("config.ini");
    if (!GetParam().config.empty())
        WriteRaw(file, GetParam().config);
    auto read = ReadBotSettings(file);
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_NE(std::get<std::string>(read).find(GetParam().says), std::string::npos)
        << std::get<std::string>(read);
}

const SettingsCase kSettingsCases[] = {
    {"NoFile", "", "no such settings file"},
    {"CitizenNotANumber", Config("v.txt", 1, "abc"), "[BotInfo] Citnum is not a number"},
    {"AvatarNotANumber", Config("v.txt", 1, "2004", "x"), "[BotInfo] Avatar is not a number"},
    {"LocationNotALocation", Config("v.txt", 1, "2004", "0", "north"),
     "[BotInfo] Location is not a location"},
    {"NoVotingFile", Config("", 1), "[BotInfo] FileName is empty"},
    {"MissingWorld",
     CrLfLines({"[BotInfo]", "Name=T", "Citnum=1", "Location=0n 0w", "Avatar=0", "FileName=v.txt"}),
     "[BotInfo] World is missing"},
};

INSTANTIATE_TEST_SUITE_P(Table, SettingsTest, testing::ValuesIn(kSettingsCases), CaseName());

TEST(CommandLineTest, TakesTheTwoOptionsAndNothingElse) {
    auto line = ParseCommandLine({"--config", "a.ini", "--password-file", "pw"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(line));
    EXPECT_EQ(std::get<CommandLine>(line).configFile, "a.ini");
    EXPECT_EQ(std::get<CommandLine>(line).passwordFile, "pw");
    EXPECT_FALSE(std::get<CommandLine>(line).help);
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--password", "secret"}, {"--config"}, {"extra"}}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(ParseCommandLine(wrong)));
    }
    for (const std::vector<std::string>& help :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--config", "a.ini", "--help"}}) {
        auto asked = ParseCommandLine(help);
        ASSERT_TRUE(std::holds_alternative<CommandLine>(asked));
        EXPECT_TRUE(std::get<CommandLine>(asked).help);
    }
}

// --help prints the usage and the options on standard output and exits 0, running nothing.
TEST(TallybotHelp, PrintsItsUsageAndExitsZero) {
    QProcess help;
    help.start(QString::fromStdString(BinaryPath("tallybot")), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(simtest::kWaitMs));
    EXPECT_EQ(help.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(help.exitCode(), 0);
    const std::string out = help.readAllStandardOutput().toStdString();
    EXPECT_EQ(out.rfind(kUsage, 0), 0u) << out;
    for (const char* named : {"--config FILE", "--password-file FILE", kPasswordVariable})
        EXPECT_NE(out.find(named), std::string::npos) << named;
    EXPECT_EQ(help.readAllStandardError().toStdString(), "");
}

struct PasswordFileCase {
    const char* name;
    mode_t mode;
    std::string text;
    bool taken;
};

class PasswordFileTest : public TempFolder, public testing::WithParamInterface<PasswordFileCase> {};

TEST_P(PasswordFileTest, IsTakenOnlyWhenNobodyElseMayReadIt) {
    const std::string file = Path("pw");
    WriteRaw(file, GetParam().text);
    ASSERT_EQ(::chmod(file.c_str(), GetParam().mode), 0);
    auto read = ReadPasswordFile(file);
    EXPECT_EQ(read.index() == 0, GetParam().taken) << std::get<1>(read);
    if (GetParam().taken) {
        EXPECT_EQ(std::get<0>(read), "s3cret");
    }
}

const PasswordFileCase kPasswordFileCases[] = {
    {"OwnerOnly", 0600, "s3cret\n", true},
    {"ReadOnlyForTheOwner", 0400, "s3cret", true},
    {"GroupMayRead", 0640, "s3cret\n", false},
    {"EveryoneMayRead", 0644, "s3cret\n", false},
    {"Empty", 0600, "\n", false},
};

INSTANTIATE_TEST_SUITE_P(Table, PasswordFileTest, testing::ValuesIn(kPasswordFileCases),
                         CaseName());

TEST_F(TempFolder, ACredentialOfTheServiceIsTakenWhateverItsModeShows) {
    // systemd makes a service's credentials readable by that service alone, whatever owner and
    // mode bits the file shows.
    ASSERT_EQ(::mkdir(Path("credentials").c_str(), 0700), 0);
    const std::string file = Path("credentials/password");
    WriteRaw(file, "s3cret");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    auto read = ReadPasswordFile(file, Path("credentials"));
    ASSERT_EQ(read.index(), 0u) << std::get<1>(read);
    EXPECT_EQ(std::get<0>(read), "s3cret");
    // Outside that folder the usual rule holds, also for a way out of it.
    EXPECT_EQ(ReadPasswordFile(file, Path("other")).index(), 1u);
    EXPECT_EQ(
        ReadPasswordFile(Path("credentials/../credentials/password"), Path("credentials")).index(),
        1u);
}

// ---- The stay in the world, through real processes ----

// tallyworld on a port of the test's choosing, so that it can be started again on the same one.
class World {
  public:
    explicit World(const std::string& universeFile, int port = 0) {
        m_port = StartListening(
            m_process, BinaryPath("tallyworld"),
            {"--universe", QString::fromStdString(universeFile), "--port", QString::number(port)});
    }
    ~World() { Kill(); }
    int Port() const { return m_port; }
    void Command(const std::string& line) {
        m_process.write((line + "\n").c_str());
        m_process.waitForBytesWritten(simtest::kWaitMs);
    }
    void Kill() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(simtest::kWaitMs);
        }
    }

  private:
    QProcess m_process;
    int m_port = 0;
};

class TallybotTest : public TempFolder {
  protected:
    void SetUp() override {
        universeFile = Path("universe.ini");
        WriteRaw(universeFile, kUniverse);
        votingFile = Path("votes.txt");
        WriteRaw(votingFile, CrLfLines({"[Choices]", "Question=Which colour?", "Choice1=1: Red",
                                        "Choice2=2: Blue"}));
        world = std::make_unique<World>(universeFile);
        ASSERT_NE(world->Port(), 0);
        WriteRaw(Path("config.ini"), Config(votingFile, world->Port()));
    }
    void TearDown() override {
        if (bot.state() != QProcess::NotRunning) {
            bot.kill();
            bot.waitForFinished(simtest::kWaitMs);
        }
    }

    void StartBot(const std::string& password = kBotPassword) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kPasswordVariable, QString::fromStdString(password));
        bot.setProcessEnvironment(env);
        bot.start(QString::fromStdString(BinaryPath("tallybot")),
                  {kConfigOption, QString::fromStdString(Path("config.ini"))});
        ASSERT_TRUE(bot.waitForStarted(simtest::kWaitMs));
    }
    // Waits until the log holds text count times; false after the wait's bound.
    bool LogSays(const std::string& text, int count = 1, int ms = simtest::kWaitMs) {
        QDeadlineTimer deadline(ms);
        while (true) {
            log += bot.readAllStandardError().toStdString();
            int seen = 0;
            for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                ++seen;
            if (seen >= count)
                return true;
            if (deadline.hasExpired() || bot.state() == QProcess::NotRunning)
                return false;
            bot.waitForReadyRead(50);
        }
    }
    int ExitCode(int ms = simtest::kWaitMs) {
        if (!bot.waitForFinished(ms))
            return -1;
        log += bot.readAllStandardError().toStdString();
        return bot.exitStatus() == QProcess::NormalExit ? bot.exitCode() : -2;
    }
    bool Vote(int citizen, const std::string& password, int choice) {
        VisitProcess voter(world->Port(), CitizenArgs("Plaza", citizen, password));
        if (!voter.WaitForLine("login 0", true))
            return false;
        voter.Send("whisper Tallyhand vote " + std::to_string(choice));
        return voter.WaitForLine(kThanks);
    }

    std::string universeFile;
    std::string votingFile;
    std::unique_ptr<World> world;
    QProcess bot;
    std::string log;
};

TEST_F(TallybotTest, VotesAndComesBackByItselfWhenTheUniverseRestarts) {
    StartBot();
    ASSERT_TRUE(LogSays("logged in to world Plaza as Tallyhand")) << log;
    ASSERT_TRUE(Vote(2001, "marla-pw", 2));
    EXPECT_TRUE(LogSays("vote: citizen 2001 for choice 2")) << log;

    const int port = world->Port();
    world.reset();
    ASSERT_TRUE(LogSays("disconnected: ")) << log;
    world = std::make_unique<World>(universeFile, port);
    ASSERT_EQ(world->Port(), port);
    ASSERT_TRUE(LogSays("logged in to world Plaza as Tallyhand", 2, 3 * simtest::kWaitMs)) << log;
    EXPECT_TRUE(LogSays("logging in again, attempt ")) << log;

    ASSERT_TRUE(Vote(2002, "quill-pw", 1));
    EXPECT_EQ(SectionLines(ReadRaw(votingFile), "Results"),
              (std::vector<std::string>{"2001=2", "2002=1"}));

    ::kill(static_cast<pid_t>(bot.processId()), SIGTERM);
    EXPECT_EQ(ExitCode(2000), kExitStopped);
    EXPECT_NE(log.find(" stop"), std::string::npos);
}

TEST_F(TallybotTest, AnEjectionEndsItWithFour) {
    StartBot();
    ASSERT_TRUE(LogSays("logged in to world Plaza")) << log;
    world->Command("eject Tallyhand");
    EXPECT_EQ(ExitCode(), kExitEjected) << log;
    EXPECT_NE(log.find("ejected"), std::string::npos) << log;
}

TEST_F(TallybotTest, AWrongPasswordEndsItWithThreeAndNoPasswordShowsAnywhere) {
    StartBot("not-the-password");
    EXPECT_EQ(ExitCode(), kExitLoginRefused) << log;
    EXPECT_NE(log.find("login refused: "), std::string::npos) << log;
    EXPECT_EQ(log.find("not-the-password"), std::string::npos) << log;
}

TEST_F(TallybotTest, ThePasswordIsNeitherOnItsCommandLineNorInItsLog) {
    StartBot();
    ASSERT_TRUE(LogSays("logged in to world Plaza")) << log;
    QFile cmdline(QString("/proc/%1/cmdline").arg(bot.processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_FALSE(cmdline.readAll().contains(kBotPassword));
    ::kill(static_cast<pid_t>(bot.processId()), SIGINT);
    EXPECT_EQ(ExitCode(2000), kExitStopped);
    EXPECT_EQ(log.find(kBotPassword), std::string::npos) << log;
}

TEST_F(TallybotTest, HangUpReadsTheVotingFileAgain) {
    StartBot();
    ASSERT_TRUE(LogSays("logged in to world Plaza")) << log;
    WriteRaw(votingFile, CrLfLines({"[Choices]", "Question=Which shape?", "Choice1=1: Round",
                                    "Choice2=2: Square", "Choice3=3: Star"}));
    ::kill(static_cast<pid_t>(bot.processId()), SIGHUP);
    ASSERT_TRUE(LogSays("voting file read again: 3 choices")) << log;
    VisitProcess voter(world->Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(voter.WaitForLine("login 0", true));
    voter.Send("whisper Tallyhand choices");
    EXPECT_TRUE(voter.WaitForLine("whisper from Tallyhand: 3: Star"));
}

TEST_F(TallybotTest, AVotingFileThatCannotBeUsedEndsItWithFive) {
    WriteRaw(Path("config.ini"), Config(Path("no/such/folder/votes.txt"), world->Port()));
    StartBot();
    EXPECT_EQ(ExitCode(), kExitVotingFile) << log;
    EXPECT_NE(log.find("no/such/folder/votes.txt"), std::string::npos) << log;
}

TEST_F(TallybotTest, SettingsThatDoNotReadEndItWithTwo) {
    WriteRaw(Path("config.ini"), Config(votingFile, world->Port(), "2004", "big"));
    StartBot();
    EXPECT_EQ(ExitCode(), kExitBadSettings) << log;
    EXPECT_NE(log.find("[BotInfo] Avatar is not a number"), std::string::npos) << log;
}

// A poll that closes a few seconds after Start: votes before it, the final results said to
// everyone at the close, then only results; its owner runs it by whisper meanwhile.
TEST_F(TallybotTest, APollClosesAtItsTimeAndTellsEveryoneTheOutcome) {
    constexpr int kClosesInSeconds = 6;  // room for the steps before it on a slow machine
    const int64_t closes = static_cast<int64_t>(std::time(nullptr)) + kClosesInSeconds;
    WriteRaw(votingFile,
             CrLfLines({"[Choices]", "Question=Which colour?", "Choice1=1: Red", "Choice2=2: Blue",
                        "[Poll]", "Closes=" + ClosingTimeText(closes), "AllowChange=1"}));
    std::string config = Config(votingFile, world->Port());
    config.insert(config.find("\r\n") + 2, "Owners=2001\r\n");  // Marla owns the poll
    WriteRaw(Path("config.ini"), config);
    StartBot();
    ASSERT_TRUE(LogSays("logged in to world Plaza")) << log;

    VisitProcess owner(world->Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    VisitProcess voter(world->Port(), CitizenArgs("Plaza", 2002, "quill-pw"));
    ASSERT_TRUE(owner.WaitForLine("login 0", true));
    ASSERT_TRUE(voter.WaitForLine("login 0", true));
    owner.Send("whisper Tallyhand vote 1");
    ASSERT_TRUE(owner.WaitForLine(kThanks));
    owner.Send("whisper Tallyhand vote 2");
    ASSERT_TRUE(
        owner.WaitForLine("whisper from Tallyhand: Your vote has been changed to 2: Blue."));
    voter.Send("whisper Tallyhand poll status");  // not an owner: no reply
    owner.Send("whisper Tallyhand poll status");
    ASSERT_TRUE(owner.WaitForLine("whisper from Tallyhand: Votes: 1.  Voting is open."));
    owner.Send("whisper Tallyhand poll add Green");
    ASSERT_TRUE(owner.WaitForLine("whisper from Tallyhand: Added 3: Green"));
    EXPECT_FALSE(voter.SawLine("whisper from Tallyhand: Votes:", true));

    // Everyone in the world hears the outcome once the time has passed.
    const std::vector<std::string> announcement = {
        "chat from Tallyhand: The poll has closed.  Final results:",
        "chat from Tallyhand: 1: Red - 0 (0%)", "chat from Tallyhand: 2: Blue - 1 (100%)",
        "chat from Tallyhand: 3: Green - 0 (0%)", "chat from Tallyhand: Total number of votes: 1"};
    for (const std::string& line : announcement)
        ASSERT_TRUE(voter.WaitForLine(line)) << line;
    EXPECT_TRUE(owner.WaitForLine(announcement.front()));
    EXPECT_TRUE(LogSays("poll closed")) << log;

    voter.Send("whisper Tallyhand vote 3");
    EXPECT_TRUE(voter.WaitForLine(
        "whisper from Tallyhand: This poll has closed.  Say 'results' to see how it ended."));
    voter.Send("whisper Tallyhand results");  // never voted, and is shown the outcome
    EXPECT_TRUE(voter.WaitForLine("whisper from Tallyhand: Final results:"));
    EXPECT_TRUE(voter.WaitForLine("whisper from Tallyhand: Total number of votes: 1"));
    EXPECT_EQ(SectionLines(ReadRaw(votingFile), "Results"), std::vector<std::string>{"2001=2"});
    const std::vector<std::string> pollKeys = SectionLines(ReadRaw(votingFile), "Poll");
    EXPECT_NE(std::find(pollKeys.begin(), pollKeys.end(), "Closed=1"), pollKeys.end());
}

}  // namespace
}  // namespace tally
