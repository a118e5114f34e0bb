// The program as a newcomer meets it: started alone, with no settings at all; and after the
// first run of run.sh, with the README's visitor whispering to it.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "program_run.h"
#include "tests/simworld/sim_processes.h"

namespace tally::e2e {
namespace {

using simtest::CitizenArgs;
using simtest::UnusedPort;
using simtest::VisitProcess;
using simtest::WorldProcess;

constexpr const char* kLoginTitle = "Login";
constexpr const char* kBot = "Tallyhand";
// The README's visitor: Marla, citizen 1002 of samples/universe.ini, in Tallyville.
constexpr const char* kWorld = "Tallyville";
constexpr int kVisitor = 1002;
constexpr const char* kVisitorPassword = "marla-sample";
constexpr const char* kSamplePrivilegePassword = "tally-bot-1001";
constexpr int kScriptWaitMs = 30000;

std::string FromBot(const std::string& text) {
    return std::string("whisper from ") + kBot + ": " + text;
}

std::string SourceFile(const std::string& name) {
    QFile file(QString::fromStdString(std::string(TALLY_SOURCE_DIR) + "/" + name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

TEST(StartingAlone, ReachesTheLoginWindow) {
    ProgramRun program;  // no config.ini: no update site is known
    ASSERT_TRUE(program.Start());
    EXPECT_FALSE(program.WaitForWindow(kLoginTitle).empty()) << "the splash did not hand over";
    EXPECT_TRUE(program.Running());
}

TEST(FirstRun, TheReadmesVisitorGetsAListingAndAThanksAtOnce) {
    WorldProcess world(SourceFile("samples/universe.ini"));
    ASSERT_TRUE(world.Started());
    QuietUpdateSite site;
    ASSERT_NE(site.Port(), 0);
    ProgramRun program;
    QTemporaryDir home;

    // What run.sh does before it opens the program.
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    script.setProcessEnvironment(env);
    script.start("bash",
                 {QString::fromStdString(std::string(TALLY_SOURCE_DIR) + "/scripts/first-run.sh"),
                  QString::fromStdString(program.Folder()), QString::number(world.Port()),
                  QString::number(site.Port())});
    ASSERT_TRUE(script.waitForFinished(kScriptWaitMs));
    ASSERT_EQ(script.exitCode(), 0);

    ASSERT_FALSE(program.StartAndLogIn().empty()) << "the poll window did not appear";
    VisitProcess visitor(world.Port(), CitizenArgs(kWorld, kVisitor, kVisitorPassword));
    ASSERT_TRUE(visitor.WaitForLine("login 0", true));
    visitor.Send(std::string("whisper ") + kBot + " choices");
    EXPECT_TRUE(visitor.WaitForLine(
        FromBot("The current question is:  Which colour should the new plaza be?")));
    EXPECT_TRUE(visitor.WaitForLine(FromBot("3: Green")));
    visitor.Send(std::string("whisper ") + kBot + " vote 1");
    EXPECT_TRUE(visitor.WaitForLine(
        FromBot("Thank you.  Your vote has been recorded.  Say 'results' to find out the current "
                "results of this poll.")));

    // The sample privilege password is gone from config.ini, which only its owner may read.
    const std::string config = program.Folder() + "/config.ini";
    struct stat info {};
    ASSERT_EQ(::stat(config.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    QFile settings(QString::fromStdString(config));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains(kSamplePrivilegePassword));
}

// ---- scripts/run.sh ----

constexpr int kRunWaitMs = 15000;

bool Listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// run.sh as a newcomer runs it, with a home of its own and the programs of this build copied into
// a build folder of its own (so that its first run writes config.ini there, not into this one).
class RunScript : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid() && build.isValid());
        ASSERT_TRUE(QDir(build.path()).mkpath("bin"));
        for (const char* program : {"tallybot", "tallyworld", "tallysite", "tallyboard"})
            ASSERT_TRUE(QFile::copy(QString::fromStdString(simtest::BinaryPath(program)),
                                    build.filePath(QString("bin/") + program)))
                << program;
        universePort = UnusedPort();
        sitePort = UnusedPort();
        boardPort = UnusedPort();
        ASSERT_NE(universePort, 0);
        ASSERT_NE(sitePort, 0);
        ASSERT_NE(boardPort, 0);
    }
    void TearDown() override {
        if (run.state() != QProcess::NotRunning) {
            run.kill();
            run.waitForFinished(kRunWaitMs);
        }
    }
    void Start(const QStringList& args, bool withDisplay = true) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("BUILD_DIR", build.path());
        env.insert("TALLY_SKIP_SETUP", "1");
        env.insert("UNIVERSE_PORT", QString::number(universePort));
        env.insert("SITE_PORT", QString::number(sitePort));
        env.insert("BOARD_PORT", QString::number(boardPort));
        env.remove("TALLY_PRIVILEGE_PASSWORD");
        if (!withDisplay) {
            env.remove("DISPLAY");
            env.remove("WAYLAND_DISPLAY");
        }
        run.setProcessEnvironment(env);
        run.start("bash", QStringList{QString::fromStdString(std::string(TALLY_SOURCE_DIR) +
                                                             "/scripts/run.sh")} +
                              args);
        ASSERT_TRUE(run.waitForStarted(kRunWaitMs));
    }
    // Waits until the script's output (both streams) holds text; false after the wait's bound.
    bool OutputSays(const std::string& text) {
        QDeadlineTimer deadline(kRunWaitMs);
        while (true) {
            output += run.readAllStandardOutput().toStdString();
            output += run.readAllStandardError().toStdString();
            if (output.find(text) != std::string::npos)
                return true;
            if (deadline.hasExpired() || run.state() == QProcess::NotRunning)
                return false;
            run.waitForReadyRead(50);
        }
    }

    QTemporaryDir home;
    QTemporaryDir build;
    QProcess run;
    std::string output;
    int universePort = 0;
    int sitePort = 0;
    int boardPort = 0;
};

// The README's recipe without a desktop: the universe, the update site, the results board and
// tallybot with the sample settings; the README's visitor votes; a stop ends them all.
TEST_F(RunScript, HeadlessRunsTheBotForTheReadmesVisitorAndStopsEverything) {
    Start({"--headless"});
    ASSERT_TRUE(OutputSays("logged in to world Tallyville as Tallyhand")) << output;
    EXPECT_TRUE(Listening(boardPort)) << "the results board did not start: " << output;

    VisitProcess visitor(universePort, CitizenArgs(kWorld, kVisitor, kVisitorPassword));
    ASSERT_TRUE(visitor.WaitForLine("login 0", true));
    visitor.Send(std::string("whisper ") + kBot + " vote 1");
    EXPECT_TRUE(visitor.WaitForLine(
        FromBot("Thank you.  Your vote has been recorded.  Say 'results' to find out the current "
                "results of this poll.")));
    EXPECT_TRUE(OutputSays("vote: citizen 1002 for choice 1")) << output;
    // The password went by the environment: it is on no command line and in no log line.
    EXPECT_EQ(output.find(kSamplePrivilegePassword), std::string::npos) << output;

    run.terminate();
    ASSERT_TRUE(run.waitForFinished(kRunWaitMs));
    output += run.readAll().toStdString();
    EXPECT_NE(output.find(" stop"), std::string::npos) << "tallybot did not leave: " << output;
    EXPECT_FALSE(Listening(universePort)) << "the universe is still running";
    EXPECT_FALSE(Listening(sitePort)) << "the update site is still running";
    EXPECT_FALSE(Listening(boardPort)) << "the results board is still running";
}

TEST_F(RunScript, WithoutADisplaySaysSoAndOffersTheHeadlessRecipe) {
    Start({}, false);
    ASSERT_TRUE(run.waitForFinished(kRunWaitMs));
    EXPECT_EQ(run.exitCode(), 1);
    const std::string said = run.readAllStandardError().toStdString();
    EXPECT_NE(said.find("No display found"), std::string::npos) << said;
    EXPECT_NE(said.find("bash scripts/run.sh --headless"), std::string::npos) << said;
    // Nothing was started for a program that cannot open.
    EXPECT_FALSE(Listening(universePort));
    EXPECT_FALSE(QFile::exists(build.filePath("bin/config.ini")));
}

TEST_F(RunScript, HelpPrintsTheUsageAndExitsZero) {
    Start({"--help"});
    ASSERT_TRUE(run.waitForFinished(kRunWaitMs));
    EXPECT_EQ(run.exitCode(), 0);
    const std::string said = run.readAllStandardOutput().toStdString();
    EXPECT_NE(said.find("bash scripts/run.sh --headless"), std::string::npos) << said;
}

}  // namespace
}  // namespace tally::e2e
