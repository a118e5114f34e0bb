// tallyworld and tallyvisit as programs: logins and their refusals, avatar events, chat,
// whispers, the operator's commands and a server that dies.

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <ostream>
#include <string>
#include <vector>

#include "sim_processes.h"
#include "simworld/protocol.h"
#include "tests/case_name.h"

namespace tally::simtest {
namespace {

// Exit status of a visitor whose login was refused. Every refusal case and the login without a
// server expect it.
constexpr int kExitRefused = 1;
// Exit status of a visitor that was logged in and then lost its world. Eject, stopworld and a
// killed server all expect it, while "quit" and end of input give 0.
constexpr int kExitDisconnected = 3;

// The size check comes first, so the compare never starts before the text. For text "ab" and end
// "abc" it returns false instead of passing an offset that wraps around.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each test gets its own world server process. SetUp stops the test with a fatal failure when that
// process did not start.
class WorldTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(world.Started()); }
    WorldProcess world;
};

// args is the visitor's command line. expected is the single line it must print before exiting.
struct RefusalCase : NamedCase {
    std::vector<std::string> args;
    const char* expected;
};
class LoginRefusalTest : public WorldTest, public ::testing::WithParamInterface<RefusalCase> {};

// Input is closed at once, so a refused visitor has nothing else to do: the refusal line must be
// its whole output.
TEST_P(LoginRefusalTest, IsAnsweredWithItsReasonAndEndsTheVisit) {
    VisitProcess visitor(world.Port(), GetParam().args);
    visitor.CloseInput();
    EXPECT_EQ(visitor.WaitForExit(), kExitRefused);
    EXPECT_EQ(visitor.Lines(), std::vector<std::string>{GetParam().expected});
}

// UnknownWorld and StoppedWorld share code 27. A 17-letter tourist name is one letter too many.
INSTANTIATE_TEST_SUITE_P(
    Refusals, LoginRefusalTest,
    ::testing::ValuesIn(std::vector<RefusalCase>{
        {"UnknownCitizen", CitizenArgs("Plaza", 9999, "x"), "login 3 No such citizen"},
        {"WrongPassword", CitizenArgs("Plaza", 2001, "quill-pw"),
         "login 43 Invalid privilege password"},
        {"StoppedWorld", CitizenArgs("Shut", 2001, "marla-pw"), "login 27 World not running"},
        {"UnknownWorld", CitizenArgs("Nowhere", 2001, "marla-pw"), "login 27 World not running"},
        {"EmptyTouristName", TouristArgs("Plaza", ""), "login 113 Name too short"},
        {"TouristNameOf17", TouristArgs("Plaza", "abcdefghijklmnopq"), "login 112 Name too long"},
        {"TouristNameWithQuote", TouristArgs("Plaza", "a\"b"),
         "login 108 Name contains invalid character"},
    }),
    CaseName());

// UnusedPort() has no server behind it, so the visitor can reach nobody. A plain TEST is used
// because no world process is wanted.
TEST(LoginWithoutServer, IsUnableToContactTheUniverse) {
    VisitProcess visitor(UnusedPort(), TouristArgs("Plaza", "Guest"));
    visitor.CloseInput();
    EXPECT_EQ(visitor.WaitForExit(), kExitRefused);
    EXPECT_EQ(visitor.Lines(), std::vector<std::string>{"login 404 Unable to contact universe"});
}

TEST_F(WorldTest, ANameInUseInThatWorldIsRefusedButFreeInAnother) {
    VisitProcess first(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(first.WaitForLine("login 0 Success"));
    // The lower-case "plaza" is still refused with 107, so world names compare without regard to
    // case. The same citizen in Garden succeeds.
    VisitProcess again(world.Port(), CitizenArgs("plaza", 2001, "marla-pw"));
    again.CloseInput();
    EXPECT_EQ(again.WaitForExit(), kExitRefused);
    EXPECT_TRUE(again.HasLine("login 107 Name already used"));
    VisitProcess elsewhere(world.Port(), CitizenArgs("Garden", 2001, "marla-pw"));
    EXPECT_TRUE(elsewhere.WaitForLine("login 0 Success"));
}

TEST_F(WorldTest, ArrivalsMovesAndDeparturesReachTheOthers) {
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    std::vector<std::string> guestArgs = TouristArgs("Plaza", "Guest");
    // The four numbers given with --at must come back as the last four fields of Marla's "avatar
    // added" line for Guest.
    guestArgs.insert(guestArgs.end(), {"--at", "1000,-20,3000,900"});
    VisitProcess guest(world.Port(), guestArgs);
    ASSERT_TRUE(guest.WaitForLine("login 0 Success"));
    // Who was there first is shown to the newcomer right after its login.
    EXPECT_TRUE(guest.WaitForLine("avatar added Marla ", true));
    // Citizens appear unquoted (Marla) and tourists quoted ("Guest"). The lines passed with true
    // are only the start of the line, since a session number and position follow.
    EXPECT_TRUE(marla.WaitForLine("avatar added \"Guest\" ", true));
    EXPECT_TRUE(EndsWith(marla.Lines().back(), " 1000 -20 3000 900")) << marla.Lines().back();

    // The four numbers of "move" must end Marla's "avatar changed" line.
    guest.Send("move 5 6 7 8");
    EXPECT_TRUE(marla.WaitForLine("avatar changed \"Guest\" ", true));
    EXPECT_TRUE(EndsWith(marla.Lines().back(), " 5 6 7 8")) << marla.Lines().back();
    // Quitting exits 0 and removes Guest from Marla's view.
    guest.Send("quit");
    EXPECT_EQ(guest.WaitForExit(), 0);
    EXPECT_TRUE(marla.WaitForLine("avatar deleted \"Guest\""));
}

TEST_F(WorldTest, SaidChatReachesTheWorldAndAWhisperOnlyItsTarget) {
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    VisitProcess ben(world.Port(), CitizenArgs("Plaza", 2003, "ben-pw"));
    ASSERT_TRUE(ben.WaitForLine("login 0 Success"));
    VisitProcess quill(world.Port(), CitizenArgs("Plaza", 2002, "quill-pw"));
    ASSERT_TRUE(quill.WaitForLine("login 0 Success"));
    VisitProcess other(world.Port(), CitizenArgs("Garden", 2004, "owner-pw"));
    ASSERT_TRUE(other.WaitForLine("login 0 Success"));
    // Quill logs in last in Plaza. Once Marla sees Quill, all three are in the world before any
    // chat is sent.
    ASSERT_TRUE(marla.WaitForLine("avatar added Quill ", true));

    marla.Send("whisper \"ben tally\" psst, vote 2");
    marla.Send("say hello all");
    EXPECT_TRUE(ben.WaitForLine("whisper from Marla: psst, vote 2"));
    EXPECT_TRUE(ben.WaitForLine("chat from Marla: hello all"));
    // The said chat left after the whisper: once Quill has it, a whisper to Quill would be there.
    ASSERT_TRUE(quill.WaitForLine("chat from Marla: hello all"));
    EXPECT_FALSE(quill.HasLine("whisper from Marla: psst, vote 2"));
    // Nobody hears themselves, and another world hears nothing.
    other.Send("say marker");
    other.Send("quit");
    EXPECT_EQ(other.WaitForExit(), 0);
    for (const auto& line : other.Lines())
        EXPECT_EQ(line.find("from Marla"), std::string::npos);
    // Marla quits first, so her output is complete before the check that she never heard her own
    // chat.
    marla.Send("quit");
    EXPECT_EQ(marla.WaitForExit(), 0);
    EXPECT_FALSE(marla.HasLine("chat from Marla: hello all"));
}

// A said or whispered text is passed on only when the chat line it becomes, which names the
// speaker, fits the line limit; otherwise its sender hears "refused 426" and stays.
struct LongChatCase : NamedCase {
    // True sends the text with "whisper Marla", false with "say".
    bool whisper;
    std::string (*text)(size_t budget);  // from the bytes the text may take in the chat line
    // Whether Marla must hear the text. When false, Kicker must get "refused 426" instead.
    bool passedOn;
};
class LongChatTest : public WorldTest, public ::testing::WithParamInterface<LongChatCase> {};

TEST_P(LongChatTest, IsPassedOnOnlyWhenItsChatLineFits) {
    const LongChatCase& c = GetParam();
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    VisitProcess kicker(world.Port(), TouristArgs("Plaza", "Kicker"));
    ASSERT_TRUE(kicker.WaitForLine("avatar added Marla ", true));
    const std::string added = "avatar added \"Kicker\" ";
    ASSERT_TRUE(marla.WaitForLine(added, true));
    int32_t session = 0;
    // Kicker's session is the number after the prefix in Marla's "avatar added" line. stoi stops
    // at the space before the position fields.
    for (const auto& line : marla.Lines())
        if (line.rfind(added, 0) == 0)
            session = std::stoi(line.substr(added.size()));
    ASSERT_GT(session, 0);

    // budget is the line limit minus the chat line Marla would get with an empty text, which is
    // what the text alone may take. EncodeChat is given type 2 for a whisper and 0 for said chat.
    const size_t budget =
        sim::kMaxLineBytes - sim::EncodeChat(c.whisper ? 2 : 0, session, "\"Kicker\"", "").size();
    const std::string text = c.text(budget);
    kicker.Send((c.whisper ? "whisper Marla " : "say ") + text);
    // The marker goes out after the text. Kicker waits for Marla's reply to it, so any refusal of
    // the text has reached Kicker before the checks.
    kicker.Send("say after");
    // Marla's answer to the marker comes after anything the world told Kicker about the text.
    ASSERT_TRUE(marla.WaitForLine("chat from \"Kicker\": after"));
    marla.Send("whisper Kicker ack");
    ASSERT_TRUE(kicker.WaitForLine("whisper from Marla: ack"));
    const std::string heard = (c.whisper ? "whisper from \"Kicker\": " : "chat from \"Kicker\": ");
    // Both sides are checked: Marla heard the text, or Kicker was refused, never both.
    EXPECT_EQ(marla.HasLine(heard + text), c.passedOn);
    EXPECT_EQ(kicker.HasLine("refused 426 Message too long"), !c.passedOn);
}

// A text of exactly budget bytes passes and one byte more is refused. The backslash case fits
// unescaped but grows once escaped: with budget 100 it sends 51 backslashes, which take 102 bytes.
INSTANTIATE_TEST_SUITE_P(
    Texts, LongChatTest,
    ::testing::ValuesIn(std::vector<LongChatCase>{
        {"WhisperFillingTheLine", true, [](size_t budget) { return std::string(budget, 'x'); },
         true},
        {"WhisperOneByteOver", true, [](size_t budget) { return std::string(budget + 1, 'x'); },
         false},
        {"SayFillingTheLine", false, [](size_t budget) { return std::string(budget, 'x'); }, true},
        {"SayOneByteOver", false, [](size_t budget) { return std::string(budget + 1, 'x'); },
         false},
        {"WhisperOverOnlyOnceEscaped", true,
         [](size_t budget) { return std::string(budget / 2 + 1, '\\'); }, false},
        {"WhisperOf16370Characters", true, [](size_t) { return std::string(16370, 'x'); }, false},
    }),
    CaseName());

// "MARLA" ejects Marla, so names match without regard to case. The reply echoes the name as typed.
TEST_F(WorldTest, EjectDisconnectsTheAvatarWith466) {
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    VisitProcess guest(world.Port(), TouristArgs("Plaza", "Guest"));
    ASSERT_TRUE(guest.WaitForLine("avatar added Marla ", true));
    // Ejection ends Marla's visit with status 3 and code 466, and Guest sees her leave.
    EXPECT_EQ(world.Command("eject MARLA"), "ejected MARLA");
    EXPECT_EQ(marla.WaitForExit(), kExitDisconnected);
    EXPECT_TRUE(marla.HasLine("disconnected 466 Ejected"));
    EXPECT_TRUE(guest.WaitForLine("avatar deleted Marla"));
    EXPECT_EQ(world.Command("eject Nobody"), "no avatar named Nobody");
}

TEST_F(WorldTest, StopWorldDisconnectsEveryoneInItAndRefusesNewcomers) {
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    VisitProcess garden(world.Port(), CitizenArgs("Garden", 2002, "quill-pw"));
    ASSERT_TRUE(garden.WaitForLine("login 0 Success"));
    // The count is 1 because only Marla is in Plaza; the Garden visitor is untouched.
    EXPECT_EQ(world.Command("stopworld plaza"), "stopped world plaza (1 disconnected)");
    EXPECT_EQ(marla.WaitForExit(), kExitDisconnected);
    EXPECT_TRUE(marla.HasLine("disconnected 471 Connection lost"));
    VisitProcess late(world.Port(), TouristArgs("Plaza", "Late"));
    late.CloseInput();
    // A newcomer to the stopped world gets 27, the same code as an unknown world.
    EXPECT_EQ(late.WaitForExit(), kExitRefused);
    EXPECT_TRUE(late.HasLine("login 27 World not running"));
    // The other world runs on.
    garden.Send("quit");
    EXPECT_EQ(garden.WaitForExit(), 0);
    EXPECT_FALSE(garden.HasLine("disconnected 471 Connection lost"));
}

TEST_F(WorldTest, AServerThatDiesShowsAsALostConnection) {
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    // Marla reports 471 after the server process is killed, with no eject or stop command
    // involved.
    world.Kill();
    EXPECT_EQ(marla.WaitForExit(), kExitDisconnected);
    EXPECT_TRUE(marla.HasLine("disconnected 471 Connection lost"));
}

TEST_F(WorldTest, EndOfInputLeavesAfterLateReplies) {
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    VisitProcess guest(world.Port(), TouristArgs("Plaza", "Guest"));
    // The visitor must carry out the wait and the "say" still queued after its input closes before
    // it leaves with status 0.
    guest.Send("wait 50");
    guest.Send("say bye");
    guest.CloseInput();
    EXPECT_EQ(guest.WaitForExit(), 0);
    EXPECT_TRUE(marla.WaitForLine("chat from \"Guest\": bye"));
    EXPECT_TRUE(marla.WaitForLine("avatar deleted \"Guest\""));
}

// Bad input from one client costs that client its connection and nothing else.
struct BadInputCase : NamedCase {
    // Raw bytes written on a bare socket, bypassing the visitor program.
    std::string bytes;
    bool expectBye;  // the server names the protocol error before it closes
};
class BadInputTest : public WorldTest, public ::testing::WithParamInterface<BadInputCase> {};

// A valid tourist login named "Raw" in wire form: tab-separated fields ending in a newline. Cases
// that need a logged-in client start with it.
std::string LoginLine() {
    return "login\ttourist\t0\t\tRaw\ttest\tPlaza\t0\t0\t0\t0\t0\n";
}

TEST_P(BadInputTest, CostsOnlyThatClientItsConnection) {
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));

    QTcpSocket raw;
    raw.connectToHost("127.0.0.1", static_cast<quint16>(world.Port()));
    ASSERT_TRUE(raw.waitForConnected(kWaitMs));
    // The size is passed explicitly, so the control-character case writes its exact bytes.
    raw.write(GetParam().bytes.data(), static_cast<qint64>(GetParam().bytes.size()));
    ASSERT_TRUE(raw.waitForBytesWritten(kWaitMs));
    if (GetParam().expectBye) {
        QByteArray received;
        // Reads until the server closes the socket or a wait times out. The final readAll collects
        // bytes that arrived with the close.
        while (raw.state() == QAbstractSocket::ConnectedState && raw.waitForReadyRead(kWaitMs))
            received += raw.readAll();
        received += raw.readAll();
        EXPECT_TRUE(received.endsWith("bye\t463\n")) << received.toStdString();
        EXPECT_NE(raw.state(), QAbstractSocket::ConnectedState);
    } else {
        // abort() resets the socket without sending what is left, so the server sees the
        // connection end mid-line.
        raw.abort();  // dropped half-way
    }

    // Everyone else carries on.
    VisitProcess guest(world.Port(), TouristArgs("Plaza", "Guest"));
    // A new login plus chat that reaches Marla shows the server still accepts and serves others.
    ASSERT_TRUE(guest.WaitForLine("login 0 Success"));
    guest.Send("say still here");
    EXPECT_TRUE(marla.WaitForLine("chat from \"Guest\": still here"));
    EXPECT_FALSE(marla.HasLine("disconnected 471 Connection lost"));
}

// The bad inputs include "1e3" where a number is expected, an unknown escape in the name field,
// 20000 bytes with no newline, and a whisper whose session field is not a number. Only the
// half-sent line expects no "bye".
INSTANTIATE_TEST_SUITE_P(
    Clients, BadInputTest,
    ::testing::ValuesIn(std::vector<BadInputCase>{
        {"Garbage", "GET / HTTP/1.0\r\n\r\n", true},
        {"ControlCharacters", std::string("\x01\x02\x7f\n", 4), true},
        {"ChatBeforeLogin", "say\thello\n", true},
        {"LoginWithBadNumber", "login\ttourist\t0\t\tRaw\ttest\tPlaza\t1e3\t0\t0\t0\t0\n", true},
        {"LoginWithTooFewFields", "login\ttourist\tRaw\n", true},
        {"BadEscape", "login\ttourist\t0\t\tR\\q\ttest\tPlaza\t0\t0\t0\t0\t0\n", true},
        {"OversizedLine", std::string(20000, 'x'), true},
        {"UnknownMessageAfterLogin", LoginLine() + "dance\n", true},
        {"SecondLogin", LoginLine() + LoginLine(), true},
        {"WhisperToBadSession", LoginLine() + "whisper\tone\thi\n", true},
        {"WhoisWithBadQuery", LoginLine() + "whois\tone\tMarla\n", true},
        {"DroppedHalfWay", LoginLine() + "say\thalf a li", false},
    }),
    CaseName());

TEST_F(WorldTest, AClientDroppedAfterLoginLeavesTheWorld) {
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    QTcpSocket raw;
    raw.connectToHost("127.0.0.1", static_cast<quint16>(world.Port()));
    ASSERT_TRUE(raw.waitForConnected(kWaitMs));
    raw.write(LoginLine().c_str());
    ASSERT_TRUE(raw.waitForBytesWritten(kWaitMs));
    ASSERT_TRUE(marla.WaitForLine("avatar added \"Raw\" ", true));
    // A protocol error after login drops the connection, and the world tells the others that Raw
    // left.
    raw.write("garbage\n");
    ASSERT_TRUE(raw.waitForBytesWritten(kWaitMs));
    EXPECT_TRUE(marla.WaitForLine("avatar deleted \"Raw\""));
}

TEST_F(WorldTest, AClientThatStopsReadingIsCutOff) {
    QTcpSocket raw;  // never reads: nothing here runs its event loop or waits for its input
    raw.connectToHost("127.0.0.1", static_cast<quint16>(world.Port()));
    ASSERT_TRUE(raw.waitForConnected(kWaitMs));
    raw.write(LoginLine().c_str());
    ASSERT_TRUE(raw.waitForBytesWritten(kWaitMs));
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("avatar added \"Raw\" ", true));
    // Said chat piles up for Raw until the server gives up on it; Marla is not hurt.
    const std::string say = "say " + std::string(15000, 'z');
    constexpr int kBatches = 40;
    constexpr int kLinesPerBatch = 100;
    bool cutOff = false;
    for (int batch = 0; batch < kBatches && !cutOff; ++batch) {
        for (int i = 0; i < kLinesPerBatch; ++i)
            marla.Send(say);
        cutOff = marla.SawLine("avatar deleted \"Raw\"");
    }
    // When the batches run out first, the test still waits for the deletion before going on.
    ASSERT_TRUE(cutOff || marla.WaitForLine("avatar deleted \"Raw\""));
    // The world held Marla's lines back while Raw was behind; with Raw gone it reads them again.
    VisitProcess quill(world.Port(), CitizenArgs("Plaza", 2002, "quill-pw"));
    // Only the start of Quill's login line is matched.
    ASSERT_TRUE(quill.WaitForLine("login 0", true));
    marla.Send("say still here");
    // Chat from Marla reaching Quill shows Marla's connection kept working after the slow client
    // was cut off.
    EXPECT_TRUE(quill.WaitForLine("chat from Marla: still here"));
    marla.Send("quit");
    EXPECT_EQ(marla.WaitForExit(), 0);
}

}  // namespace
}  // namespace tally::simtest
