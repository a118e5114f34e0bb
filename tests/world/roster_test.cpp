// Avatar and Roster: the records of the avatars in view.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/failure.h"
#include "tests/case_name.h"
#include "tests/failure_number.h"
#include "world/roster.h"
#include "world/sdk_double.h"

namespace tally {
namespace {

// Sets the properties of an avatar event on the double, as the SDK would during the event.
void Present(SdkDouble& sdk, const std::string& name, int32_t session, int32_t citizen) {
    // The double queues an added-avatar event carrying these properties.
    sdk.QueueAvatar(SdkEventKind::AvatarAdded, name, session, citizen);
    sdk.SdkWait(0);  // no receiver: just makes the queued properties current
}

std::vector<std::string> Names(const Roster& roster) {
    std::vector<std::string> names;
    for (const Avatar& avatar : roster)
        names.push_back(avatar.Name());
    return names;
}

class RosterTest : public testing::Test {
  protected:
    // Present sets the current properties first, so Roster::Add reads the new avatar from them.
    Avatar& Add(const std::string& name, int32_t session, int32_t citizen = 0) {
        Present(sdk, name, session, citizen);
        return roster.Add(sdk);
    }
    SdkDouble sdk;
    Roster roster;
};

TEST_F(RosterTest, GetDataReadsTheAttributesInOrderAndNameLast) {
    Present(sdk, "Ann", 7, 812);
    // Forgets the reads Present caused, so only ReadFrom's reads are compared.
    sdk.ClearAttributeReads();
    Avatar avatar;
    avatar.ReadFrom(sdk);
    const std::vector<std::string> expected = {
        "AwAvatarX",         "AwAvatarY",       "AwAvatarZ",    "AwAvatarYaw",
        "AwAvatarVersion",   "AwAvatarCitizen", "AwAvatarType", "AwAvatarGesture",
        "AwAvatarPrivilege", "AwAvatarSession", "AwAvatarName"};
    EXPECT_EQ(sdk.AttributeReads(), expected);
    EXPECT_EQ(avatar.Name(), "Ann");
    EXPECT_EQ(avatar.Session(), 7);
    EXPECT_EQ(avatar.Citizen(), 812);
}

// Keys are names matched without regard to case, including the non-ASCII Ë; numbers given as
// integers are positions counted from 1.
TEST_F(RosterTest, ItemFindsKeysWithoutRegardToCaseAndDigitNamesAsKeys) {
    Add("Ann", 1, 100);
    Add("2", 2, 200);  // a name made of digits
    Add("Zoë", 3, 300);
    EXPECT_EQ(roster.Item("aNN").Citizen(), 100);
    // The string overload looks up the key "2"; it matches the integer lookup only because that
    // avatar was added second.
    EXPECT_EQ(roster.Item("2").Citizen(), 200);  // the key, not position 2
    EXPECT_EQ(roster.Item(2).Citizen(), 200);
    EXPECT_EQ(roster.Item("ZOË").Citizen(), 300);
    EXPECT_EQ(roster.Item(1).Name(), "Ann");
}

// With one record, positions 0 and 2 are both out of range; a failed Remove leaves the count
// unchanged.
TEST_F(RosterTest, LookupsOfMissingRecordsFail) {
    Add("Ann", 1);
    EXPECT_EQ(FailureNumber([&] { roster.Item("Bob"); }), Failure::InvalidArgument);
    EXPECT_EQ(FailureNumber([&] { roster.Item(0); }), Failure::SubscriptOutOfRange);
    EXPECT_EQ(FailureNumber([&] { roster.Item(2); }), Failure::SubscriptOutOfRange);
    EXPECT_EQ(FailureNumber([&] { roster.Remove("Bob"); }), Failure::InvalidArgument);
    EXPECT_EQ(roster.Count(), 1);
}

TEST_F(RosterTest, AddingAKeyTwiceFailsAndKeepsTheEarlierRecord) {
    Add("Ann", 1, 100);
    // "ANN" differs from "Ann" only in case, so it counts as the same key and Ann's session 1 is
    // kept.
    EXPECT_EQ(FailureNumber([&] { Add("ANN", 2, 200); }), Failure::DuplicateKey);
    EXPECT_EQ(roster.Count(), 1);
    EXPECT_EQ(roster.Item("ann").Session(), 1);
}

TEST_F(RosterTest, RemoveMovesLaterRecordsDown) {
    Add("Ann", 1);
    Add("Bob", 2);
    Add("Cy", 3);
    // Removing the second of three moves Cy from position 3 to 2, as its session lookup confirms.
    roster.Remove("bob");
    EXPECT_EQ(Names(roster), (std::vector<std::string>{"Ann", "Cy"}));
    EXPECT_EQ(roster.Item(2).Name(), "Cy");
    EXPECT_EQ(roster.SearchBySession(3), 2);
}

TEST_F(RosterTest, SearchBySessionGivesTheFirstPositionOrMinusOne) {
    EXPECT_EQ(roster.SearchBySession(5), kNoPosition);
    Add("Ann", 9);
    Add("Bob", 5);
    // Bob and Cy share session 5 at positions 2 and 3; the search returns the first, 2.
    Add("Cy", 5);
    EXPECT_EQ(roster.SearchBySession(5), 2);
    EXPECT_EQ(roster.SearchBySession(6), kNoPosition);
}

// Values that do not fit their fields are stored as the nearest value that fits.
struct WidthCase : NamedCase {
    // The attribute set on the double, the raw value, the accessor to read back and the value
    // expected in the field.
    std::string_view attribute;
    int64_t value;
    int64_t (*read)(const Avatar&);
    int64_t stored;
};

class FieldWidthTest : public testing::TestWithParam<WidthCase> {};

TEST_P(FieldWidthTest, StoresTheNearestValueThatFits) {
    const WidthCase& c = GetParam();
    SdkDouble sdk;
    // Only this attribute is set, so the test sees how ReadFrom narrows that one value.
    sdk.Current().numbers[std::string(c.attribute)] = c.value;
    Avatar avatar;
    avatar.ReadFrom(sdk);
    EXPECT_EQ(c.read(avatar), c.stored);
}

// Each accessor widens its field to int64_t, so one function-pointer type serves every row.
int64_t ReadType(const Avatar& a) {
    return a.Type();
}
int64_t ReadGesture(const Avatar& a) {
    return a.Gesture();
}
int64_t ReadYaw(const Avatar& a) {
    return a.Yaw();
}
int64_t ReadVersion(const Avatar& a) {
    return a.Version();
}
int64_t ReadX(const Avatar& a) {
    return a.X();
}
int64_t ReadCitizen(const Avatar& a) {
    return a.Citizen();
}

// Type and gesture keep 0 to 255, yaw and version the signed 16-bit range, X and citizen the
// signed 32-bit range: 300 becomes 255, -1 becomes 0, and -40000 becomes -32768.
const WidthCase kWidthCases[] = {
    {"TypeInRange", kAttrType, 200, ReadType, 200},
    {"TypeAbove255", kAttrType, 300, ReadType, 255},
    {"TypeNegative", kAttrType, -1, ReadType, 0},
    {"GestureAbove255", kAttrGesture, 256, ReadGesture, 255},
    {"YawAbove16Bits", kAttrYaw, 40000, ReadYaw, 32767},
    {"YawBelow16Bits", kAttrYaw, -40000, ReadYaw, -32768},
    {"YawInRange", kAttrYaw, -1800, ReadYaw, -1800},
    {"VersionAbove16Bits", kAttrVersion, 70000, ReadVersion, 32767},
    {"XAbove32Bits", kAttrX, int64_t{1} << 40, ReadX, INT32_MAX},
    {"CitizenBelow32Bits", kAttrCitizen, -(int64_t{1} << 40), ReadCitizen, INT32_MIN},
};

// CaseName names each instance after the row's first field.
INSTANTIATE_TEST_SUITE_P(Table, FieldWidthTest, testing::ValuesIn(kWidthCases), CaseName());

}  // namespace
}  // namespace tally
