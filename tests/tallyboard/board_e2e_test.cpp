// The results board following a real poll: tallyworld, tallybot and visitors whispering their
// votes, and tallyboard read through Qt Network as a browser reads it (a request for the results
// and an event stream left open).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <ctime>
#include <memory>
#include <string>

#include "poll/poll_settings.h"
#include "tests/simworld/sim_processes.h"
#include "tests/support/temp_folder.h"

namespace tally {
namespace {

using simtest::BinaryPath;
using simtest::CitizenArgs;
using simtest::VisitProcess;
using simtest::WorldProcess;

constexpr const char* kThanks = simtest::kThanksWhisper;
// Far beyond the second a change takes to reach the board's viewers.
constexpr int kEventWaitMs = 5000;

// An open /events stream and everything it brought so far.
class EventStream {
  public:
    explicit EventStream(int port) {
        QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1/events").arg(port)));
        request.setRawHeader("Accept", "text/event-stream");
        m_reply.reset(m_network.get(request));
    }
    ~EventStream() {
        if (m_reply)
            m_reply->abort();
    }
    // Waits until the stream has brought text; false after the wait.
    bool WaitFor(const std::string& text, int ms = kEventWaitMs) {
        QDeadlineTimer deadline(ms);
        while (m_seen.find(text) == std::string::npos) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_seen += m_reply->readAll().toStdString();
        }
        return true;
    }
    // The last complete event's data.
    std::string Last() const {
        const size_t end = m_seen.rfind("\n\n");
        const size_t start = m_seen.rfind("data: ", end);
        return end == std::string::npos || start == std::string::npos
                   ? std::string()
                   : m_seen.substr(start + 6, end - start - 6);
    }
    const std::string& Seen() const { return m_seen; }
    void Forget() { m_seen.clear(); }

  private:
    QNetworkAccessManager m_network;
    std::unique_ptr<QNetworkReply> m_reply;
    std::string m_seen;
};

// One GET through Qt Network: the body, or "" when it failed.
std::string Get(int port, const QString& path) {
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1%2").arg(port).arg(path)))));
    QDeadlineTimer deadline(kEventWaitMs);
    while (!reply->isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!reply->isFinished() || reply->error() != QNetworkReply::NoError)
        return {};
    return reply->readAll().toStdString();
}

class BoardFollowsThePollTest : public TempFolder {
  protected:
    void SetUp() override {
        world = std::make_unique<WorldProcess>(simtest::kBotUniverse);
        worldPort = world->Port();
        ASSERT_NE(worldPort, 0);
    }
    void TearDown() override {
        for (QProcess* process : {&bot, &board, &world->Process()}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(simtest::kWaitMs);
            }
        }
    }

    // The bot on votingFile (owned by Marla, 2001), and the board following the same file.
    void Start(const std::string& poll) {
        WriteRaw(votingFile, poll);
        WriteRaw(Path("config.ini"),
                 CrLfLines({"[BotInfo]", "Name=Tallyhand", "Citnum=2004", "PPW=", "World=Plaza",
                            "Location=0n 0w", "Avatar=0", "FileName=" + votingFile, "Owners=2001",
                            "[Universe]", "Address=127.0.0.1:" + std::to_string(worldPort)}));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TALLY_PRIVILEGE_PASSWORD", "owner-pw");
        bot.setProcessEnvironment(env);
        bot.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        bot.start(QString::fromStdString(BinaryPath("tallybot")),
                  {"--config", QString::fromStdString(Path("config.ini"))});
        ASSERT_TRUE(bot.waitForStarted(simtest::kWaitMs));

        board.start(
            QString::fromStdString(BinaryPath("tallyboard")),
            {"--voting-file", QString::fromStdString(votingFile), "--listen", "127.0.0.1:0"});
        ASSERT_TRUE(board.waitForStarted(simtest::kWaitMs));
        ASSERT_TRUE(board.waitForReadyRead(simtest::kWaitMs));
        const std::string line = board.readLine().toStdString();  // listening on http://…:PORT/
        boardPort = std::atoi(line.c_str() + line.rfind(':') + 1);
        ASSERT_NE(boardPort, 0) << line;
    }

    std::string votingFile = Path("votes.txt");
    std::unique_ptr<WorldProcess> world;
    QProcess bot;
    QProcess board;
    int worldPort = 0;
    int boardPort = 0;
};

TEST_F(BoardFollowsThePollTest, VotesChangesAndNewChoicesReachTheViewers) {
    ASSERT_NO_FATAL_FAILURE(
        Start(CrLfLines({"[Choices]", "Question=Which colour?", "Choice1=1: Red", "Choice2=2: Blue",
                         "[Poll]", "AllowChange=1"})));
    EventStream stream(boardPort);
    ASSERT_TRUE(stream.WaitFor("\"total\": 0")) << stream.Seen();

    VisitProcess marla(worldPort, CitizenArgs("Plaza", 2001, "marla-pw"));
    VisitProcess quill(worldPort, CitizenArgs("Plaza", 2002, "quill-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0", true));
    ASSERT_TRUE(quill.WaitForLine("login 0", true));

    marla.Send("whisper Tallyhand vote 1");
    ASSERT_TRUE(marla.WaitForLine(kThanks));
    ASSERT_TRUE(stream.WaitFor("\"total\": 1")) << stream.Seen();
    quill.Send("whisper Tallyhand vote 2");
    ASSERT_TRUE(quill.WaitForLine(kThanks));
    ASSERT_TRUE(stream.WaitFor("\"total\": 2")) << stream.Seen();
    EXPECT_NE(stream.Last().find("\"text\": \"2: Blue\", \"votes\": 1, \"percent\": 50"),
              std::string::npos)
        << stream.Last();

    // A changed vote rewrites the file: the board reads it whole.
    stream.Forget();
    marla.Send("whisper Tallyhand vote 2");
    ASSERT_TRUE(
        marla.WaitForLine("whisper from Tallyhand: Your vote has been changed to 2: Blue."));
    ASSERT_TRUE(stream.WaitFor("\"votes\": 2, \"percent\": 100")) << stream.Seen();

    // The owner adds a choice.
    stream.Forget();
    marla.Send("whisper Tallyhand poll add Green");
    ASSERT_TRUE(marla.WaitForLine("whisper from Tallyhand: Added 3: Green"));
    ASSERT_TRUE(stream.WaitFor("\"text\": \"3: Green\"")) << stream.Seen();

    // The same results for a plain request, and never a citizen number.
    const std::string results = Get(boardPort, "/results.json");
    EXPECT_NE(results.find("\"total\": 2"), std::string::npos) << results;
    EXPECT_NE(results.find("\"text\": \"3: Green\""), std::string::npos) << results;
    for (const std::string& text : {results, stream.Seen()}) {
        EXPECT_EQ(text.find("2001"), std::string::npos) << text;
        EXPECT_EQ(text.find("2002"), std::string::npos) << text;
    }
}

TEST_F(BoardFollowsThePollTest, HiddenResultsStayHiddenUntilTheClose) {
    // Room for the start of four processes and the vote before the close on a loaded machine
    // (under a parallel run the start alone once took more than 6 s).
    constexpr int kClosesInSeconds = 20;
    const int64_t closes = static_cast<int64_t>(std::time(nullptr)) + kClosesInSeconds;
    ASSERT_NO_FATAL_FAILURE(
        Start(CrLfLines({"[Choices]", "Question=Which colour?", "Choice1=1: Red", "Choice2=2: Blue",
                         "[Poll]", "Closes=" + ClosingTimeText(closes), "HideResults=1"})));
    EventStream stream(boardPort);
    ASSERT_TRUE(stream.WaitFor("\"hideResults\": true")) << stream.Seen();

    VisitProcess quill(worldPort, CitizenArgs("Plaza", 2002, "quill-pw"));
    ASSERT_TRUE(quill.WaitForLine("login 0", true));
    quill.Send("whisper Tallyhand vote 2");
    ASSERT_TRUE(quill.WaitForLine(kThanks));
    ASSERT_TRUE(stream.WaitFor("\"total\": 1")) << stream.Seen();
    EXPECT_EQ(stream.Seen().find("\"votes\""), std::string::npos) << stream.Seen();
    EXPECT_EQ(stream.Seen().find("percent"), std::string::npos) << stream.Seen();
    EXPECT_EQ(Get(boardPort, "/results.json").find("\"votes\""), std::string::npos);

    // At the close the bot writes Closed=1, and the counts are shown.
    ASSERT_TRUE(stream.WaitFor("\"closed\": true", (kClosesInSeconds + 5) * 1000)) << stream.Seen();
    EXPECT_NE(stream.Last().find("\"text\": \"2: Blue\", \"votes\": 1, \"percent\": 100"),
              std::string::npos)
        << stream.Last();
}

}  // namespace
}  // namespace tally
