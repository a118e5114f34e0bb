// The program as a newcomer meets it: started alone, with no settings at all; and after the
// first run of run.sh, with the README's visitor whispering to it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "program_run.h"
#include "sim_processes.h"

namespace tally::e2e {
namespace {

using simtest::CitizenArgs;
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

}  // namespace
}  // namespace tally::e2e
