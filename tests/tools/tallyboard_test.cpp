// tallyboard as a running process on the loopback interface, through plain sockets: its routes,
// the event stream following the voting file, hidden results kept out of every answer, and the
// clients that misbehave (a viewer that stops reading, a crowd of idle sockets, an oversize
// request).

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/socket.h>

#include <chrono>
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

const std::string kProgram = TALLYBOARD_PROGRAM;
const std::string kHead = CrLfLines(
    {"[Choices]", "Question=Which colour?", "Choice1=1: Red", "Choice2=2: Blue", "[Results]"});
const std::string kHiddenHead =
    CrLfLines({"[Choices]", "Question=Which colour?", "Choice1=1: Red", "Choice2=2: Blue", "[Poll]",
               "HideResults=1", "[Results]"});
// Far longer than any wait of the board (a change reaches viewers within a second).
constexpr auto kEventWait = 5000ms;
constexpr auto kAnswerWait = 3000ms;
// Idle connections from one address.
constexpr int kIdleCrowd = 500;

class TallyBoardTest : public TempFolder {
  protected:
    void SetUp() override {
        WriteRaw(file, kHead + CrLfLines({"424242=1", "535353=2"}));
        board = std::make_unique<ServerProcess>(
            kProgram, std::vector<std::string>{"--voting-file", file, "--listen", "127.0.0.1:0"});
        port = board->Port();
        ASSERT_NE(port, 0) << "tallyboard did not start: " << board->FirstLine();
    }

    // The whole answer to one request (the connection closes after it).
    std::string Ask(const std::string& method, const std::string& path) {
        Client client(port, kAnswerWait);
        if (!client.Connected() ||
            !client.Send(method + " " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"))
            return {};
        return client.ReadAll();
    }
    static std::string Body(const std::string& answer) {
        const size_t end = answer.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : answer.substr(end + 4);
    }

    // A viewer of /events that has read its first event. It asks as an HTTP/1.0 client, so the
    // stream comes as it is, without the chunks of HTTP/1.1 cutting through the events.
    std::unique_ptr<Client> Viewer(std::string& seen, int receiveBuffer = 0) {
        auto viewer = std::make_unique<Client>(port, kEventWait, receiveBuffer);
        EXPECT_TRUE(viewer->Send("GET /events HTTP/1.0\r\nHost: x\r\n\r\n"));
        EXPECT_TRUE(viewer->ReadUntil(seen, "\n\n")) << seen;
        return viewer;
    }

    std::string file = Path("votes.txt");
    std::unique_ptr<ServerProcess> board;
    int port = 0;
};

struct RouteCase : NamedCase {
    const char* method;
    const char* path;
    int status;
    const char* type;  // a part of the Content-Type line, or ""
    const char* body;  // the start of the body, or ""
};

const RouteCase kRouteCases[] = {
    {"Page", "GET", "/", 200, "text/html", "<!DOCTYPE html>"},
    {"PageWithATheme", "GET", "/?theme=dark", 200, "text/html", "<!DOCTYPE html>"},
    {"Results", "GET", "/results.json", 200, "application/json",
     "{\"readable\": true, \"question\": \"Which colour?\""},
    {"ResultsHead", "HEAD", "/results.json", 200, "application/json", ""},
    {"Unknown", "GET", "/config.ini", 404, "", ""},
    {"BelowResults", "GET", "/results.json/x", 404, "", ""},
    {"ClimbingOut", "GET", "/../votes.txt", 404, "", ""},
    {"TheVotingFileByName", "GET", "/votes.txt", 404, "", ""},
    {"Post", "POST", "/results.json", 405, "", ""},
    {"Delete", "DELETE", "/", 405, "", ""},
    {"EventsHead", "HEAD", "/events", 200, "text/event-stream", ""},
};

class TallyBoardRouteTest : public TallyBoardTest, public testing::WithParamInterface<RouteCase> {};

TEST_P(TallyBoardRouteTest, AnswersOnlyItsRoutes) {
    const std::string answer = Ask(GetParam().method, GetParam().path);
    const std::string statusLine = "HTTP/1.1 " + std::to_string(GetParam().status) + " ";
    EXPECT_EQ(answer.rfind(statusLine, 0), 0u) << answer;
    if (*GetParam().type != '\0') {
        EXPECT_NE(answer.find(std::string("Content-Type: ") + GetParam().type), std::string::npos)
            << answer;
    }
    EXPECT_EQ(Body(answer).rfind(GetParam().body, 0), 0u) << answer;
    if (std::string(GetParam().method) == "HEAD") {
        EXPECT_EQ(Body(answer), "");
    }
    EXPECT_EQ(answer.find("424242"), std::string::npos) << "a citizen number was served";
}

INSTANTIATE_TEST_SUITE_P(Table, TallyBoardRouteTest, testing::ValuesIn(kRouteCases), CaseName());

TEST_F(TallyBoardTest, TheEventStreamFollowsTheFile) {
    std::string seen;
    std::unique_ptr<Client> viewer = Viewer(seen);
    EXPECT_NE(seen.find("text/event-stream"), std::string::npos) << seen;
    EXPECT_NE(seen.find("data: {\"readable\": true"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"total\": 2"), std::string::npos) << seen;

    // A vote appended, as the bot writes it.
    seen.clear();
    AppendRaw(file, CrLfLines({"646464=2"}));
    ASSERT_TRUE(viewer->ReadUntil(seen, "\"total\": 3")) << seen;
    EXPECT_NE(seen.find("\"votes\": 2, \"percent\": 66"), std::string::npos) << seen;

    // Hidden from now on: no count anywhere, the number of votes cast still there.
    seen.clear();
    ReplaceByRename(file, kHiddenHead + CrLfLines({"424242=1", "535353=2", "646464=2"}));
    ASSERT_TRUE(viewer->ReadUntil(seen, "\"hideResults\": true")) << seen;
    EXPECT_EQ(seen.find("\"votes\""), std::string::npos) << seen;
    EXPECT_EQ(seen.find("percent"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"total\": 3"), std::string::npos) << seen;
    EXPECT_EQ(Body(Ask("GET", "/results.json")).find("\"votes\""), std::string::npos);

    // Gone: the last good results, marked unreadable; back: readable again.
    seen.clear();
    ASSERT_EQ(::unlink(file.c_str()), 0);
    ASSERT_TRUE(viewer->ReadUntil(seen, "\"readable\": false")) << seen;
    EXPECT_NE(seen.find("\"question\": \"Which colour?\""), std::string::npos) << seen;
    EXPECT_NE(Body(Ask("GET", "/results.json")).find("\"readable\": false"), std::string::npos);
    seen.clear();
    WriteRaw(file, kHead + CrLfLines({"424242=1"}));
    ASSERT_TRUE(viewer->ReadUntil(seen, "\"readable\": true")) << seen;
    EXPECT_NE(seen.find("\"total\": 1"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("424242"), std::string::npos);
}

TEST_F(TallyBoardTest, AQuietStreamGetsAKeepAliveComment) {
    std::string seen;
    std::unique_ptr<Client> viewer = Viewer(seen);
    seen.clear();
    viewer->SetWait(20s);  // the comment comes every 15 s
    ASSERT_TRUE(viewer->ReadUntil(seen, ": keepalive\n\n")) << seen;
    EXPECT_EQ(seen.find("data: "), std::string::npos) << "nothing changed, so no event";
}

TEST_F(TallyBoardTest, ABurstOfVotesIsSentAsFewEvents) {
    std::string seen;
    std::unique_ptr<Client> viewer = Viewer(seen);
    seen.clear();
    std::string burst;
    for (int citizen = 1000; citizen < 3000; ++citizen)
        burst += std::to_string(citizen) + "=1\r\n";
    for (size_t at = 0; at < burst.size(); at += 11 * 100)
        AppendRaw(file, burst.substr(at, 11 * 100));  // a hundred votes at a time
    ASSERT_TRUE(viewer->ReadUntil(seen, "\"total\": 2002")) << seen;
    size_t events = 0;
    for (size_t at = seen.find("data: "); at != std::string::npos; at = seen.find("data: ", at + 1))
        ++events;
    EXPECT_LT(events, 20u) << "twenty appends should not make twenty events";
}

TEST_F(TallyBoardTest, AViewerThatStopsReadingIsDroppedAndHoldsUpNobody) {
    // Large events, so the backlog fills after a few: a question of 100,000 letters.
    const std::string longQuestion(100'000, 'Q');
    auto head = [&](int n) {
        return CrLfLines({"[Choices]", "Question=" + longQuestion + std::to_string(n),
                          "Choice1=1: Red", "[Results]"});
    };
    ReplaceByRename(file, head(0));
    std::string slowSeen;
    std::unique_ptr<Client> slow = Viewer(slowSeen, 4096);  // reads its first event, then stops
    std::string seen;
    std::unique_ptr<Client> reader = Viewer(seen);
    // Each change is a new event of 100 kB; the board holds 256 kB for a viewer, the sockets a
    // few megabytes more.
    constexpr int kChanges = 60;
    for (int n = 1; n <= kChanges; ++n) {
        ReplaceByRename(file, head(n));
        seen.clear();
        ASSERT_TRUE(reader->ReadUntil(seen, longQuestion + std::to_string(n) + "\""))
            << "the reading viewer missed change " << n;
    }
    // The slow viewer's stream ends once it reads again: it was dropped.
    slow->SetWait(kEventWait);
    slow->ReadAll();
    EXPECT_TRUE(slow->ClosedByServer());
    EXPECT_NE(Body(Ask("GET", "/results.json")).find("\"readable\": true"), std::string::npos);
}

TEST_F(TallyBoardTest, ACrowdOfIdleSocketsKeepsNoClientOut) {
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < kIdleCrowd; ++i) {
        idle.push_back(std::make_unique<Client>(port, kAnswerWait));
        ASSERT_TRUE(idle.back()->Connected()) << "connection " << i;
        if (i % 2 == 0)
            idle.back()->Send("GET /resu");  // begun and never finished
    }
    const std::string answer = Ask("GET", "/results.json");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
    std::string seen;
    std::unique_ptr<Client> viewer = Viewer(seen);
    EXPECT_NE(seen.find("data: {"), std::string::npos) << seen;
}

TEST_F(TallyBoardTest, ARequestTrickledInByteByByteIsCutOffAtItsDeadline) {
    // A byte every two seconds is never idle long enough for the idle time-out; the deadline of
    // a request that is not a stream (30 s from the connection) ends it all the same.
    constexpr auto kDrip = 2s;
    constexpr auto kGiveUp = 45s;
    Client slow(port, std::chrono::duration_cast<std::chrono::milliseconds>(kDrip));
    ASSERT_TRUE(slow.Connected());
    const std::string request =
        "GET /results.json HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(1000, 'x');
    const auto start = std::chrono::steady_clock::now();
    bool cutOff = false;
    for (size_t at = 0; !cutOff && at < request.size(); ++at) {
        if (std::chrono::steady_clock::now() - start > kGiveUp)
            break;
        cutOff = !slow.Send(request.substr(at, 1));
        slow.ReadAll();  // waits one drip unless the server closed the connection
        cutOff = cutOff || slow.ClosedByServer();
    }
    EXPECT_TRUE(cutOff) << "the trickling request kept its connection";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 25s) << "cut off before its deadline";
    EXPECT_EQ(Ask("GET", "/results.json").rfind("HTTP/1.1 200 ", 0), 0u);
}

TEST_F(TallyBoardTest, AnOversizeRequestIsRefusedAndHarmsNobody) {
    Client client(port, kAnswerWait);
    ASSERT_TRUE(client.Connected());
    client.Send("GET /results.json HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(100'000, 'x') +
                "\r\n\r\n");
    const std::string answer = client.ReadAll();
    EXPECT_EQ(answer.find("200 OK"), std::string::npos) << answer.substr(0, 200);
    EXPECT_EQ(answer.find("\"question\""), std::string::npos);
    EXPECT_EQ(Ask("GET", "/results.json").rfind("HTTP/1.1 200 ", 0), 0u);
}

TEST_F(TallyBoardTest, EndsCleanlyOnASignal) {
    std::string seen;
    std::unique_ptr<Client> viewer = Viewer(seen);
    EXPECT_EQ(board->Stop(SIGTERM), 0);
    viewer->ReadAll();
    EXPECT_TRUE(viewer->ClosedByServer());

    ServerProcess again(kProgram, {"--voting-file", file, "--listen", "127.0.0.1:0"});
    ASSERT_NE(again.Port(), 0);
    EXPECT_EQ(again.Stop(SIGINT), 0);
}

TEST_F(TallyBoardTest, PrintsTheAddressItListensOn) {
    EXPECT_EQ(board->FirstLine(), "listening on http://127.0.0.1:" + std::to_string(port) + "/\n");
}

// ---- A start that cannot go on: a clear message and 2 ----

struct RefusalCase : NamedCase {
    std::vector<std::string> args;  // "FILE": the voting file; "BUSY": a port in use
    const char* says;
};

const RefusalCase kRefusalCases[] = {
    {"NoArguments", {}, "--voting-file FILE is missing"},
    {"UnknownOption", {"--voting-file", "FILE", "--port", "1"}, "unknown argument \"--port\""},
    {"NoValue", {"--voting-file"}, "--voting-file wants a value"},
    {"HostNotAnAddress", {"--voting-file", "FILE", "--listen", "example.org:80"}, "IPv4 address"},
    {"NoPort", {"--voting-file", "FILE", "--listen", "127.0.0.1"}, "HOST:PORT"},
    {"PortTooHigh", {"--voting-file", "FILE", "--listen", "127.0.0.1:70000"}, "port number"},
    {"MissingFile", {"--voting-file", "MISSING"}, "cannot open"},
    {"AFolder", {"--voting-file", "FOLDER"}, "is not a file"},
    {"PortInUse", {"--voting-file", "FILE", "--listen", "BUSY"}, "Address already in use"},
};

class TallyBoardRefusalTest : public TempFolder, public testing::WithParamInterface<RefusalCase> {};

TEST_P(TallyBoardRefusalTest, SaysWhyAndEndsWithTwo) {
    const std::string file = Path("votes.txt");
    WriteRaw(file, kHead);
    // A port in use: a socket of the test's own listens on it.
    const int busy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(busy, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        if (arg == "FILE")
            arg = file;
        else if (arg == "MISSING")
            arg = Path("none.txt");
        else if (arg == "FOLDER")
            arg = m_dir;
        else if (arg == "BUSY")
            arg = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ServerProcess board(kProgram, args);
    EXPECT_EQ(board.FirstLine(), "");
    EXPECT_EQ(board.Wait(), 2);
    const std::string errors = board.Errors();
    EXPECT_NE(errors.find(GetParam().says), std::string::npos) << errors;
    ::close(busy);
}

INSTANTIATE_TEST_SUITE_P(Table, TallyBoardRefusalTest, testing::ValuesIn(kRefusalCases),
                         CaseName());

}  // namespace
}  // namespace tally
