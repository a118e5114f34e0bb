// tallysite as a running process on the loopback interface: what it serves (only regular files
// that really lie in its folder), that a slow client holds up nobody else and is cut off at its
// deadline, and that a crowd of idle connections keeps no client out.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/case_name.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/loopback_client.h"

namespace tally {
namespace {

using namespace std::chrono_literals;

const std::string kDescriptor = "[Tallyhand]\r\nupgrade=2\r\nversion=2\r\n";
const std::string kSecret = "root:x:0:0:secret\n";
constexpr auto kAnswerWait = 3s;   // well below the slow client's hold in the old server
constexpr auto kCutOffWait = 15s;  // the per-client deadline and a wide margin
constexpr auto kDripInterval = 500ms;
// Idle connections from one address, far beyond the 32 clients the server once held at most.
constexpr int kIdleCrowd = 500;

class TallySiteTest : public TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        namespace fs = std::filesystem;
        ASSERT_EQ(::mkdir(Path("site").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(Path("outside").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(Path("site/notes").c_str(), 0700), 0);
        WriteRaw(Path("site/current.txt"), kDescriptor);
        WriteRaw(Path("site/notes/inner.txt"), kDescriptor);
        WriteRaw(Path("outside/secret.txt"), kSecret);
        fs::create_symlink(Path("outside/secret.txt"), Path("site/escape.txt"));
        fs::create_symlink("../outside/secret.txt", Path("site/relative-escape.txt"));
        fs::create_symlink("/etc/passwd", Path("site/passwd"));
        fs::create_symlink("current.txt", Path("site/alias.txt"));
        fs::create_symlink("notes/inner.txt", Path("site/inner.txt"));
        fs::create_symlink(Path("outside"), Path("site/away"));
        ASSERT_EQ(::mkfifo(Path("site/pipe.txt").c_str(), 0600), 0);
        StartSite();
        ASSERT_NE(m_port, 0) << "tallysite did not start";
    }
    void TearDown() override {
        if (m_site)
            m_site->Stop();
        TempFolder::TearDown();
    }

    // Its first line is "listening on 127.0.0.1:PORT".
    void StartSite() {
        m_site = std::make_unique<ServerProcess>(
            TALLYSITE_PROGRAM, std::vector<std::string>{"--root", Path("site"), "--port", "0"});
        m_port = m_site->Port();
    }

    // The whole answer to GET /path.
    std::string Get(const std::string& path) {
        Client client(m_port, std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerWait));
        if (!client.Connected() || !client.Send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n"))
            return {};
        return client.ReadAll();
    }

    std::unique_ptr<ServerProcess> m_site;
    int m_port = 0;
};

struct ServeCase : NamedCase {
    const char* path;
    int status;
};

const std::vector<ServeCase> kServeCases = {
    {"FileInTheFolder", "/current.txt", 200},
    {"LinkToAFileInTheFolder", "/alias.txt", 200},
    {"LinkToAFileInASubFolder", "/inner.txt", 200},
    {"LinkToAFileOutside", "/escape.txt", 404},
    {"RelativeLinkClimbingOut", "/relative-escape.txt", 404},
    {"LinkToEtcPasswd", "/passwd", 404},
    {"LinkToAFolderOutside", "/away", 404},
    {"FileThroughALinkedFolder", "/away/secret.txt", 404},
    {"Pipe", "/pipe.txt", 404},
    {"SubFolder", "/notes", 404},
    {"FileInASubFolder", "/notes/inner.txt", 404},
    {"ClimbingOut", "/../outside/secret.txt", 404},
    {"Missing", "/none.txt", 404},
};

class TallySiteServeTest : public TallySiteTest, public testing::WithParamInterface<ServeCase> {};

TEST_P(TallySiteServeTest, ServesOnlyRegularFilesInsideItsFolder) {
    const std::string answer = Get(GetParam().path);
    const std::string statusLine = "HTTP/1.1 " + std::to_string(GetParam().status) + " ";
    EXPECT_EQ(answer.rfind(statusLine, 0), 0u) << answer;
    if (GetParam().status == 200) {
        EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), kDescriptor);
    }
    EXPECT_EQ(answer.find("secret"), std::string::npos);
    EXPECT_EQ(answer.find("root:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Paths, TallySiteServeTest, testing::ValuesIn(kServeCases), CaseName());

TEST_F(TallySiteTest, ASlowClientHoldsUpNobodyAndIsCutOffAtItsDeadline) {
    Client slow(m_port, std::chrono::duration_cast<std::chrono::milliseconds>(kDripInterval));
    ASSERT_TRUE(slow.Connected());
    ASSERT_TRUE(slow.Send("G"));
    std::this_thread::sleep_for(kDripInterval);  // the server is reading from it by now

    // Another client is answered while the slow one is still sending its request.
    const std::string answer = Get("/current.txt");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;

    // One byte now and then never finishes a request; the deadline ends it.
    const auto giveUp = std::chrono::steady_clock::now() + kCutOffWait;
    bool cutOff = false;
    while (!cutOff && std::chrono::steady_clock::now() < giveUp) {
        slow.ReadAll();  // waits one drip interval unless the server closed the connection
        cutOff = slow.ClosedByServer() || !slow.Send("E");
    }
    EXPECT_TRUE(cutOff) << "the slow client kept its connection";
    EXPECT_EQ(Get("/current.txt").rfind("HTTP/1.1 200 ", 0), 0u);
}

TEST_F(TallySiteTest, ACrowdOfIdleConnectionsKeepsNoClientOut) {
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < kIdleCrowd; ++i) {
        idle.push_back(std::make_unique<Client>(
            m_port, std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerWait)));
        ASSERT_TRUE(idle.back()->Connected()) << "connection " << i;
    }
    // Half of them have begun a request and stopped.
    for (int i = 0; i < kIdleCrowd; i += 2)
        ASSERT_TRUE(idle[static_cast<size_t>(i)]->Send("GET /cur"));
    const std::string answer = Get("/current.txt");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), kDescriptor);
}

}  // namespace
}  // namespace tally
