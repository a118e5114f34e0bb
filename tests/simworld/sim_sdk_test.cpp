// The bot's SDK adapter against the simulated universe: logins and their refusals, the events
// with their properties, whispers both ways, citizen look-ups, and the ways a connection ends.

#include "simworld/sim_sdk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "common/files.h"
#include "event_log.h"
#include "scripted_world.h"
#include "sim_processes.h"
#include "simworld/protocol.h"
#include "simworld/reasons.h"
#include "tests/case_name.h"

namespace tally::simtest {
namespace {

using sim::kReasonConnectionLost;
using sim::kReasonEjected;
using sim::kReasonNoUniverse;
using sim::kReasonOutBufferFull;
using sim::kReasonProtocolError;
using sim::kReasonSuccess;
using sim::kReasonTimeout;

constexpr int32_t kOwner = 2004;
constexpr const char* kOwnerPassword = "owner-pw";
constexpr const char* kApplication = "Odric's Tallyhand";
constexpr int kShortMs = 300;

int32_t Login(SimSdk& sdk, const std::string& name = "Pollster", int32_t citizen = kOwner,
              const std::string& password = kOwnerPassword, const std::string& world = "Plaza",
              int32_t type = 0) {
    sdk.SdkInit(20);
    return sdk.SdkLoginEnter(citizen, password, name, kApplication, world, 0, 0, 0, 0, type);
}

class SdkWorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world.Started());
        sdk.SetUniverseAddress("127.0.0.1:" + std::to_string(world.Port()));
    }
    WorldProcess world;
    SimSdk sdk;
    EventLog log{sdk};
};

struct LoginCase {
    const char* name;
    std::string botName;
    int32_t citizen;
    std::string password;
    std::string world;
    int32_t type;
    int32_t reason;
};
void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

class SdkLoginTest : public SdkWorldTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(SdkLoginTest, ReturnsTheWorldsReason) {
    // Marla is in Plaza for the name-in-use row.
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    const LoginCase& c = GetParam();
    EXPECT_EQ(Login(sdk, c.botName, c.citizen, c.password, c.world, c.type), c.reason);
    EXPECT_EQ(sdk.Connected(), c.reason == kReasonSuccess);
}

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
    EXPECT_EQ(Login(sdk), kReasonSuccess);
    EXPECT_GT(sdk.OwnSession(), 0);
}

TEST(SdkLoginWithoutWorldTest, NoServerIsUnableToContactTheUniverse) {
    SimSdk sdk;
    sdk.SetUniverseAddress("127.0.0.1:" + std::to_string(UnusedPort()));
    EXPECT_EQ(Login(sdk), kReasonNoUniverse);
}

TEST(SdkLoginWithoutWorldTest, ARemoteAddressIsNotContacted) {
    SimSdk sdk;
    sdk.SetUniverseAddress("192.0.2.1:6670");
    EXPECT_EQ(Login(sdk), kReasonNoUniverse);
}

TEST(SdkLoginWithoutWorldTest, TheAddressComesFromConfigIni) {
    WorldProcess world;
    ASSERT_TRUE(world.Started());
    QTemporaryDir dir;
    std::ofstream(dir.filePath("config.ini").toStdString())
        << "[BotInfo]\r\nWorld=Plaza\r\n[Universe]\r\nAddress=127.0.0.1:" << world.Port() << "\r\n";
    const ProgramFolder folder(dir.path().toStdString());
    EXPECT_EQ(ConfiguredUniverseAddress(folder), "127.0.0.1:" + std::to_string(world.Port()));
    SimSdk sdk(folder);
    EXPECT_EQ(Login(sdk), kReasonSuccess);
}

TEST(SdkLoginWithoutWorldTest, WithoutAnEntryTheDefaultAddressIsUsed) {
    QTemporaryDir dir;
    EXPECT_EQ(ConfiguredUniverseAddress(ProgramFolder(dir.path().toStdString())), "127.0.0.1:6670");
}

struct ScriptCase {
    const char* name;
    std::string answer;
    ScriptedWorld::AfterAnswer after;
    int32_t reason;
};
void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

class SdkScriptedLoginTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(SdkScriptedLoginTest, EndsWithTheRightReason) {
    ScriptedWorld world(GetParam().answer, GetParam().after);
    ASSERT_NE(world.Port(), 0);
    SimSdk sdk;
    sdk.SetUniverseAddress(world.Address());
    sdk.SetTimeouts(kShortMs, kShortMs);
    EXPECT_EQ(Login(sdk), GetParam().reason);
    EXPECT_FALSE(sdk.Connected());
}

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
    sdk.SdkPostLogin();
    std::vector<std::string> args = CitizenArgs("Plaza", 2001, "marla-pw");
    args.insert(args.end(), {"--at", "1000,-20,3000,900"});
    VisitProcess marla(world.Port(), args);
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("added", "Marla") != nullptr; }));
    const SeenEvent added = *log.Find("added", "Marla");
    EXPECT_GT(added.session, sdk.OwnSession());
    EXPECT_EQ(added.x, 1000);
    EXPECT_EQ(added.y, -20);
    EXPECT_EQ(added.z, 3000);
    EXPECT_EQ(added.yaw, 900);
    EXPECT_EQ(added.citizen, 2001);
    EXPECT_EQ(added.privilege, 2001);

    marla.Send("move 1 2 3 4");
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("changed", "Marla") != nullptr; }));
    const SeenEvent changed = *log.Find("changed", "Marla");
    EXPECT_EQ(changed.session, added.session);
    EXPECT_EQ(changed.x, 1);
    EXPECT_EQ(changed.yaw, 4);

    VisitProcess guest(world.Port(), TouristArgs("Plaza", "Guest"));
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("added", "\"Guest\"") != nullptr; }));
    EXPECT_EQ(log.Find("added", "\"Guest\"")->citizen, 0);

    marla.Send("quit");
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("deleted", "Marla") != nullptr; }));
    EXPECT_EQ(log.Find("deleted", "Marla")->session, added.session);
}

TEST_F(SdkWorldTest, ABotSeesWhoIsAlreadyThereAfterItsLogin) {
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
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

    marla.Send("whisper pollster vote 2");
    marla.Send("say hello");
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

TEST_F(SdkWorldTest, CitizenByNameSetsCitizenNumber) {
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    struct Case {
        const char* name;
        int32_t number;
    };
    for (const Case& c :
         {Case{"Marla", 2001}, Case{"ben tally", 2003}, Case{"\"Guest\"", 0}, Case{"Nobody", 0}}) {
        EXPECT_EQ(sdk.SdkCitizenByName(c.name), kReasonSuccess) << c.name;
        EXPECT_EQ(sdk.CitizenNumber(), c.number) << c.name;
    }
}

TEST_F(SdkWorldTest, EventsThatArriveDuringALookUpWaitForTheNextWait) {
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    // Marla's arrival reached the bot before the answer to the look-up, which waited for it.
    ASSERT_EQ(sdk.SdkCitizenByName("Quill"), kReasonSuccess);
    EXPECT_EQ(sdk.CitizenNumber(), 2002);
    EXPECT_TRUE(log.events.empty());
    sdk.SdkWait(0);
    EXPECT_NE(log.Find("added", "Marla"), nullptr);
}

TEST_F(SdkWorldTest, EjectionRaisesWorldDisconnectedWith466) {
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    EXPECT_EQ(world.Command("eject pollster"), "ejected pollster");
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("disconnected") != nullptr; }));
    EXPECT_EQ(log.Find("disconnected")->reason, kReasonEjected);
    // Raised once only.
    sdk.SdkWait(0);
    EXPECT_EQ(log.events.size(), 1u);
}

TEST_F(SdkWorldTest, WhatTheEventLoopReadsBeforeTheWaitIsNotLost) {
    // In the program the window's event loop runs between two ticks and lets the socket take
    // in data, and the end of the connection, on its own.
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    VisitProcess marla(world.Port(), CitizenArgs("Plaza", 2001, "marla-pw"));
    ASSERT_TRUE(marla.WaitForLine("login 0 Success"));
    VisitProcess guest(world.Port(), TouristArgs("Plaza", "Guest"));
    ASSERT_TRUE(guest.WaitForLine("login 0 Success"));
    marla.Send("whisper Pollster results");
    marla.Send("quit");
    ASSERT_EQ(marla.WaitForExit(), 0);
    // The guest is told of Marla's going together with the bot.
    ASSERT_TRUE(guest.WaitForLine("avatar deleted Marla"));
    EXPECT_EQ(world.Command("eject pollster"), "ejected pollster");
    QDeadlineTimer deadline(kWaitMs);
    while (sdk.Connected() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_FALSE(sdk.Connected());
    EXPECT_TRUE(log.events.empty());
    sdk.SdkWait(0);
    std::vector<std::string> seen;
    for (const auto& event : log.events)
        seen.push_back(event.kind + " " + event.name);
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
    const std::string avatar = "\t0\t0\t0\t0\t0\t5\t5\t0\t0";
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
        EXPECT_EQ(event.depth, 1);
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"added Ann", "added Bob", "chat Ann", "changed Bob"}));
}

TEST(SdkScriptedTest, GarbageFromTheWorldIsAProtocolErrorDisconnect) {
    ScriptedWorld world("login\t0\t9\tPollster\nchat\tnot a number\n",
                        ScriptedWorld::AfterAnswer::KeepReading);
    SimSdk sdk;
    sdk.SetUniverseAddress(world.Address());
    EventLog log(sdk);
    ASSERT_EQ(Login(sdk), kReasonSuccess);
    ASSERT_TRUE(PumpUntil(sdk, [&] { return log.Find("disconnected") != nullptr; }));
    EXPECT_EQ(log.Find("disconnected")->reason, kReasonProtocolError);
}

TEST(SdkScriptedTest, WhispersToAWorldThatStopsReadingNeverBlock) {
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
    EXPECT_GT(refusedAt, 0);
}

}  // namespace
}  // namespace tally::simtest
