// The universe's login rules and its file.

#include "simworld/universe.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

#include "common/failure.h"
#include "tests/case_name.h"
#include "world/reasons.h"

namespace tally::sim {
namespace {

// Builds a universe with Plaza running, Shut stopped, citizen 2001 with the privilege password
// "marla-pw" and citizen 2002 with an empty one; every login row below depends on exactly these
// entries.
Universe TestUniverse() {
    Universe universe;
    universe.SetWorld("Plaza", true);
    universe.SetWorld("Shut", false);
    universe.AddCitizen(2001, "Marla", "marla-pw");
    universe.AddCitizen(2002, "Quill", "");  // no privilege password
    return universe;
}

// One table row: the request, the reason CheckLogin must give, and the name it must show, which is
// compared only when the expected reason is kReasonSuccess.
struct LoginCase : NamedCase {
    LoginRequest request;
    int32_t reason;
    const char* shownName;  // when admitted
};
// Type defaults to 0 and world to Plaza, so a bot row spells out only what it varies, such as the
// type in TypeBounds or the world in StoppedWorld.
LoginRequest Bot(int32_t citizen, std::string password, std::string name, int32_t type = 0,
                 std::string world = "Plaza") {
    return {LoginKind::Bot, citizen, std::move(password), std::move(name), std::move(world), type};
}
LoginRequest Tourist(std::string name, std::string world = "Plaza") {
    // A tourist carries citizen 0 and an empty password, so neither a citizen lookup nor a
    // password can decide these rows.
    return {LoginKind::Tourist, 0, "", std::move(name), std::move(world), 0};
}
LoginRequest CitizenLogin(int32_t citizen, std::string password) {
    // A citizen login carries no name of its own; CitizenShownUnderOwnName expects the registered
    // name "Marla" to be shown.
    return {LoginKind::Citizen, citizen, std::move(password), "", "Plaza", 0};
}

class LoginRuleTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginRuleTest, GivesTheFirstReasonThatApplies) {
    // "Busy Bot" is in Plaza already.
    std::set<std::pair<std::string, std::string>> present{{"plaza", "busy bot"}};
    // The set holds lower-case pairs only, so NameInUseOtherCase ("BUSY BOT") passes only if
    // CheckLogin folds world and name to lower case before it asks this callback.
    LoginDecision decision = TestUniverse().CheckLogin(
        GetParam().request, [&present](const std::string& world, const std::string& name) {
            return present.count({world, name}) != 0;
        });
    EXPECT_EQ(decision.reason, GetParam().reason);
    // On a refusal the shown name is left unchecked, which is why the failing rows give "".
    if (GetParam().reason == kReasonSuccess) {
        EXPECT_EQ(decision.shownName, GetParam().shownName);
    }
}

// Bounds pinned here: a 16-character name passes and 17 fails, type 255 passes while -1 and 300
// fail, and a bot name in quotes is refused because tourists are shown that way. The last two rows
// break two rules at once to fix the order of checks.
INSTANTIATE_TEST_SUITE_P(
    Logins, LoginRuleTest,
    ::testing::ValuesIn(std::vector<LoginCase>{
        {"BotAnyFreeName", Bot(2001, "marla-pw", "Pollster"), kReasonSuccess, "Pollster"},
        {"WorldNameInOtherCase", Bot(2001, "marla-pw", "Pollster", 0, "PLAZA"), kReasonSuccess,
         "Pollster"},
        {"CitizenShownUnderOwnName", CitizenLogin(2001, "marla-pw"), kReasonSuccess, "Marla"},
        {"TouristShownInQuotes", Tourist("Guest"), kReasonSuccess, "\"Guest\""},
        {"NameOf16", Bot(2001, "marla-pw", "abcdefghijklmnop"), kReasonSuccess, "abcdefghijklmnop"},
        {"TypeBounds", Bot(2001, "marla-pw", "T", 255), kReasonSuccess, "T"},
        {"UnknownCitizen", Bot(9, "marla-pw", "Pollster"), kReasonNoSuchCitizen, ""},
        {"WrongPassword", Bot(2001, "Marla-pw", "Pollster"), kReasonInvalidPrivilegePassword, ""},
        {"CitizenWithoutPrivilegePassword", Bot(2002, "", "Pollster"),
         kReasonInvalidPrivilegePassword, ""},
        {"StoppedWorld", Bot(2001, "marla-pw", "Pollster", 0, "Shut"), kReasonWorldNotRunning, ""},
        {"UnknownWorld", Tourist("Guest", "Elsewhere"), kReasonWorldNotRunning, ""},
        {"NameInUseOtherCase", Bot(2001, "marla-pw", "BUSY BOT"), kReasonNameAlreadyUsed, ""},
        {"EmptyName", Bot(2001, "marla-pw", ""), kReasonNameTooShort, ""},
        {"NameOf17", Bot(2001, "marla-pw", "abcdefghijklmnopq"), kReasonNameTooLong, ""},
        {"NameWithLineBreak", Bot(2001, "marla-pw", "a\nb"), kReasonNameInvalidCharacter, ""},
        {"BotPosingAsTourist", Bot(2001, "marla-pw", "\"Guest\""), kReasonNameInvalidCharacter, ""},
        {"TypeAbove255", Bot(2001, "marla-pw", "Pollster", 300), kReasonInvalidAttribute, ""},
        {"TypeBelow0", Bot(2001, "marla-pw", "Pollster", -1), kReasonInvalidAttribute, ""},
        // The name is judged before the citizen, the citizen before its password.
        {"BadNameAndUnknownCitizen", Bot(9, "x", ""), kReasonNameTooShort, ""},
        {"UnknownCitizenAndStoppedWorld", Bot(9, "x", "P", 0, "Shut"), kReasonNoSuchCitizen, ""},
    }),
    CaseName());

// The file uses CRLF line ends, a citizen name containing a blank, and a privilege value that
// itself contains '=', so the value must be split off at the first '=' only.
TEST(UniverseFileTest, IsReadFromItsThreeSections) {
    QTemporaryDir dir;
    std::string path = dir.filePath("universe.ini").toStdString();
    std::ofstream(path) << "[Worlds]\r\nPlaza=1\r\nShut=0\r\n"
                        << "[Citizens]\r\n2001=Marla\r\n2003=Ben Tally\r\n"
                        << "[Privileges]\r\n2001=pass=word\r\n";
    Universe universe = Universe::Load(path);
    // World lookup ignores case, and a world absent from [Worlds] counts as not running.
    EXPECT_TRUE(universe.WorldRunning("plaza"));
    EXPECT_FALSE(universe.WorldRunning("Shut"));
    EXPECT_FALSE(universe.WorldRunning("Other"));
    // Name lookup also ignores case and answers 0 for an unknown citizen.
    EXPECT_EQ(universe.CitizenByName("ben tally"), 2003);
    EXPECT_EQ(universe.CitizenByName("Nobody"), 0);
    // Nobody is present anywhere, so no row here can fail on a name already in use.
    auto none = [](const std::string&, const std::string&) { return false; };
    EXPECT_EQ(universe.CheckLogin(Bot(2001, "pass=word", "B"), none).reason, kReasonSuccess);
    // A citizen without an entry in [Privileges] cannot be used by a bot.
    EXPECT_EQ(universe.CheckLogin(Bot(2003, "", "B"), none).reason,
              kReasonInvalidPrivilegePassword);
}

// A missing file is reported by throwing RuntimeError with FileNotFound, not by returning an empty
// universe.
TEST(UniverseFileTest, AMissingFileIsFileNotFound) {
    try {
        Universe::Load("/nonexistent/universe.ini");
        // Reached only when Load returned normally.
        FAIL() << "no failure";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.Number(), Failure::FileNotFound);
    }
}

// StopWorld matches names ignoring case and answers false for an unknown world instead of adding
// it as stopped.
TEST(UniverseTest, StoppingAWorldOnlyStopsAKnownOne) {
    Universe universe = TestUniverse();
    EXPECT_TRUE(universe.StopWorld("PLAZA"));
    EXPECT_FALSE(universe.WorldRunning("Plaza"));
    EXPECT_FALSE(universe.StopWorld("Elsewhere"));
}

}  // namespace
}  // namespace tally::sim
