// tallybot: its settings and password rules, and its stay in the world through real processes
// (tallyworld, tallybot itself, tallyvisit visitors).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "poll/poll_settings.h"
#include "simworld/protocol.h"
#include "tallybot/bot_settings.h"
#include "tallybot/headless_bot.h"
#include "tallybot/visitor_log_limit.h"
#include "tests/case_name.h"
#include "tests/simworld/event_log.h"
#include "tests/simworld/sim_processes.h"
#include "tests/support/temp_folder.h"

namespace tally {
namespace {

using simtest::BinaryPath;
using simtest::CitizenArgs;
using simtest::StartListening;
using simtest::VisitProcess;

// The universe file text written in SetUp, the password the bot is started with, and the whisper a
// voter waits for once a vote is taken; all three come from the shared simworld test support.
constexpr const char* kUniverse = simtest::kBotUniverse;
// Given to the bot only through kPasswordVariable in StartBot; later tests check it never shows up
// in the bot's command line or its log.
constexpr const char* kBotPassword = "owner-pw";
constexpr const char* kThanks = simtest::kThanksWhisper;

std::string Config(const std::string& votingFile, int port, const std::string& citnum = "2004",
                   const std::string& avatar = "0", const std::string& location = "0n 0w") {
    return CrLfLines({"[BotInfo]", "Name=Tallyhand", "Citnum=" + citnum, "PPW=", "World=Plaza",
                      "Location=" + location, "Avatar=" + avatar, "FileName=" + votingFile,
                      "[Universe]", "Address=127.0.0.1:" + std::to_string(port)});
}

// ---- The settings, without a world ----

struct SettingsCase : NamedCase {
    std::string config;  // "": no file at all
    std::string says;    // a part of the message
};

// TempFolder gives each case its own folder (m_dir, Path) and WithParamInterface hands it one
// SettingsCase from the table.
class SettingsTest : public TempFolder, public testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsTest, NamesTheKeyThatIsWrong) {
    const std::string file = Path("config.ini");
    // The file is written only for a non-empty config, so the NoFile case asks ReadBotSettings for
    // a path that does not exist.
    if (!GetParam().config.empty())
        WriteRaw(file, GetParam().config);
    auto read = ReadBotSettings(file);
    // The result is false on failure, and Why() then carries the message whose part the case
    // names.
    ASSERT_FALSE(read);
    EXPECT_NE(read.Why().find(GetParam().says), std::string::npos) << read.Why();
}

// The port is only written into the file and plays no part in any expected message, so 1 serves
// for every case; each case makes reading fail on one key.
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

// CaseName names each instance after its case's name, so a failure reads as
// SettingsTest/Table.CitizenNotANumber rather than as an index.
INSTANTIATE_TEST_SUITE_P(Table, SettingsTest, testing::ValuesIn(kSettingsCases), CaseName());

// ParseCommandLine takes only --config and --password-file, each with a value: an unknown option,
// an option without its value and a bare word each fail with kUsage as the reason, while --help or
// -h succeeds with help set, even after other options.
TEST(CommandLineTest, TakesTheTwoOptionsAndNothingElse) {
    auto line = ParseCommandLine({"--config", "a.ini", "--password-file", "pw"});
    ASSERT_TRUE(line) << line.Why();
    EXPECT_EQ(line->configFile, "a.ini");
    EXPECT_EQ(line->passwordFile, "pw");
    EXPECT_FALSE(line->help);
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--password", "secret"}, {"--config"}, {"extra"}}) {
        EXPECT_EQ(ParseCommandLine(wrong).Why(), kUsage);
    }
    for (const std::vector<std::string>& help :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--config", "a.ini", "--help"}}) {
        auto asked = ParseCommandLine(help);
        ASSERT_TRUE(asked) << asked.Why();
        EXPECT_TRUE(asked->help);
    }
}

// --help prints the usage and the options on standard output and exits 0, running nothing.
TEST(TallybotHelp, PrintsItsUsageAndExitsZero) {
    // Runs the real tallybot binary, not the library, so what the user sees on the terminal is
    // what is checked.
    QProcess help;
    help.start(QString::fromStdString(BinaryPath("tallybot")), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(simtest::kWaitMs));
    EXPECT_EQ(help.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(help.exitCode(), 0);
    const std::string out = help.readAllStandardOutput().toStdString();
    // rfind with position 0 only matches at the start, so this holds exactly when the output
    // begins with kUsage.
    EXPECT_EQ(out.rfind(kUsage, 0), 0u) << out;
    // Both options and the environment variable's name must be in the help text, and standard
    // error must stay empty.
    for (const char* named : {"--config FILE", "--password-file FILE", kPasswordVariable})
        EXPECT_NE(out.find(named), std::string::npos) << named;
    EXPECT_EQ(help.readAllStandardError().toStdString(), "");
}

// mode is set with chmod after writing, text is the file's whole content, and taken says whether
// ReadPasswordFile should accept it.
struct PasswordFileCase : NamedCase {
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
    // On a mismatch the refusal reason is printed, which tells which rule refused the file.
    EXPECT_EQ(static_cast<bool>(read), GetParam().taken) << read.Why();
    if (GetParam().taken) {
        // Only the first line is the password: its trailing newline, and in the FourKiB case
        // everything after it, is left out.
        EXPECT_EQ(*read, "s3cret");
    }
}

// Group or other read bits refuse the file and an owner-only mode (0600 or 0400) passes it; a lone
// newline counts as empty. The size cases sit on the limit: "s3cret\n" is 7 bytes, so with a
// 4096-byte limit 4089 x's make exactly 4096 bytes and are taken, while 4090 make 4097 and are
// refused.
const PasswordFileCase kPasswordFileCases[] = {
    {"OwnerOnly", 0600, "s3cret\n", true},
    {"ReadOnlyForTheOwner", 0400, "s3cret", true},
    {"GroupMayRead", 0640, "s3cret\n", false},
    {"EveryoneMayRead", 0644, "s3cret\n", false},
    {"Empty", 0600, "\n", false},
    {"FourKiB", 0600, "s3cret\n" + std::string(kMaxPasswordFileBytes - 7, 'x'), true},
    {"OneByteOverFourKiB", 0600, "s3cret\n" + std::string(kMaxPasswordFileBytes - 6, 'x'), false},
};

// Each instance is named after its PasswordFileCase, as for the settings table.
INSTANTIATE_TEST_SUITE_P(Table, PasswordFileTest, testing::ValuesIn(kPasswordFileCases),
                         CaseName());

// Files that are no password file are refused for what they are, before anything is read from
// them: tallybot itself is given each one and ends at once with 2, naming the reason.
struct SpecialFileCase : NamedCase {
    // An empty path means the file could not be made in dir; the test asserts against it before
    // starting the bot.
    std::string (*make)(const std::string& dir);  // the path to give, made in dir
    // The text expected right after "password file refused: <path>: " on the bot's standard error.
    const char* reason;
};
class SpecialPasswordFileTest : public TempFolder,
                                public testing::WithParamInterface<SpecialFileCase> {};

// A /dev/zero read would never end and a FIFO with no writer would block on open, so the bot must
// refuse each by its kind before reading it, and must do so within kWaitMs.
TEST_P(SpecialPasswordFileTest, EndsTallybotAtOnceWithTwoAndTheReason) {
    const std::string path = GetParam().make(m_dir);
    ASSERT_FALSE(path.empty());
    // The config names an unused port: the bot has to end on the password file before it ever
    // needs a world.
    WriteRaw(Path("config.ini"), Config(Path("votes.txt"), simtest::UnusedPort()));
    QProcess bot;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing the password variable leaves the file as the only source, so the bot cannot take a
    // password from the test's own environment.
    env.remove(kPasswordVariable);
    bot.setProcessEnvironment(env);
    bot.start(QString::fromStdString(BinaryPath("tallybot")),
              {kConfigOption, QString::fromStdString(Path("config.ini")), kPasswordFileOption,
               QString::fromStdString(path)});
    ASSERT_TRUE(bot.waitForStarted(simtest::kWaitMs));
    const bool ended = bot.waitForFinished(simtest::kWaitMs);
    // A bot that hangs is killed so the test can still read its log and report it, and the second
    // wait lets the kill finish before standard error is read.
    if (!ended)
        bot.kill();
    bot.waitForFinished(simtest::kWaitMs);
    const std::string log = bot.readAllStandardError().toStdString();
    ASSERT_TRUE(ended) << log;
    // kExitBadSettings is the exit code 2 of the test's name.
    EXPECT_EQ(bot.exitCode(), kExitBadSettings) << log;
    EXPECT_NE(log.find("password file refused: " + path + ": " + GetParam().reason),
              std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(
    Files, SpecialPasswordFileTest,
    testing::ValuesIn(std::vector<SpecialFileCase>{
        {"EndlessDevice", [](const std::string&) { return std::string("/dev/zero"); },
         "not a regular file"},
        {"PipeNobodyWrites",
         [](const std::string& dir) {
             // mkfifo failing yields an empty path, which the test turns into a failed assertion.
             const std::string fifo = dir + "/pw-fifo";
             return ::mkfifo(fifo.c_str(), 0600) == 0 ? fifo : std::string();
         },
         "not a regular file"},
        {"Folder", [](const std::string& dir) { return dir; }, "not a regular file"},
        {"LargeFile",
         [](const std::string& dir) {
             // One MiB with mode 0600, so only its size, never its mode, can refuse it.
             const std::string file = dir + "/pw-large";
             WriteRaw(file, std::string(1024 * 1024, 'x'));
             ::chmod(file.c_str(), 0600);
             return file;
         },
         "larger than 4096 bytes"},
    }),
    CaseName());

// ReadPasswordFile's second argument names a folder whose files are taken whatever their mode
// bits; the folder here is 0700 and the file 0644, which would be refused anywhere else.
TEST_F(TempFolder, ACredentialOfTheServiceIsTakenWhateverItsModeShows) {
    // systemd makes a service's credentials readable by that service alone, whatever owner and
    // mode bits the file shows.
    ASSERT_EQ(::mkdir(Path("credentials").c_str(), 0700), 0);
    const std::string file = Path("credentials/password");
    WriteRaw(file, "s3cret");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    // The same 0644 file is accepted when the credentials folder is named.
    auto read = ReadPasswordFile(file, Path("credentials"));
    ASSERT_TRUE(read) << read.Why();
    EXPECT_EQ(*read, "s3cret");
    // Outside that folder the usual rule holds, also for a way out of it.
    EXPECT_FALSE(ReadPasswordFile(file, Path("other")));
    // A path that reaches the very same file through ".." is refused, as is any folder other than
    // the credentials one.
    EXPECT_FALSE(
        ReadPasswordFile(Path("credentials/../credentials/password"), Path("credentials")));
}

// Counts the entries in /proc/self/fd; the iterator's own descriptor is among them, but equally on
// each call, so before-and-after counts still compare.
size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// While a HeadlessBot lives it holds a SIGHUP handler; once it is destroyed, every descriptor it
// opened is closed and SIGTERM, SIGINT and SIGHUP are back to their default action.
TEST(HeadlessBotTest, GivesBackItsSignalsAndDescriptorsWhenItGoes) {
    const size_t before = OpenDescriptors();
    {
        // Default settings are enough: only construction and destruction are exercised, with no
        // world to log in to.
        HeadlessBot bot(BotSettings{}, "pw");
        struct sigaction taken {};
        ASSERT_EQ(::sigaction(SIGHUP, nullptr, &taken), 0);
        EXPECT_NE(taken.sa_handler, SIG_DFL);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    // The checks after the block compare against SIG_DFL, so they assume the test process had the
    // default actions before the bot was made.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction left {};
        ASSERT_EQ(::sigaction(signal, nullptr, &left), 0);
        EXPECT_EQ(left.sa_handler, SIG_DFL) << signal;
    }
}

// ---- The share of the log visitors may take ----

TEST(VisitorLogLimitTest, AMinuteBeyondItsShareIsSummedUpWhenItIsOver) {
    // Event returns the lines to write now for one visitor event, and Due returns summaries for
    // windows that have ended; time is passed in, so the test needs no real clock.
    VisitorLogLimit limit;
    // The clock's epoch serves as the window's start; every time below is an offset from it.
    const VisitorLogLimit::Clock::time_point start{};
    constexpr int kRefused = 1234;
    constexpr int kVisitors = 500;
    size_t written = 0;
    // 1234 refusals from 500 visitors (i % 500), 40 ms apart, span 0 to 49.32 s, all inside the
    // first window; only kVisitorLinesPerMinute of them come back as lines.
    for (int i = 0; i < kRefused; ++i)
        written += limit
                       .Event(VisitorLine::RefusedVote, i % kVisitors, "vote refused",
                              start + std::chrono::milliseconds(i * 40))
                       .size();
    EXPECT_EQ(written, static_cast<size_t>(kVisitorLinesPerMinute));
    // Another kind has its own share, and a minute not over says nothing yet.
    EXPECT_EQ(limit.Event(VisitorLine::Arrival, 7, "arrival", start + std::chrono::seconds(50)),
              std::vector<std::string>{"arrival"});
    // At 59 s the window is not over, so no summary yet.
    EXPECT_TRUE(limit.Due(start + std::chrono::seconds(59)).empty());
    // The summary counts all 1234 refusals, written ones included, with a thousands separator, and
    // the 500 distinct visitors.
    EXPECT_EQ(limit.Due(start + kVisitorLogWindow),
              std::vector<std::string>{"1,234 refused votes from 500 visitors in the last minute"});
    // Told once; the next minute starts with its share again.
    EXPECT_TRUE(limit.Due(start + 2 * kVisitorLogWindow).empty());
    // In a fresh window a refusal is written out again.
    EXPECT_EQ(limit.Event(VisitorLine::RefusedVote, 1, "again", start + 3 * kVisitorLogWindow),
              std::vector<std::string>{"again"});
}

// ---- The stay in the world, through real processes ----

// tallyworld on a port of the test's choosing, so that it can be started again on the same one.
class World {
  public:
    // Port 0 lets StartListening pick a free port; passing an earlier port starts the world again
    // on that one, so a bot configured for it can reconnect. m_port stays 0 if listening failed.
    explicit World(const std::string& universeFile, int port = 0) {
        m_port = StartListening(
            m_process, BinaryPath("tallyworld"),
            {"--universe", QString::fromStdString(universeFile), "--port", QString::number(port)});
    }
    // Killing rather than stopping it, so world.reset() cuts the bot off the way a crashed
    // universe would.
    ~World() { Kill(); }
    int Port() const { return m_port; }
    // Writes one command line to tallyworld's standard input, such as "eject Tallyhand", and waits
    // until it has been handed to the process.
    void Command(const std::string& line) {
        m_process.write((line + "\n").c_str());
        m_process.waitForBytesWritten(simtest::kWaitMs);
    }
    // Does nothing if the world already ended, so Kill followed by the destructor is harmless.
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

// Each test gets a fresh folder holding a universe file, a two-choice voting file, a running world
// on a free port and a config pointing at it; bot is the tallybot process and log accumulates its
// standard error.
class TallybotTest : public TempFolder {
  protected:
    void SetUp() override {
        universeFile = Path("universe.ini");
        WriteRaw(universeFile, kUniverse);
        votingFile = Path("votes.txt");
        WriteRaw(votingFile, CrLfLines({"[Choices]", "Question=Which colour?", "Choice1=1: Red",
                                        "Choice2=2: Blue"}));
        // SetUp asserts the port, so a world that failed to listen stops the test before any bot
        // starts.
        world = std::make_unique<World>(universeFile);
        ASSERT_NE(world->Port(), 0);
        WriteRaw(Path("config.ini"), Config(votingFile, world->Port()));
    }
    // A bot still running after a failed assertion is killed so it cannot outlive its test; the
    // world goes with the fixture.
    void TearDown() override {
        if (bot.state() != QProcess::NotRunning) {
            bot.kill();
            bot.waitForFinished(simtest::kWaitMs);
        }
    }

    // The password travels only in kPasswordVariable on top of the test's environment; the command
    // line carries just --config, which is what the cmdline test relies on.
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
            if (LogCount(text) >= static_cast<size_t>(count))
                return true;
            if (deadline.hasExpired() || bot.state() == QProcess::NotRunning)
                return false;
            // Waits at most 50 ms for more output before checking again, so neither the deadline
            // nor the bot's exit goes unseen for long.
            bot.waitForReadyRead(50);
        }
    }
    // How many times text is in the log read so far.
    size_t LogCount(const std::string& text) const {
        // The search restarts one character past each match, so overlapping matches count: "aa" is
        // found twice in "aaa".
        size_t seen = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++seen;
        return seen;
    }
    // Gives -1 if the bot has not ended within ms, -2 if it ended by a crash or a kill, otherwise
    // its exit code, after taking the rest of its standard error into log.
    int ExitCode(int ms = simtest::kWaitMs) {
        if (!bot.waitForFinished(ms))
            return -1;
        log += bot.readAllStandardError().toStdString();
        return bot.exitStatus() == QProcess::NormalExit ? bot.exitCode() : -2;
    }
    // Logs a visitor in as the given citizen, whispers the vote to the bot, and is true only once
    // the thanks whisper comes back.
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

// Goes through a whole stay: log in, a vote, the universe killed, the same port started again, a
// second login without help, a second vote, and a stop by SIGTERM.
TEST_F(TallybotTest, VotesAndComesBackByItselfWhenTheUniverseRestarts) {
    StartBot();
    ASSERT_TRUE(LogSays("logged in to world Plaza as Tallyhand")) << log;
    ASSERT_TRUE(Vote(2001, "marla-pw", 2));
    EXPECT_TRUE(LogSays("vote: citizen 2001 for choice 2")) << log;

    const int port = world->Port();
    world.reset();
    // The bot must notice the loss before the world comes back, or the reconnect would prove
    // nothing.
    ASSERT_TRUE(LogSays("disconnected: ")) << log;
    world = std::make_unique<World>(universeFile, port);
    ASSERT_EQ(world->Port(), port);
    // A count of 2 because the first login line is still in log; the longer wait leaves room for
    // the waits between attempts.
    ASSERT_TRUE(LogSays("logged in to world Plaza as Tallyhand", 2, 3 * simtest::kWaitMs)) << log;
    // The second login line carries its attempt number, which the first does not need to.
    EXPECT_TRUE(LogSays(" as Tallyhand (attempt ")) << log;

    ASSERT_TRUE(Vote(2002, "quill-pw", 1));
    // Both votes are in the file's Results section, in the order they came, across the reconnect.
    EXPECT_EQ(SectionLines(ReadRaw(votingFile), "Results"),
              (std::vector<std::string>{"2001=2", "2002=1"}));

    ::kill(static_cast<pid_t>(bot.processId()), SIGTERM);
    // A SIGTERM ends the bot within two seconds with kExitStopped and a line containing " stop".
    EXPECT_EQ(ExitCode(2000), kExitStopped);
    EXPECT_NE(log.find(" stop"), std::string::npos);
}

// An empty voting file does not stop the bot: it still logs in, and the log has kNotSetUpWarning
// as a line of its own after a space.
TEST_F(TallybotTest, AnEmptyPollAtStartIsLoggedAsAWarning) {
    WriteRaw(votingFile, "");
    StartBot();
    ASSERT_TRUE(LogSays("logged in to world Plaza")) << log;
    EXPECT_NE(log.find(std::string(" ") + kNotSetUpWarning + "\n"), std::string::npos) << log;
}

// The eject command goes to tallyworld's standard input; the bot must end with kExitEjected and
// say so in its log.
TEST_F(TallybotTest, AnEjectionEndsItWithFour) {
    StartBot();
    ASSERT_TRUE(LogSays("logged in to world Plaza")) << log;
    world->Command("eject Tallyhand");
    EXPECT_EQ(ExitCode(), kExitEjected) << log;
    EXPECT_NE(log.find("ejected"), std::string::npos) << log;
}

// The refused login ends the bot with kExitLoginRefused, and the wrong password itself must not be
// echoed in the log.
TEST_F(TallybotTest, AWrongPasswordEndsItWithThreeAndNoPasswordShowsAnywhere) {
    StartBot("not-the-password");
    EXPECT_EQ(ExitCode(), kExitLoginRefused) << log;
    EXPECT_NE(log.find("login refused: "), std::string::npos) << log;
    EXPECT_EQ(log.find("not-the-password"), std::string::npos) << log;
}

// /proc/<pid>/cmdline holds the bot's arguments separated by NUL bytes; the password must be in
// none of them, nor in the log up to and including the stop by SIGINT.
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

// The voting file is rewritten with three choices while the bot runs; SIGHUP makes it read the
// file again, and a visitor asking for the choices then hears the third.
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

// The operator's usual way to change a running poll: edit the file, then HUP. An editor that
// read the file before the votes came and saves it after them costs none of them.
TEST_F(TallybotTest, AnEditSavedOverThankedVotesAndThenAHangUpLosesNone) {
    StartBot();
    ASSERT_TRUE(LogSays("logged in to world Plaza")) << log;
    const std::string readByTheEditor = ReadRaw(votingFile);
    ASSERT_TRUE(Vote(2001, "marla-pw", 2));
    ASSERT_TRUE(Vote(2002, "quill-pw", 1));
    std::string edited = readByTheEditor;
    // 13 is the length of "Which colour?", so only the question text is replaced.
    edited.replace(edited.find("Which colour?"), 13, "Which shade?");
    WriteRaw(votingFile, edited);
    ::kill(static_cast<pid_t>(bot.processId()), SIGHUP);
    ASSERT_TRUE(LogSays("voting file read again: 2 choices, 2 votes")) << log;
    EXPECT_NE(log.find("2 votes missing from the voting file were written back"), std::string::npos)
        << log;
    // The edit is kept: the new question stays and the two votes are both in Results.
    EXPECT_NE(ReadRaw(votingFile).find("Question=Which shade?"), std::string::npos);
    EXPECT_EQ(SectionLines(ReadRaw(votingFile), "Results"),
              (std::vector<std::string>{"2001=2", "2002=1"}));
    // Citizen 2001 is still known to have voted for 2, so a second vote is answered with the
    // already-voted line rather than counted.
    VisitProcess again(world->Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(again.WaitForLine("login 0", true));
    again.Send("whisper Tallyhand vote 1");
    EXPECT_TRUE(again.WaitForLine(
        "whisper from Tallyhand: You seem to have already voted for 2: Blue.  Thanks for voting."));
}

// A voting file in a folder that does not exist ends the bot with kExitVotingFile, and the log
// names the path.
TEST_F(TallybotTest, AVotingFileThatCannotBeUsedEndsItWithFive) {
    WriteRaw(Path("config.ini"), Config(Path("no/such/folder/votes.txt"), world->Port()));
    StartBot();
    EXPECT_EQ(ExitCode(), kExitVotingFile) << log;
    EXPECT_NE(log.find("no/such/folder/votes.txt"), std::string::npos) << log;
}

// An avatar of "big" is not a number, so the bot ends with kExitBadSettings and names the key.
TEST_F(TallybotTest, SettingsThatDoNotReadEndItWithTwo) {
    WriteRaw(Path("config.ini"), Config(votingFile, world->Port(), "2004", "big"));
    StartBot();
    EXPECT_EQ(ExitCode(), kExitBadSettings) << log;
    EXPECT_NE(log.find("[BotInfo] Avatar is not a number"), std::string::npos) << log;
}

// A signal is handled at once whatever the bot is doing, and a stop always stops it.
constexpr int kObeyedWithinMs = 2000;

// 100000 stored votes make each reload of the file slow. The bot must fold 3000 hang-ups into
// fewer than 300 reloads and still thank a vote and obey SIGTERM within kObeyedWithinMs.
TEST_F(TallybotTest, ABurstOfHangUpsIsFewReloadsAndNeitherVotesNorAStopWait) {
    std::string text = CrLfLines(
        {"[Choices]", "Question=Which colour?", "Choice1=1: Red", "Choice2=2: Blue", "[Results]"});
    // Citizens 100000 to 199999 lie far from 2001, so the stored votes cannot meet the voter's
    // own.
    constexpr int kFirstVoter = 100000;
    constexpr int kVotes = 100000;
    for (int citizen = kFirstVoter; citizen < kFirstVoter + kVotes; ++citizen)
        text += std::to_string(citizen) + "=1\r\n";
    WriteRaw(votingFile, text);
    StartBot();
    ASSERT_TRUE(LogSays("logged in to world Plaza")) << log;
    VisitProcess voter(world->Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(voter.WaitForLine("login 0", true));

    constexpr int kHangUps = 3000;
    constexpr int kHangUpsPerLook = 50;  // the test reads the log meanwhile
    constexpr useconds_t kGapUs = 1000;  // about a thousand a second
    const auto pid = static_cast<pid_t>(bot.processId());
    // One SIGHUP about every millisecond; every 50th, one pass of LogSays takes the standard error
    // written meanwhile, while the signals keep coming.
    for (int i = 1; i <= kHangUps; ++i) {
        ASSERT_EQ(::kill(pid, SIGHUP), 0);
        ::usleep(kGapUs);
        if (i % kHangUpsPerLook == 0)
            LogSays("\n", 1, 0);
    }
    QElapsedTimer since;
    since.start();
    voter.Send("whisper Tallyhand vote 2");
    ASSERT_TRUE(voter.WaitForLine(kThanks)) << log;
    // Timed from the send, after the last hang-up, so any reloads still pending count against the
    // vote's answer.
    EXPECT_LT(since.elapsed(), kObeyedWithinMs);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(ExitCode(kObeyedWithinMs), kExitStopped) << log;
    EXPECT_NE(log.find(" stop"), std::string::npos) << log;

    // The count runs over the whole log, reloads during the burst included.
    const size_t reloads = LogCount("voting file read again");
    EXPECT_GE(reloads, 1u);
    constexpr size_t kFewReloads = kHangUps / 10;
    EXPECT_LT(reloads, kFewReloads) << log;
}

// Once the world is gone, each failed attempt is logged on one line with the wait before the next,
// and the wait doubles: attempt 1 names 2 s and attempt 2 names 4 s.
TEST_F(TallybotTest, ALostWorldIsTriedAgainAfterOneThenTwoThenFourSecondsOneLineATry) {
    StartBot();
    ASSERT_TRUE(LogSays("logged in to world Plaza")) << log;
    world.reset();
    constexpr int kTwoTriesMs = 3 * simtest::kWaitMs;  // 1 s and 2 s, on a loaded machine
    // Two failed attempts with waits of 1 s and 2 s before them, so three times kWaitMs leaves
    // room on a busy machine.
    ASSERT_TRUE(LogSays("login attempt 2 failed: ", 1, kTwoTriesMs)) << log;
    EXPECT_NE(log.find("login attempt 1 failed: Unable to contact universe; next try in 2 s\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("login attempt 2 failed: Unable to contact universe; next try in 4 s\n"),
              std::string::npos)
        << log;
    // No separate line per retry: the attempt line is the only one.
    EXPECT_EQ(log.find("logging in again"), std::string::npos) << log;
}

// Killed after Closed was written and before the final results were said: the next login
// says them, once.
TEST_F(TallybotTest, FinalResultsNotYetSaidAreSaidAtTheNextLoginOnce) {
    // A poll already closed with one stored vote and Announced=0, as if the bot had stopped before
    // saying the final results.
    WriteRaw(votingFile,
             CrLfLines({"[Choices]", "Question=Which colour?", "Choice1=1: Red", "Choice2=2: Blue",
                        "[Poll]", "Closed=1", "Announced=0", "[Results]", "2002=2"}));
    // The visitor is in the world before either run, so it hears whatever the bot says to everyone
    // at its logins.
    VisitProcess marla(world->Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0", true));
    // The first line of the final announcement; each run checks it has been heard once in total.
    const std::string intro = "chat from Tallyhand: The poll has closed.  Final results:";
    for (int run = 1; run <= 2; ++run) {
        StartBot();
        ASSERT_TRUE(LogSays("logged in to world Plaza")) << log;
        marla.Send("whisper Tallyhand results");
        ASSERT_TRUE(marla.WaitForLine("whisper from Tallyhand: Total number of votes: 1"));
        ::kill(static_cast<pid_t>(bot.processId()), SIGTERM);
        ASSERT_EQ(ExitCode(), kExitStopped) << log;
        // Clearing the log makes the second run's LogSays wait for a new login line, not find the
        // first run's.
        log.clear();
        marla.SawLine("");
        // After run 2 the count is still 1, so the second login does not announce again.
        EXPECT_EQ(std::count(marla.Lines().begin(), marla.Lines().end(), intro), 1) << run;
    }
    EXPECT_TRUE(marla.HasLine("chat from Tallyhand: Total number of votes: 1"));
    // Announced=0 has left the Poll section, and only Closed=1 remains.
    EXPECT_EQ(SectionLines(ReadRaw(votingFile), "Poll"), std::vector<std::string>{"Closed=1"});
}

struct StopCase : NamedCase {
    bool silentWorld;  // a world that takes the connection and never answers; else none at all
    int signal;
    const char* waitingFor;  // in the log before the signal is sent
};
// Uses TallybotTest's world, voting file and bot handling, with a StopCase per instance.
class StopTest : public TallybotTest, public testing::WithParamInterface<StopCase> {};

// A signal must end the bot with kExitStopped and a " stop" line even while it is blocked in a
// login that never completes or waiting between tries.
TEST_P(StopTest, EndsItAtOnceWithZeroAndAStopLine) {
    QTcpServer silent;  // its connections wait in the kernel's queue: nobody here answers them
    // The silent server listens but nothing here accepts or answers, so the bot's first login
    // hangs.
    if (GetParam().silentWorld) {
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
        WriteRaw(Path("config.ini"), Config(votingFile, silent.serverPort()));
        StartBot();
    } else {
        StartBot();
        ASSERT_TRUE(LogSays("logged in to world Plaza")) << log;
        // Killing the real world after login puts the bot in its wait before logging in again.
        world.reset();
    }
    ASSERT_TRUE(LogSays(GetParam().waitingFor)) << log;
    // Waiting 300 ms after the log line puts the signal inside the wait, not just before it.
    constexpr int kIntoTheWaitMs = 300;
    ::usleep(kIntoTheWaitMs * 1000);
    ::kill(static_cast<pid_t>(bot.processId()), GetParam().signal);
    EXPECT_EQ(ExitCode(kObeyedWithinMs), kExitStopped) << log;
    EXPECT_NE(log.find(" stop\n"), std::string::npos) << log;
}

// Two cases signal the hung first login, with SIGTERM and with SIGINT; the third signals during
// the wait to log in again after the world was killed.
INSTANTIATE_TEST_SUITE_P(States, StopTest,
                         testing::ValuesIn(std::vector<StopCase>{
                             {"TermDuringTheFirstLogin", true, SIGTERM, "votes\n"},
                             {"InterruptDuringTheFirstLogin", true, SIGINT, "votes\n"},
                             {"TermWhileWaitingToLogInAgain", false, SIGTERM, "disconnected: "},
                         }),
                         CaseName());

// A poll that closes a few seconds after Start: votes before it, the final results said to
// everyone at the close, then only results; its owner runs it by whisper meanwhile.
TEST_F(TallybotTest, APollClosesAtItsTimeAndTellsEveryoneTheOutcome) {
    constexpr int kClosesInSeconds = 6;  // room for the steps before it on a slow machine
    // Closing time as seconds since the epoch, turned into the file's text by ClosingTimeText.
    const int64_t closes = static_cast<int64_t>(std::time(nullptr)) + kClosesInSeconds;
    WriteRaw(votingFile,
             CrLfLines({"[Choices]", "Question=Which colour?", "Choice1=1: Red", "Choice2=2: Blue",
                        "[Poll]", "Closes=" + ClosingTimeText(closes), "AllowChange=1"}));
    std::string config = Config(votingFile, world->Port());
    // Just past the first CRLF is just after "[BotInfo]", so Owners lands in that section.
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
    // A non-owner's command goes unanswered; the check that no status reached it comes after the
    // owner's replies.
    voter.Send("whisper Tallyhand poll status");  // not an owner: no reply
    owner.Send("whisper Tallyhand poll status");
    ASSERT_TRUE(owner.WaitForLine("whisper from Tallyhand: Votes: 1.  Voting is open."));
    owner.Send("whisper Tallyhand poll add Green");
    ASSERT_TRUE(owner.WaitForLine("whisper from Tallyhand: Added 3: Green"));
    // The log tells who ran which command with what outcome, and a change as a change.
    EXPECT_TRUE(LogSays("vote changed: citizen 2001 from choice 1 to choice 2")) << log;
    EXPECT_TRUE(
        LogSays("owner command: citizen 2001 (Marla): \"poll status\" -> Votes: 1.  "
                "Voting is open."))
        << log;
    EXPECT_TRUE(
        LogSays("owner command: citizen 2001 (Marla): \"poll add Green\" -> Added 3: Green"))
        << log;
    // By now the owner has had both replies, so the lack of a status line for the other visitor is
    // meaningful.
    EXPECT_FALSE(voter.SawLine("whisper from Tallyhand: Votes:", true));

    // Everyone in the world hears the outcome once the time has passed.
    const std::vector<std::string> announcement = {
        "chat from Tallyhand: The poll has closed.  Final results:",
        "chat from Tallyhand: 1: Red - 0 (0%)", "chat from Tallyhand: 2: Blue - 1 (100%)",
        "chat from Tallyhand: 3: Green - 0 (0%)", "chat from Tallyhand: Total number of votes: 1"};
    // The whole announcement, in order, reaches the visitor: Blue's one vote is 100% and the added
    // Green shows with 0.
    for (const std::string& line : announcement)
        ASSERT_TRUE(voter.WaitForLine(line)) << line;
    EXPECT_TRUE(owner.WaitForLine(announcement.front()));
    EXPECT_TRUE(LogSays("poll closed")) << log;

    // After the close a vote is refused with a pointer to results, and anyone, even one who never
    // voted, is shown the outcome.
    voter.Send("whisper Tallyhand vote 3");
    EXPECT_TRUE(voter.WaitForLine(
        "whisper from Tallyhand: This poll has closed.  Say 'results' to see how it ended."));
    voter.Send("whisper Tallyhand results");  // never voted, and is shown the outcome
    EXPECT_TRUE(voter.WaitForLine("whisper from Tallyhand: Final results:"));
    EXPECT_TRUE(voter.WaitForLine("whisper from Tallyhand: Total number of votes: 1"));
    // Only the changed vote is stored, and the Poll section records Closed=1.
    EXPECT_EQ(SectionLines(ReadRaw(votingFile), "Results"), std::vector<std::string>{"2001=2"});
    const std::vector<std::string> pollKeys = SectionLines(ReadRaw(votingFile), "Poll");
    EXPECT_NE(std::find(pollKeys.begin(), pollKeys.end(), "Closed=1"), pollKeys.end());
}

}  // namespace
}  // namespace tally

namespace tally {
namespace {

// ---- One visitor's flood ----

// A tourist that writes a burst of lines straight to the world, as fast as the world takes
// them, and reads (and throws away) what the world tells it.
class Flooder {
  public:
    // readyRead only fires while an event loop runs, so incoming bytes collect in m_input during
    // RunEventLoopUntil.
    explicit Flooder(int port) {
        m_socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
        QObject::connect(&m_socket, &QTcpSocket::readyRead,
                         [this] { m_input += m_socket.readAll().toStdString(); });
    }
    // Logged in and the bot in view: its session, or 0.
    int32_t LogInAndFindTheBot(const std::string& name = "Flood") {
        if (!m_socket.waitForConnected(simtest::kWaitMs))
            return 0;
        // The login is sent as a raw protocol line, not through a visitor process, so this client
        // can later write whatever it likes straight to the world.
        const std::string login = sim::EncodeLine(
            sim::kMsgLogin, {"tourist", "0", "", name, "test", "Plaza", "0", "0", "0", "0", "0"});
        m_socket.write((login + "\n").c_str());
        int32_t bot = 0;
        simtest::RunEventLoopUntil(
            [&] {
                std::vector<std::string> lines;
                sim::TakeLines(m_input, lines);
                for (const auto& line : lines) {
                    auto message = sim::DecodeLine(line);
                    // Only avatar-add messages are looked at; the bot is recognised by its avatar
                    // name and its session kept.
                    if (!message || message->front() != sim::kMsgAdd)
                        continue;
                    auto avatar = sim::DecodeAvatar({message->begin() + 1, message->end()});
                    if (avatar && avatar->name == "Tallyhand")
                        bot = avatar->session;
                }
                return bot != 0;
            },
            simtest::kWaitMs);
        m_bot = bot;
        return bot;
    }
    // Addresses the whisper to the session LogInAndFindTheBot found, so it must be called after
    // it.
    void Whisper(const std::string& text) {
        Write(sim::EncodeLine(sim::kMsgWhisper, {std::to_string(m_bot), text}) + "\n");
    }
    // How many whispers from the bot so far begin with start (one start a flooder).
    int Heard(const std::string& start) {
        std::vector<std::string> lines;
        sim::TakeLines(m_input, lines);
        for (const auto& line : lines) {
            auto message = sim::DecodeLine(line);
            if (message && message->size() == 5 && message->front() == sim::kMsgChat &&
                (*message)[3] == "Tallyhand" && (*message)[4].rfind(start, 0) == 0)
                ++m_heard;
        }
        return m_heard;
    }
    // Writes bytes as given, unencoded, so a burst can be built from hand-made protocol lines.
    void Write(const std::string& bytes) {
        m_socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    bool Connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // True once the socket holds nothing unsent, so the whole burst has left the client.
    bool AllWritten() const { return m_socket.bytesToWrite() == 0; }

  private:
    QTcpSocket m_socket;
    std::string m_input;
    int32_t m_bot = 0;
    int m_heard = 0;
};

struct FloodCase : NamedCase {
    // Takes the bot's session so that the whisper case can address its lines to the bot.
    std::string (*line)(int32_t botSession);  // one line of the burst, its LF included
    size_t bytes;                             // the burst's size
};
constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * kKiB;
constexpr int kFloodDeliveredMs = 60000;  // the whole burst reaches everyone, however loaded
constexpr int kThankedWithinMs = 1000;    // a vote after the burst

// Each instance floods the world with one kind of line, per FloodCase.
class FloodTest : public TallybotTest, public testing::WithParamInterface<FloodCase> {};

// The world hands one visitor's burst to the others only as fast as they take it, so every one
// of them, the bot included, stays in and hears all of it, and the bot is as quick as ever after.
TEST_P(FloodTest, CostsNobodyTheirConnectionAndTheBotAnswersAtOnceAfterIt) {
    StartBot();
    ASSERT_TRUE(LogSays("logged in to world Plaza")) << log;
    VisitProcess marla(world->Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    VisitProcess quill(world->Port(), CitizenArgs("Plaza", 2002, "quill-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0", true));
    ASSERT_TRUE(quill.WaitForLine("login 0", true));
    Flooder flooder(world->Port());
    const int32_t botSession = flooder.LogInAndFindTheBot();
    ASSERT_NE(botSession, 0);
    // Waiting until the flooder shows up for a visitor ensures the burst is not sent before it is
    // fully in the world.
    ASSERT_TRUE(marla.WaitForLine("avatar added \"Flood\" ", true));

    const std::string line = GetParam().line(botSession);
    std::string burst;
    // The loop can overshoot by less than a line, so bytes plus one line is enough room.
    burst.reserve(GetParam().bytes + line.size());
    // Whole lines repeat until the size is reached: 105-byte say lines need 11703 of them for 1200
    // KiB, 1228815 bytes in all, before the end line.
    while (burst.size() < GetParam().bytes)
        burst += line;
    burst += "say\tthe end\n";  // heard once everything before it has been passed on
    flooder.Write(burst);
    const std::string end = "chat from \"Flood\": the end";
    QElapsedTimer delivery;
    delivery.start();
    // Stops early if either visitor is disconnected, so a lost connection fails quickly instead of
    // waiting out the minute.
    ASSERT_TRUE(simtest::RunEventLoopUntil(
        [&] {
            return (marla.SawLine(end) && quill.SawLine(end)) ||
                   marla.SawLine("disconnected ", true) || quill.SawLine("disconnected ", true);
        },
        kFloodDeliveredMs));
    std::printf("burst of %zu bytes delivered in %lld ms\n", burst.size(),
                static_cast<long long>(delivery.elapsed()));
    EXPECT_FALSE(marla.SawLine("disconnected ", true));
    EXPECT_FALSE(quill.SawLine("disconnected ", true));
    // The flooder is still connected and has nothing left to send, so the world took the whole
    // burst from it.
    EXPECT_TRUE(flooder.AllWritten());
    EXPECT_TRUE(flooder.Connected());

    QElapsedTimer thanked;
    thanked.start();
    marla.Send("whisper Tallyhand vote 2");
    ASSERT_TRUE(
        simtest::RunEventLoopUntil([&] { return marla.SawLine(kThanks); }, simtest::kWaitMs))
        << log;
    std::printf("vote thanked %lld ms after the burst\n",
                static_cast<long long>(thanked.elapsed()));
    EXPECT_LT(thanked.elapsed(), kThankedWithinMs);
    // With ms 0 this is one read of standard error: the bot must not have logged a disconnection
    // during the burst.
    EXPECT_FALSE(LogSays("disconnected", 1, 0)) << log;
    // Only citizen 2001's vote is stored; the whisper case's many "vote 1" lines from the tourist
    // are not.
    EXPECT_EQ(SectionLines(ReadRaw(votingFile), "Results"), std::vector<std::string>{"2001=2"});
}

// Chat, moves and whispers to the bot at around a MiB, and chat at 10 MiB.
INSTANTIATE_TEST_SUITE_P(
    Bursts, FloodTest,
    testing::ValuesIn(std::vector<FloodCase>{
        {"SaidChatOf1200KiB", [](int32_t) { return "say\t" + std::string(100, 's') + "\n"; },
         1200 * kKiB},
        {"MovesOf800KiB", [](int32_t) { return std::string("move\t1\t2\t3\t4\n"); }, 800 * kKiB},
        {"WhispersToTheBotOf1200KiB",
         [](int32_t bot) { return "whisper\t" + std::to_string(bot) + "\tvote 1\n"; }, 1200 * kKiB},
        {"SaidChatOf10MiB", [](int32_t) { return "say\t" + std::string(1000, 's') + "\n"; },
         10 * kMiB},
    }),
    CaseName());

// Many tourists, each within its budget, asking to vote: the log takes its share of their
// lines and no more.
TEST_F(TallybotTest, RefusedVotesOfACrowdTakeOnlyTheirShareOfTheLog) {
    StartBot();
    ASSERT_TRUE(LogSays("logged in to world Plaza")) << log;
    constexpr int kTourists = 150;
    constexpr int kWhispersEach = 2;
    std::vector<std::unique_ptr<Flooder>> crowd;
    for (int i = 0; i < kTourists; ++i) {
        crowd.push_back(std::make_unique<Flooder>(world->Port()));
        ASSERT_NE(crowd.back()->LogInAndFindTheBot("T" + std::to_string(i)), 0) << i;
    }
    for (auto& tourist : crowd)
        for (int i = 0; i < kWhispersEach; ++i)
            tourist->Whisper("vote 1");
    // The last tourist hears its refusals: everyone's whispers have been served by then.
    ASSERT_TRUE(simtest::RunEventLoopUntil(
        [&] { return crowd.back()->Heard("Sorry, tourists") == kWhispersEach; }, simtest::kWaitMs));
    // One read of standard error, with no wait, brings the log up to date before counting.
    LogSays("\n", 1, 0);
    EXPECT_EQ(LogCount("vote refused: "), static_cast<size_t>(kVisitorLinesPerMinute)) << log;
}

}  // namespace
}  // namespace tally
