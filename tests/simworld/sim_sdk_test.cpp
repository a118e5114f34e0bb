// The bot's SDK adapter against the simulated universe: logins and their refusals, the events
// with their properties, whispers both ways, citizen look-ups, and the ways a connection ends.

#include "simsdk/sim_sdk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/text.h"
#include "scripted_world.h"
#include "sim_processes.h"
#include "simworld/protocol.h"
#include "tests/case_name.h"
#include "tests/simworld/event_log.h"
#include "world/reasons.h"

namespace tally::simtest {
namespace {

// The citizen whose password is owner-pw in kTestUniverse.
constexpr int32_t kOwner = 2004;
constexpr const char* kOwnerPassword = "owner-pw";
constexpr const char* kApplication = "Odric's Tallyhand";
// Short adapter timeouts, so the scripted worlds that never answer end their tests quickly.
constexpr int kShortMs = 300;

int32_t Login(SimSdk& sdk, const std::string& name = "Pollster", int32_t citizen = kOwner,
              const std::string& password = kOwnerPassword, const std::string& world = "Plaza",
              int32_t type = 0) {
    // SdkInit precedes each login, which lets a test log in again on the same sdk after a refusal.
    sdk.SdkInit(20);
    return sdk.SdkLoginEnter(citizen, password, name, kApplication, world, 0, 0, 0, 0, type);
}

class SdkWorldTest : public ::testing::Test {
  protected:
    // Each test gets its own tallyworld and an EventLog on the sdk; SetUp only points the sdk at
    // the world and leaves the login to the test.
    void SetUp() override {
        ASSERT_TRUE(world.Started());
        sdk.SetUniverseAddress("127.0.0.1:" + std::to_string(world.Port()));
    }
    WorldProcess world;
    SimSdk sdk;
    EventLog log{sdk};
};

struct LoginCase : NamedCase {
    std::string botName;
    int32_t citizen;
    std::string password;
    std::string world;
    int32_t type;
    // The number SdkLoginEnter must return.
    int32_t reason;
};
class SdkLoginTest : public SdkWorldTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(SdkLoginTest, ReturnsTheWorldsReason) {
    // Marla is in Plaza for the name-in-use row.
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    // The visitor must be in the world before the bot tries, so that the name-in-use row has a
    // name to clash with.
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    const LoginCase& c = GetParam();
    EXPECT_EQ(Login(sdk, c.botName, c.citizen, c.password, c.world, c.type), c.reason);
    // Connected must be true exactly when the login succeeded.
    EXPECT_EQ(sdk.Connected(), c.reason == kReasonSuccess);
}

// The rows cover an unknown citizen number, a wrong password, a world marked 0 in the universe, a
// visitor's name in other letter case, an empty name, a 17-character name and avatar type 300,
// each with the reason number expected from the world.
INSTANTIATE_TEST_SUITE_P(
    Logins, SdkLoginTest,
    ::testing::ValuesIn(std::vector<LoginCase>{
        {"Admitted", "Pollster", kOwner, kOwnerPassword, "Plaza", 0, 0},
        {"UnknownCitizen", "Pollster", 1, kOwnerPassword, "Plaza", 0, 3},
        {"WrongPassword", "Pollster", kOwner, "guess", "Plaza", 0, 43},
        {"StoppedWorld", "Pollster", kOwner, kOwnerPassword, "Shut", 0, 27},
        {"NameOfAVisitorInOtherCase", "MARLA", kOwner, kOwnerPassword, "Plaza", 0, 107},
        {"EmptyName", "", kOwner, kOwnerPassword, "Plaza", 0, 113},
        {"NameOf17", "Pollster-Pollster", kOwner, kOwnerPassword, "Plaza", 0, 112},
        {"AvatarType300", "Pollster", kOwner, kOwnerPassword, "Plaza", 300, 448},
    }),
    CaseName());

TEST_F(SdkWorldTest, ASecondStartAfterARefusalLogsIn) {
    EXPECT_EQ(Login(sdk, "Pollster", kOwner, "guess"), 43);
    // A refusal must leave the sdk able to log in again, with a positive own session.
    EXPECT_EQ(Login(sdk), kReasonSuccess);
    EXPECT_GT(sdk.OwnSession(), 0);
}

TEST(SdkLoginWithoutWorldTest, NoServerIsUnableToContactTheUniverse) {
    SimSdk sdk;
    // Nothing listens on that port, so the connection is refused.
    sdk.SetUniverseAddress("127.0.0.1:" + std::to_string(UnusedPort()));
    EXPECT_EQ(Login(sdk), kReasonNoUniverse);
}

TEST(SdkLoginWithoutWorldTest, ARemoteAddressIsNotContacted) {
    SimSdk sdk;
    // A host outside the loopback range must give the same reason as a missing server.
    sdk.SetUniverseAddress("192.0.2.1:6670");
    EXPECT_EQ(Login(sdk), kReasonNoUniverse);
}

TEST(SdkLoginWithoutWorldTest, TheAddressComesFromConfigIni) {
    WorldProcess world;
    ASSERT_TRUE(world.Started());
    QTemporaryDir dir;
    // The ini file uses CRLF line ends and names the running world's port, so a successful login
    // shows that SimSdk(folder) read that address.
    std::ofstream(dir.filePath("config.ini").toStdString())
        << "[BotInfo]\r\nWorld=Plaza\r\n[Universe]\r\nAddress=127.0.0.1:" << world.Port() << "\r\n";
    const ProgramFolder folder(dir.path().toStdString());
    EXPECT_EQ(ConfiguredUniverseAddress(folder), "127.0.0.1:" + std::to_string(world.Port()));
    SimSdk sdk(folder);
    EXPECT_EQ(Login(sdk), kReasonSuccess);
}

TEST(SdkLoginWithoutWorldTest, TheAddressComesFromConfigIniInTheSettingsFolder) {
    // Installed where nothing is writable: config.ini is in the user's settings folder, and one
    // beside the program (there by mistake) is not read.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("settings"));
    std::ofstream(dir.filePath("settings/config.ini").toStdString())
        << "[Universe]\r\nAddress=127.0.0.1:7001\r\n";
    std::ofstream(dir.filePath("config.ini").toStdString())
        << "[Universe]\r\nAddress=127.0.0.1:7002\r\n";
    // With a settings folder given, only its config.ini counts: 7001 is expected, not the 7002
    // beside the program; neither port has to be served, since only the text is compared.
    const ProgramFolder folder(dir.path().toStdString(), dir.filePath("settings").toStdString(),
                               dir.filePath("cache").toStdString());
    EXPECT_EQ(ConfiguredUniverseAddress(folder), "127.0.0.1:7001");
}

TEST(SdkLoginWithoutWorldTest, WithoutAnEntryTheDefaultAddressIsUsed) {
    QTemporaryDir dir;
    // An empty folder has no config.ini, so the default address is returned.
    EXPECT_EQ(ConfiguredUniverseAddress(ProgramFolder(dir.path().toStdString())), "127.0.0.1:6670");
}

struct ScriptCase : NamedCase {
    std::string answer;
    ScriptedWorld::AfterAnswer after;
    int32_t reason;
};
class SdkScriptedLoginTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SdkScriptedLoginTest, EndsWithTheRightReason) {
    ScriptedWorld world(GetParam().answer, GetParam().after);
    ASSERT_NE(world.Port(), 0);
    SimSdk sdk;
    sdk.SetUniverseAddress(world.Address());
    // Both adapter timeouts are shortened so that the silent row fails fast.
    sdk.SetTimeouts(kShortMs, kShortMs);
    EXPECT_EQ(Login(sdk), GetParam().reason);
    // After any failed login the sdk must not stay connected.
    EXPECT_FALSE(sdk.Connected());
}

// The silent world makes the login time out, and a world that closes without a word makes it lose
// the connection. A bye line before any login answer, a line of control bytes and a line longer
// than kMaxLineBytes without a newline are all protocol errors.
INSTANTIATE_TEST_SUITE_P(
    Worlds, SdkScriptedLoginTest,
    ::testing::ValuesIn(std::vector<ScriptCase>{
        {"Silent", "", ScriptedWorld::AfterAnswer::KeepReading, kReasonTimeout},
        {"ClosesWithoutAWord", "", ScriptedWorld::AfterAnswer::Close, kReasonConnectionLost},
        {"SaysByeFirst", "bye\t463\n", ScriptedWorld::AfterAnswer::Close, kReasonProtocolError},
        {"TalksGarbage", "\x01\x02\n", ScriptedWorld::AfterAnswer::KeepReading,
         kReasonProtocolError},
        {"SendsAnOversizedLine", std::string(sim::kMaxLineBytes + 10, 'x'),
         ScriptedWorld::AfterAnswer::KeepReading, kReasonProtocolError},
    }),
    CaseName());

TEST_F(SdkWorldTest, AvatarsArriveMoveAndLeaveWithTheirAttributes) {
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    // SdkPostLogin is called before the visitor comes.
    sdk.SdkPostLogin();
    std::vector<std::string> args = CitizenArgs("Plaza", 2001, "marla-pw");
    // --at gives x,y,z,yaw, which the added event must carry unchanged.
    args.insert(args.end(), {"--at", "1000,-20,3000,900"});
    VisitProcess marla(world.Port(), args);
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("added", "Marla") != nullptr; }));
    const SeenEvent added = *log.Find("added", "Marla");
    // Having logged in later, the visitor's session is expected above the bot's.
    EXPECT_GT(added.session, sdk.OwnSession());
    EXPECT_EQ(added.x, 1000);
    EXPECT_EQ(added.y, -20);
    EXPECT_EQ(added.z, 3000);
    EXPECT_EQ(added.yaw, 900);
    EXPECT_EQ(added.citizen, 2001);
    // In this universe a citizen's privilege number equals their citizen number.
    EXPECT_EQ(added.privilege, 2001);

    // move gives x y z yaw, so the changed event has x=1 and yaw=4 with the same session.
    marla.Send("move 1 2 3 4");
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("changed", "Marla") != nullptr; }));
    const SeenEvent changed = *log.Find("changed", "Marla");
    EXPECT_EQ(changed.session, added.session);
    EXPECT_EQ(changed.x, 1);
    EXPECT_EQ(changed.yaw, 4);

    VisitProcess guest(world.Port(), TouristArgs("Plaza", "Guest"));
    // A tourist's name arrives in quotes, with citizen 0.
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("added", "\"Guest\"") != nullptr; }));
    EXPECT_EQ(log.Find("added", "\"Guest\"")->citizen, 0);

    marla.Send("quit");
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("deleted", "Marla") != nullptr; }));
    EXPECT_EQ(log.Find("deleted", "Marla")->session, added.session);
}

TEST_F(SdkWorldTest, ABotSeesWhoIsAlreadyThereAfterItsLogin) {
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    // The visitor was in before the bot logged in; its arrival is queued during the login but
    // raised only by SdkWait.
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    EXPECT_TRUE(log.events.empty());  // nothing is raised outside SdkWait
    sdk.SdkWait(0);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].kind, "added");
    EXPECT_EQ(log.events[0].name, "Marla");
}

TEST_F(SdkWorldTest, WhispersAndSaidChatCarryTheSpeakersSessionAndName) {
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("added", "Marla") != nullptr; }));
    const int32_t session = log.Find("added", "Marla")->session;

    // The bot's name is written in lower case, so the world must match whisper targets regardless
    // of case.
    marla.Send("whisper pollster vote 2");
    marla.Send("say hello");
    // Three events are expected: the arrival, then the whisper, then the said line, which comes
    // last.
    ASSERT_TRUE(
        PumpUntil(sdk, [&] { return log.events.size() >= 3 && log.events.back().kind == "chat"; }));
    const SeenEvent& whisper = log.events[1];
    EXPECT_EQ(whisper.kind, "chat");
    EXPECT_EQ(whisper.chatType, kChatWhisper);
    EXPECT_EQ(whisper.chatSession, session);
    EXPECT_EQ(whisper.name, "Marla");
    EXPECT_EQ(whisper.chatMessage, "vote 2");
    const SeenEvent& said = log.events[2];
    EXPECT_EQ(said.chatType, kChatSaid);
    EXPECT_EQ(said.chatMessage, "hello");

    // And back: the bot's whisper reaches that session, a line break shown as a blank.
    EXPECT_EQ(sdk.SdkWhisper(session, "Thank you.\r\nBye"), kReasonSuccess);
    sdk.SdkWait(0);
    EXPECT_TRUE(marla.WaitForLine("whisper from Pollster: Thank you.  Bye"));
}

TEST_F(SdkWorldTest, LookUpsAreAnsweredThroughCitizenFound) {
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    // The found name is the name as asked ("ben tally" stays lower case); a tourist name and a
    // name of no citizen both answer 0.
    const std::vector<std::pair<std::string, int32_t>> expected{
        {"Marla", 2001}, {"ben tally", 2003}, {"\"Guest\"", 0}, {"Nobody", 0}};
    for (const auto& [name, number] : expected)
        EXPECT_EQ(sdk.SdkCitizenLookup(name), kReasonSuccess) << name;
    // The look-ups return at once and raise nothing until later pumps deliver the answers, in the
    // order asked.
    EXPECT_TRUE(log.events.empty());
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.events.size() == expected.size(); }));
    std::vector<std::pair<std::string, int32_t>> found;
    for (const auto& event : log.events) {
        EXPECT_EQ(event.kind, "found");
        found.emplace_back(event.citizenName, event.citizenNumber);
    }
    EXPECT_EQ(found, expected);
}

TEST_F(SdkWorldTest, AnEjectionWakesTheDriver) {
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    int wakes = 0;
    // The callback is run from the event loop when the world's data arrives, separately from
    // raising events.
    sdk.SetWakeUp([&] { ++wakes; });
    EXPECT_EQ(world.Command("eject pollster"), "ejected pollster");
    ASSERT_TRUE(RunEventLoopUntil([&] { return wakes > 0; }));
    // Being woken raises nothing; the disconnection waits in the queue for SdkWait.
    EXPECT_TRUE(log.events.empty());
    sdk.SdkWait(0);
    ASSERT_NE(log.Find("disconnected"), nullptr);
    EXPECT_EQ(log.Find("disconnected")->reason, kReasonEjected);
}

// A whisper too long for a line is cut to fit, between two characters, and arrives.
struct LongWhisperCase : NamedCase {
    // Longer than fits in one line once escaped and framed as a chat line.
    std::string text;
};
class SdkLongWhisperTest : public SdkWorldTest,
                           public ::testing::WithParamInterface<LongWhisperCase> {};

TEST_P(SdkLongWhisperTest, ArrivesCutToFit) {
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("added", "Marla") != nullptr; }));
    const std::string& text = GetParam().text;
    EXPECT_EQ(sdk.SdkWhisper(log.Find("added", "Marla")->session, text), kReasonSuccess);
    sdk.SdkWait(0);
    const std::string heard = "whisper from Pollster: ";
    // Only the last matching line is taken as the received text.
    ASSERT_TRUE(marla.WaitForLine(heard, true));
    std::string received;
    for (const auto& line : marla.Lines())
        if (line.rfind(heard, 0) == 0)
            received = line.substr(heard.size());
    // It must be shorter than what was sent, a prefix of it and valid UTF-8.
    ASSERT_LT(received.size(), text.size());
    EXPECT_EQ(text.compare(0, received.size(), received), 0) << "not the text's beginning";
    EXPECT_TRUE(IsValidUtf8(received));
    // As long as it can be: one more character would not fit.
    const size_t next = received.size() + Utf8CharBytes(text, received.size());
    // The cut is as long as possible: the chat line naming the bot fits kMaxLineBytes, but adding
    // one more whole character would not.
    EXPECT_LE(sim::EncodeChat(kChatWhisper, sdk.OwnSession(), sdk.OwnName(), received).size(),
              sim::kMaxLineBytes);
    EXPECT_GT(
        sim::EncodeChat(kChatWhisper, sdk.OwnSession(), sdk.OwnName(), text.substr(0, next)).size(),
        sim::kMaxLineBytes);
    EXPECT_TRUE(sdk.Connected());
}

// Repeats piece until there are at least bytes bytes, so the result ends on a whole piece and may
// pass bytes by less than one piece.
std::string Repeated(const std::string& piece, size_t bytes) {
    std::string text;
    while (text.size() < bytes)
        text += piece;
    return text;
}

// The second row mixes 2-, 3- and 4-byte characters with a backslash that escapes to two bytes.
INSTANTIATE_TEST_SUITE_P(
    Texts, SdkLongWhisperTest,
    ::testing::ValuesIn(std::vector<LongWhisperCase>{
        // Its whisper line would fit; the chat line that names the bot would not.
        {"FitsTheWhisperLineOnly", std::string(sim::kMaxLineBytes - 10, 'x')},
        {"WideCharactersAndEscapes", Repeated("\u00e9\\\u20ac\U0001F600x", 40000)},
    }),
    CaseName());

TEST_F(SdkWorldTest, EjectionRaisesWorldDisconnectedWith466) {
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    EXPECT_EQ(world.Command("eject pollster"), "ejected pollster");
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("disconnected") != nullptr; }));
    EXPECT_EQ(log.Find("disconnected")->reason, kReasonEjected);
    // Raised once only.
    sdk.SdkWait(0);
    // After the disconnection, one more SdkWait adds nothing.
    EXPECT_EQ(log.events.size(), 1u);
}

TEST_F(SdkWorldTest, WhatTheEventLoopReadsBeforeTheWaitIsNotLost) {
    // In the program the window's event loop runs between two ticks and lets the socket take
    // in data, and the end of the connection, on its own.
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    // Taking in data and the connection's end is left to processEvents alone, with no SdkWait
    // until the end.
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    VisitProcess guest(world.Port(), TouristArgs("Plaza", "Guest"));
    ASSERT_TRUE(guest.WaitForLine("login 0 Success"));
    marla.Send("whisper Pollster results");
    marla.Send("quit");
    // Waiting for the visitor's exit, and for the guest to see it go, puts those messages before
    // the ejection.
    ASSERT_EQ(marla.WaitForExit(), 0);
    // The guest is told of Marla's going together with the bot.
    ASSERT_TRUE(guest.WaitForLine("avatar deleted Marla"));
    EXPECT_EQ(world.Command("eject pollster"), "ejected pollster");
    QDeadlineTimer deadline(kWaitMs);
    while (sdk.Connected() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Connected turns false in the event loop alone, yet all the events must still be queued.
    ASSERT_FALSE(sdk.Connected());
    EXPECT_TRUE(log.events.empty());
    sdk.SdkWait(0);
    std::vector<std::string> seen;
    for (const auto& event : log.events)
        seen.push_back(event.kind + " " + event.name);
    // All of them come in one SdkWait, in arrival order, with the disconnection last and carrying
    // no name.
    ASSERT_EQ(seen, (std::vector<std::string>{"added Marla", "added \"Guest\"", "chat Marla",
                                              "deleted Marla", "disconnected "}));
    EXPECT_EQ(log.events.back().reason, kReasonEjected);
}

TEST_F(SdkWorldTest, ADroppedServerRaisesWorldDisconnectedWith471) {
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    world.Kill();
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("disconnected") != nullptr; }));
    EXPECT_EQ(log.Find("disconnected")->reason, kReasonConnectionLost);
}

TEST(SdkScriptedTest, EverythingThatArrivedIsRaisedInOneWaitOneEventAtATime) {
    // The nine fields after a session and a name that make up an avatar's eleven attributes.
    const std::string avatar = "\t0\t0\t0\t0\t0\t5\t5\t0\t0";
    // The two add lines come before the login answer and must be kept until after it; the bot's
    // own session is taken from the login line.
    ScriptedWorld world("add\t2\tAnn" + avatar + "\nadd\t3\tBob" + avatar +
                            "\nlogin\t0\t9\tPollster\nchat\t2\t2\tAnn\tvote 1\nchange\t3\tBob" +
                            avatar + "\n",
                        ScriptedWorld::AfterAnswer::KeepReading);
    SimSdk sdk;
    sdk.SetUniverseAddress(world.Address());
    EventLog log(sdk);
    // A handler that pumps again gets nothing: the events never nest.
    log.during = [&sdk] { sdk.SdkWait(0); };
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    EXPECT_EQ(sdk.OwnSession(), 9);
    sdk.SdkWait(0);
    std::vector<std::string> seen;
    for (const auto& event : log.events) {
        seen.push_back(event.kind + " " + event.name);
        // Depth 1 for every event shows that the nested SdkWait raised nothing inside a handler.
        EXPECT_EQ(event.depth, 1);
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"added Ann", "added Bob", "chat Ann", "changed Bob"}));
}

// Admits the bot as session 9 under the name Pollster.
constexpr const char* kLoginAnswer = "login\t0\t9\tPollster\n";
// The nine fields that follow an avatar's session and name.
constexpr const char* kAvatarFields = "\t0\t0\t0\t0\t0\t5\t5\t0\t0";

// A chat line of type 2 from the given session, named Ann.
std::string ChatLine(const std::string& text, int32_t session = 2) {
    return "chat\t2\t" + std::to_string(session) + "\tAnn\t" + text + "\n";
}

// A bot logged into a scripted world that keeps reading.
class ScriptedSdkTest : public ::testing::Test {
  protected:
    void LogIn(const std::string& afterLogin) {
        // The world sends the login answer and then afterLogin, all as soon as the bot's login
        // line arrives.
        world = std::make_unique<ScriptedWorld>(kLoginAnswer + afterLogin,
                                                ScriptedWorld::AfterAnswer::KeepReading);
        ASSERT_NE(world->Port(), 0);
        sdk.SetUniverseAddress(world->Address());
        // Counts wakes and fails if one comes while handling is set, that is, from inside a
        // handler.
        sdk.SetWakeUp([this] {
            ++wakes;
            EXPECT_FALSE(handling) << "woken inside an event handler";
        });
        ASSERT_EQ(Login(sdk), kReasonSuccess);
    }
    std::vector<std::string> Seen() const {
        std::vector<std::string> seen;
        for (const auto& event : log.events)
            seen.push_back(event.kind + " " + event.name + " " + event.chatMessage);
        return seen;
    }

    std::unique_ptr<ScriptedWorld> world;
    SimSdk sdk;
    EventLog log{sdk};
    int wakes = 0;
    bool handling = false;
};

// Once the bot is in, a message from the world that cannot be read is dropped, and only it.
struct UnreadableCase : NamedCase {
    std::string message;
};
class SdkUnreadableMessageTest : public ScriptedSdkTest,
                                 public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(SdkUnreadableMessageTest, IsDroppedAndTheConnectionKept) {
    // The unreadable line comes first and a good chat after it, so only that chat may be raised.
    LogIn(GetParam().message + ChatLine("still here"));
    ASSERT_TRUE(PumpUntil(sdk, [&] { return !log.events.empty(); }));
    EXPECT_EQ(Seen(), std::vector<std::string>{"chat Ann still here"});
    EXPECT_TRUE(sdk.Connected());
    // And the world still hears the bot.
    EXPECT_EQ(sdk.SdkWhisper(2, "thanks"), kReasonSuccess);
    // The world must still receive what the bot sends after the dropped line.
    EXPECT_TRUE(world->WaitForLine("whisper\t2\tthanks").has_value());
}

// Rows cover a chat over the limit, a mebibyte line, a type that is not a number, too few fields,
// an unknown escape, a raw control byte, an avatar whose first number is "x" (kAvatarFields + 2
// skips its first "\t0"), an unknown message, a second login answer and an empty line.
INSTANTIATE_TEST_SUITE_P(
    Messages, SdkUnreadableMessageTest,
    ::testing::ValuesIn(std::vector<UnreadableCase>{
        {"ChatLineOverTheLimit", ChatLine(std::string(sim::kMaxLineBytes, 'x'))},
        {"LineOfAMebibyte", std::string(1024 * 1024, 'x') + "\n"},
        {"ChatWithBadType", "chat\tx\t2\tAnn\thi\n"},
        {"ChatWithTooFewFields", "chat\t2\t2\tAnn\n"},
        {"ChatWithBadEscape", ChatLine("bad\\q")},
        {"ChatWithControlCharacter", ChatLine("be\x01ll")},
        {"AvatarWithBadNumber", std::string("add\t2\tAnn\tx") + (kAvatarFields + 2) + "\n"},
        {"UnknownMessage", "dance\t1\n"},
        {"SecondLoginAnswer", "login\t0\t10\tOther\n"},
        {"EmptyLine", "\n"},
    }),
    CaseName());

TEST_F(ScriptedSdkTest, OneWaitRaisesAtMostTheBoundAndWakesTheDriverForTheRest) {
    // Ten more than one SdkWait may raise.
    constexpr size_t kSent = kMaxEventsPerWait + 10;
    std::string chat;
    // Several speakers, each within the share one speaker may have waiting.
    for (size_t i = 0; i < kSent; ++i)
        chat += ChatLine("vote " + std::to_string(i), static_cast<int32_t>(2 + i % 16));
    LogIn(chat);
    // The event loop takes everything in; nothing is raised outside SdkWait.
    ASSERT_TRUE(RunEventLoopUntil([&] { return sdk.QueuedEvents() == kSent; }));
    EXPECT_TRUE(log.events.empty());
    wakes = 0;
    sdk.SdkWait(0);
    EXPECT_EQ(log.events.size(), static_cast<size_t>(kMaxEventsPerWait));
    // The first wait raises exactly the bound and wakes the driver once, for the ten left over.
    EXPECT_EQ(wakes, 1);
    sdk.SdkWait(0);
    ASSERT_EQ(log.events.size(), kSent);
    EXPECT_EQ(log.events.back().chatMessage, "vote " + std::to_string(kSent - 1));
    // The second wait raises the rest and wakes no one, since the queue is empty.
    EXPECT_EQ(wakes, 1);  // nothing left to deliver
}

TEST_F(ScriptedSdkTest, DataFromTheWorldWakesTheDriverWithoutRaisingAnything) {
    LogIn("");
    // Sent after the login, so only the event loop takes it in.
    world->Say(ChatLine("vote 1"));
    ASSERT_TRUE(RunEventLoopUntil([&] { return wakes > 0; }));
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(sdk.QueuedEvents(), 1u);
    sdk.SdkWait(0);
    EXPECT_EQ(Seen(), std::vector<std::string>{"chat Ann vote 1"});
}

TEST_F(ScriptedSdkTest, WhatArrivesWhileAHandlerRunsWakesTheDriverOnlyAfterTheWait) {
    LogIn(ChatLine("first"));
    ASSERT_TRUE(RunEventLoopUntil([&] { return sdk.QueuedEvents() == 1; }));
    // The handler opens a box: its event loop runs while more comes in.
    log.during = [&] {
        if (log.events.size() != 1)
            return;
        handling = true;
        world->Say(ChatLine("second"));
        EXPECT_TRUE(RunEventLoopUntil([&] { return sdk.QueuedEvents() == 1; }));
        handling = false;
    };
    wakes = 0;
    sdk.SdkWait(0);
    EXPECT_EQ(Seen(), std::vector<std::string>{"chat Ann first"});
    // The wake for the second chat comes only after SdkWait returns; the callback would fail while
    // handling is true.
    EXPECT_EQ(wakes, 1);
    sdk.SdkWait(0);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"chat Ann first", "chat Ann second"}));
}

// A world that talks faster than the bot handles costs chat, never the avatar news.
struct FloodCase : NamedCase {
    size_t chats;
    size_t textBytes;
    // The expected count, compared as kept + 2 with the two avatar events.
    size_t kept;  // chats kept: the queue's bound in events or in chat bytes, whichever is first
};
class SdkFloodTest : public ScriptedSdkTest, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(SdkFloodTest, DropsChatBeyondTheQueuesBoundAndKeepsAvatarNews) {
    const FloodCase& c = GetParam();
    const std::string text(c.textBytes, 'v');
    std::string flood;
    // About 32 bytes per line cover the chat framing, and 100 cover the two avatar lines.
    flood.reserve((text.size() + 32) * c.chats + 100);
    // A crowd, each within its own share, so that the bound of the whole queue is what tells.
    for (size_t i = 0; i < c.chats; ++i)
        flood += ChatLine(text, static_cast<int32_t>(10 + i % 1000));
    // The arrival and departure come last, when the queue is already full of chat, and must still
    // be queued.
    flood += std::string("add\t3\tBob") + kAvatarFields + "\ndelete\t3\tBob" + kAvatarFields + "\n";
    LogIn(flood);
    ASSERT_TRUE(RunEventLoopUntil([&] { return sdk.QueuedEvents() == c.kept + 2; }));
    size_t waits = 0;
    // At most kept waits drain the queue, and none may raise more than kMaxEventsPerWait events.
    while (sdk.QueuedEvents() > 0 && waits++ < c.kept) {
        const size_t before = log.events.size();
        sdk.SdkWait(0);
        EXPECT_LE(log.events.size() - before, static_cast<size_t>(kMaxEventsPerWait));
    }
    ASSERT_EQ(log.events.size(), c.kept + 2);
    EXPECT_EQ(log.events[c.kept].kind, "added");
    EXPECT_EQ(log.events[c.kept + 1].kind, "deleted");
    EXPECT_TRUE(sdk.Connected());
}

constexpr size_t kLongText = 16000;

// One speaker who talks faster than the bot handles loses their own chat beyond their share; a
// line from anyone else after the flood still reaches the bot, and so does the speaker's next
// line once the bot has caught up.
TEST_F(ScriptedSdkTest, AFloodFromOneSpeakerCostsOnlyTheirOwnChat) {
    // Session 7 alone sends more than the queue holds; only its share is kept, plus session 8's
    // line that follows.
    constexpr size_t kFlood = kSimMaxQueuedEvents + 100;  // more than the whole queue holds
    std::string flood;
    for (size_t i = 0; i < kFlood; ++i)
        flood += ChatLine("vote 1", 7);
    flood += ChatLine("vote 2", 8);
    LogIn(flood);
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return sdk.QueuedEvents() == kSimMaxQueuedChatPerSession + 1; }));
    while (sdk.QueuedEvents() > 0)
        sdk.SdkWait(0);
    ASSERT_EQ(log.events.size(), kSimMaxQueuedChatPerSession + 1);
    EXPECT_EQ(log.events.back().chatMessage, "vote 2");
    EXPECT_EQ(log.events.back().session, 8);

    // Once the bot has caught up, session 7 is heard again.
    world->Say(ChatLine("results", 7));
    ASSERT_TRUE(RunEventLoopUntil([&] { return sdk.QueuedEvents() == 1; }));
    sdk.SdkWait(0);
    EXPECT_EQ(log.events.back().chatMessage, "results");
}

// Short chats meet the event-count bound first, while long ones meet the chat-byte bound. With
// 16000-byte texts the expected count is kSimMaxQueuedChatBytes divided by 16000 and rounded up,
// so the chat that crosses the byte bound is still kept.
INSTANTIATE_TEST_SUITE_P(Floods, SdkFloodTest,
                         ::testing::ValuesIn(std::vector<FloodCase>{
                             {"ManyShortChats", kSimMaxQueuedEvents + 100, 5, kSimMaxQueuedEvents},
                             {"FewLongChats", kSimMaxQueuedChatBytes / kLongText + 100, kLongText,
                              (kSimMaxQueuedChatBytes + kLongText - 1) / kLongText},
                         }),
                         CaseName());

TEST_F(ScriptedSdkTest, ALookUpReturnsAtOnceAndItsAnswerComesAsCitizenFound) {
    LogIn("");
    EXPECT_EQ(sdk.SdkCitizenLookup("Ben Tally"), kReasonSuccess);
    auto asked = world->WaitForLine("whois\t");
    ASSERT_TRUE(asked.has_value());
    const std::string prefix = "whois\t";
    // The query is the text between "whois\t" and the next tab, and the line must end with the
    // name as asked.
    const std::string query =
        asked->substr(prefix.size(), asked->find('\t', prefix.size()) - prefix.size());
    EXPECT_EQ(*asked, "whois\t" + query + "\tBen Tally");
    // Nothing waits for the answer, which has not been given yet.
    sdk.SdkWait(0);
    EXPECT_TRUE(log.events.empty());
    // The world's answer repeats that query, which ties the citizen number to the name looked up.
    world->Say("citizen\t" + query + "\t2003\n");
    ASSERT_TRUE(PumpUntil(sdk, [&] { return !log.events.empty(); }));
    ASSERT_EQ(log.events[0].kind, "found");
    EXPECT_EQ(log.events[0].citizenName, "Ben Tally");
    EXPECT_EQ(log.events[0].citizenNumber, 2003);
}

// When a look-up is refused: nothing is sent and no answer will come.
struct LookupRefusalCase : NamedCase {
    // Run after the login to bring about the refusal.
    void (*before)(SimSdk& sdk);
    std::string lookedUp;
    int32_t reason;
};
class SdkLookupRefusalTest : public ScriptedSdkTest,
                             public ::testing::WithParamInterface<LookupRefusalCase> {};

TEST_P(SdkLookupRefusalTest, ReturnsItsReason) {
    LogIn("");  // a world that never answers a look-up
    GetParam().before(sdk);
    EXPECT_EQ(sdk.SdkCitizenLookup(GetParam().lookedUp), GetParam().reason);
}

void FillTheLookUps(SimSdk& sdk) {
    // Fills every look-up slot against a world that never answers them.
    for (size_t i = 0; i < kSimMaxLookups; ++i)
        ASSERT_EQ(sdk.SdkCitizenLookup("Nobody" + std::to_string(i)), kReasonSuccess);
}

// SdkDestroy makes the next look-up uninitialised, a name of kMaxLineBytes cannot fit in a whois
// line, and the first look-up beyond kSimMaxLookups is refused. With the second timeout at 0,
// though, the waiting look-ups are forgotten, so one more is accepted.
INSTANTIATE_TEST_SUITE_P(LookUps, SdkLookupRefusalTest,
                         ::testing::ValuesIn(std::vector<LookupRefusalCase>{
                             {"NotConnected", [](SimSdk& sdk) { sdk.SdkDestroy(); }, "Marla",
                              kReasonNotInitialized},
                             {"NameThatDoesNotFitALine", [](SimSdk&) {},
                              std::string(sim::kMaxLineBytes, 'n'), kReasonMessageTooLong},
                             {"TooManyWaiting", FillTheLookUps, "Marla", kReasonQueryInProgress},
                             {"WaitingOnesForgottenAfterTheAnswerTime",
                              [](SimSdk& sdk) {
                                  sdk.SetTimeouts(kShortMs, 0);
                                  FillTheLookUps(sdk);
                              },
                              "Marla", kReasonSuccess},
                         }),
                         CaseName());

TEST(SdkScriptedTest, WhispersToAWorldThatStopsReadingNeverBlock) {
    // After the login answer this world reads nothing, so the bot's output can only pile up.
    ScriptedWorld world("login\t0\t9\tPollster\n", ScriptedWorld::AfterAnswer::ReadNothing);
    SimSdk sdk;
    sdk.SetUniverseAddress(world.Address());
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    const std::string text(8000, 'w');
    // Far more than the socket buffers and the adapter's own bound can hold: a blocking write
    // would hang here; a buffered one fills up and then refuses.
    const int attempts = static_cast<int>(4 * kSimMaxPendingOutput / 8000);
    int refusedAt = -1;
    for (int i = 0; i < attempts && refusedAt < 0; ++i)
        if (sdk.SdkWhisper(5, text) == kReasonOutBufferFull)
            refusedAt = i;
    // The first refusal must be kReasonOutBufferFull and must not come on the first whisper.
    EXPECT_GT(refusedAt, 0);
}

}  // namespace
}  // namespace tally::simtest
