// Through the simulated universe: Start logs the bot in over loopback TCP, a visitor whispers a
// vote, and the poll window and the voting file show it.

#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

#include "simsdk/sim_sdk.h"
#include "simworld/universe.h"
#include "simworld/visitor.h"
#include "simworld/world_server.h"
#include "window_fixture.h"
#include "windows/login_window.h"
#include "windows/poll_window.h"

namespace tally::testing {
namespace {

constexpr int32_t kBotCitizen = 1001;
constexpr const char* kBotPassword = "botpw";
constexpr int32_t kVoterCitizen = 2002;
constexpr const char* kVoterPassword = "voterpw";
constexpr const char* kWorld = "Quill";
constexpr const char* kBotName = "Pollster";
// Upper bounds only: the test goes on as soon as what it waits for has happened.
constexpr int kStartTimeoutMs = 10000;
constexpr int kVoteTimeoutMs = 20000;

// The universe and the visitor run on a thread of their own: the bot's login call blocks the
// test's thread until the world answers.
class UniverseThread : public QThread {
  public:
    // Ends the thread's event loop and waits, so run() can leave exec(), close the server's
    // connections and flush deferred deletes before this object's members go away.
    ~UniverseThread() override {
        quit();
        wait();
    }

    // Stays 0 until run() has a listening server, so a nonzero port tells the test that the
    // universe and m_context exist; atomic because the test's thread reads what the universe's
    // thread writes.
    uint16_t Port() const { return m_port.load(); }

    // A citizen visitor that logs in and runs the commands, on the universe's thread.
    void Visit(std::vector<std::string> commands) {
        // Queued to m_context, which run() creates on the universe's thread, so the lambda runs
        // there; the commands are captured by value because Visit returns before they are used.
        QMetaObject::invokeMethod(
            m_context,
            [this, commands] {
                sim::VisitorOptions options;
                options.port = Port();
                options.world = kWorld;
                options.citizen = kVoterCitizen;
                options.password = kVoterPassword;
                // Each line the visitor receives is appended under the mutex, because VisitorLines
                // reads the list from the test's thread.
                auto* visitor = new sim::Visitor(
                    options,
                    [this](const std::string& line) {
                        QMutexLocker lock(&m_mutex);
                        m_lines.push_back(line);
                    },
                    [](int) {}, m_context);
                visitor->Start();
                for (const std::string& command : commands) {
                    visitor->Command(command);
                }
            },
            Qt::QueuedConnection);
    }

    // Returns a copy made under the lock, so the caller never shares the vector with the
    // universe's thread.
    std::vector<std::string> VisitorLines() {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

  protected:
    // The universe, server and context live on this thread's stack, so they exist only while
    // exec() runs; the bot and the voter are the citizens whose passwords the login and the
    // visitor use.
    void run() override {
        sim::Universe universe;
        universe.SetWorld(kWorld, true);
        universe.AddCitizen(kBotCitizen, "Keeper", kBotPassword);
        universe.AddCitizen(kVoterCitizen, "Voter", kVoterPassword);
        sim::WorldServer server(std::move(universe));
        QObject context;
        m_context = &context;
        // Port 0 lets the system choose a free port; if listening fails, m_port stays 0 and the
        // test's wait for the port fails.
        if (server.Listen(0)) {
            m_port = server.Port();
        }
        exec();
        server.CloseAll();
        // Runs the deleteLater requests posted on this thread before the server and context leave
        // scope.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

  private:
    std::atomic<uint16_t> m_port{0};
    QObject* m_context = nullptr;
    QMutex m_mutex;
    std::vector<std::string> m_lines;
};

class UniverseVoteTest : public WindowTest {};

TEST_F(UniverseVoteTest, AWhisperedVoteReachesTheWindowAndTheFile) {
    UniverseThread universe;
    universe.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return universe.Port() != 0; }, kStartTimeoutMs));

    const std::string votingFile = PathIn("votes.txt");
    WriteRaw(votingFile,
             "[Choices]\r\nQuestion=Which colour?\r\nChoice1=1: Red\r\nChoice2=2: Blue\r\n");
    // Points the bot at the universe's loopback port, which is known only once the thread is
    // listening.
    WriteRaw(PathIn("config.ini"),
             "[Universe]\r\nAddress=127.0.0.1:" + std::to_string(universe.Port()) + "\r\n");

    SimSdk world(folder);
    Bot worldBot(world, ui);
    TimerPump worldPump(worldBot);
    PollWindow pollWindow(worldBot, dialog);
    // Made with new and watched through a QPointer, because a successful Start is expected to
    // delete the window later.
    QPointer<LoginWindow> login = new LoginWindow(worldBot, pollWindow, folder, secrets);
    login->BotNameBox()->setText(kBotName);
    login->CitizenBox()->setText(QString::number(kBotCitizen));
    login->PasswordBox()->setText(kBotPassword);
    login->WorldBox()->setText(kWorld);
    login->VotingFileBox()->setText(QString::fromStdString(votingFile));
    login->show();
    login->StartButton()->click();

    // A failed Start would show a box; its text is printed to explain the failure.
    ASSERT_TRUE(ui.boxes.empty()) << ui.boxes.front().text;
    // Runs the login window's pending deletion, so the QPointer can show that the window went
    // away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(login.isNull());
    ASSERT_TRUE(worldPump.Running());
    EXPECT_EQ(pollWindow.CountLabel(2)->text(), "0");

    universe.Visit({std::string("whisper ") + kBotName + " vote 2", "wait 5000"});
    // qWaitFor keeps the test's event loop turning, so the pump can handle the whisper while the
    // test waits for the count to change.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pollWindow.CountLabel(2)->text() == "1"; }, kVoteTimeoutMs));

    // One vote out of one gives choice 2 all of the votes and choice 1 none.
    EXPECT_EQ(pollWindow.PercentLabel(2)->text(), "100%");
    EXPECT_EQ(pollWindow.Meter(2)->Level(), 100);
    EXPECT_EQ(pollWindow.CountLabel(1)->text(), "0");
    EXPECT_EQ(pollWindow.PercentLabel(1)->text(), "0%");
    // The result is stored under the voter's citizen number, 2002, with the chosen number 2.
    EXPECT_NE(ReadRaw(votingFile).find("[Results]\r\n" + std::to_string(kVoterCitizen) + "=2\r\n"),
              std::string::npos);
    EXPECT_TRUE(ui.boxes.empty());

    worldBot.LeaveWorld();
}

}  // namespace
}  // namespace tally::testing
