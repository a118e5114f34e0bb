// The [Poll] section: closing times, the settings' round trip through the voting file, a file
// without the section, and changed votes.

#include <string>
#include <vector>

#include "common/failure.h"
#include "poll/poll_settings.h"
#include "poll/poll_state.h"
#include "tests/support/ini_folder.h"

namespace tally {
namespace {

constexpr int64_t kChristmasEve18Utc = 1798135200;  // 2026-12-24T18:00:00Z

// Each accepted form is shifted by its offset to UTC seconds: 19:00+01:00, 19:30+0130 and 13:00-05
// all give 18:00Z. Seconds may be left out, a fraction is dropped, T and Z may be lower case, and
// blanks around the text are allowed.
TEST(ClosingTimeTest, ReadsIsoTimesWithTheirOffset) {
    struct Case {
        const char* text;
        int64_t seconds;
    };
    const Case cases[] = {
        {"2026-12-24T18:00:00Z", kChristmasEve18Utc},
        {"2026-12-24T18:00Z", kChristmasEve18Utc},
        {"2026-12-24t18:00:00z", kChristmasEve18Utc},
        {"2026-12-24T19:00:00+01:00", kChristmasEve18Utc},
        {"2026-12-24T19:30:00+0130", kChristmasEve18Utc},
        {"2026-12-24T13:00:00-05", kChristmasEve18Utc},
        {"2026-12-24T18:00:00.750Z", kChristmasEve18Utc},
        {" 2026-12-24T18:00:00Z ", kChristmasEve18Utc},
        {"1970-01-01T00:00:00Z", 0},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"2027-01-01T00:30:00+01:00", 1798759800},  // the year before, in UTC
        {"1970-01-01T01:00+01:00", 0},
        {"9999-12-31T23:59:59Z", kLatestClosingTime},
        {"1969-12-31T23:30:00-00:30", 0},  // 1970 in UTC
    };
    for (const Case& c : cases) {
        const std::optional<int64_t> seconds = ParseClosingTime(c.text);
        ASSERT_TRUE(seconds.has_value()) << c.text;
        EXPECT_EQ(*seconds, c.seconds) << c.text;
    }
}

// Every part must be present and in range. A date or time alone, a missing offset, a space in
// place of T, a two-digit year, a bare dot, a one-digit offset or text after the offset is
// refused. So are a day the calendar lacks, such as 2026-02-29, an hour of 24 and a minute of 60.
TEST(ClosingTimeTest, RefusesAnythingElse) {
    for (const char* text :
         {"", "tomorrow", "2026-12-24", "2026-12-24T18:00:00", "2026-12-24 18:00:00Z",
          "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z", "2026-12-32T00:00:00Z",
          "2026-12-24T24:00:00Z", "2026-12-24T18:60:00Z", "2026-12-24T18:00:00+25:00",
          "2026-12-24T18:00:00Zjunk", "26-12-24T18:00:00Z", "2026-12-24T18:00:00.Z",
          "2026-12-24T18:00:00+1",
          // Their UTC form is outside the years 1970 to 9999: it would not read back.
          "9999-12-31T23:59-23:59", "0000-01-01T00:00+00:01", "1969-12-31T23:59:59Z",
          "9999-12-31T23:59:60Z", "1970-01-01T00:59+01:00"})
        EXPECT_FALSE(ParseClosingTime(text).has_value()) << '"' << text << '"';
}

// ClosingTimeText writes UTC with a Z, and ParseClosingTime must give back the same seconds for
// each value here, both ends of the range included.
TEST(ClosingTimeTest, WrittenFormReadsBackTheSame) {
    for (int64_t seconds :
         {int64_t{0}, kChristmasEve18Utc, int64_t{951782399}, kLatestClosingTime}) {
        const std::string text = ClosingTimeText(seconds);
        EXPECT_EQ(ParseClosingTime(text), seconds) << text;
    }
    EXPECT_EQ(ClosingTimeText(kChristmasEve18Utc), "2026-12-24T18:00:00Z");
}

const std::string kChoices =
    "[Choices]\r\nQuestion=Which colour?\r\nChoice1=1: Red\r\nChoice2=2: Blue\r\n";

// Load writes the text, calls ini.Forget and ResetPoll, then loads. Each test's state therefore
// comes from the text it passes, not from an earlier load.
class PollSettingsTest : public IniFolder {
  protected:
    void SetUp() override {
        IniFolder::SetUp();
        // Must be set before any Load, as Load both writes and reads poll.resultsFile.
        poll.resultsFile = Path("results.txt");
    }
    // Returns the operator notice, which is empty when the file loaded without a word.
    std::string Load(const std::string& text) {
        WriteRaw(poll.resultsFile, text);
        ini.Forget();
        ResetPoll(poll);
        return LoadPoll(ini, poll, poll.resultsFile).Text();
    }
    std::string FileText() const { return ReadRaw(poll.resultsFile); }

    PollState poll;
};

// Saving default settings to a file without a [Poll] section leaves the file byte for byte as it
// was.
TEST_F(PollSettingsTest, AFileWithoutTheSectionIsAnOpenPollAndStaysWithoutIt) {
    EXPECT_EQ(Load(kChoices + "[Results]\r\n5=1\r\n"), "");
    EXPECT_EQ(poll.settings, PollSettings{});
    SavePollSettings(ini, poll, PollSettings{});
    EXPECT_EQ(FileText(), kChoices + "[Results]\r\n5=1\r\n");
}

// The section goes between [Choices] and [Results], with its keys in the order Closes, Closed,
// HideResults, AllowChange.
TEST_F(PollSettingsTest, SettingsGoBeforeTheVotesAndLoadBack) {
    Load(kChoices + "[Results]\r\n5=1\r\n");
    // The closing time first, then three switches, all on.
    const PollSettings settings{kChristmasEve18Utc, true, true, true};
    SavePollSettings(ini, poll, settings);
    EXPECT_EQ(poll.settings, settings);
    EXPECT_EQ(FileText(), kChoices +
                              "[Poll]\r\nCloses=2026-12-24T18:00:00Z\r\nClosed=1\r\n"
                              "HideResults=1\r\nAllowChange=1\r\n[Results]\r\n5=1\r\n");
    // A vote is still one appended line.
    RecordVote(ini, poll, 6, 2);
    EXPECT_TRUE(FileText().ends_with("AllowChange=1\r\n[Results]\r\n5=1\r\n6=2\r\n")) << FileText();

    PollState again;
    ini.Forget();
    EXPECT_FALSE(LoadPoll(ini, again, poll.resultsFile));
    EXPECT_EQ(again.settings, settings);
    EXPECT_EQ(again.choices, poll.choices);
    EXPECT_EQ(again.tally, poll.tally);
}

TEST_F(PollSettingsTest, OnlyTheSwitchesThatAreOnAreWritten) {
    Load(kChoices);
    PollSettings settings;
    settings.hideResults = true;
    SavePollSettings(ini, poll, settings);
    // Switches that are off, and a closing time that is not set, leave no key.
    EXPECT_EQ(FileText(), kChoices + "[Poll]\r\nHideResults=1\r\n");
    // Turned off again: the section stays, empty, and reads as a file without it.
    SavePollSettings(ini, poll, PollSettings{});
    ini.Forget();
    PollState again;
    LoadPoll(ini, again, poll.resultsFile);
    EXPECT_EQ(again.settings, PollSettings{});
}

// Only the exact text 1 turns a switch on: "yes", "0" and " 1" with a leading blank all load as
// off, unlike the vote numbers, which allow blanks.
TEST_F(PollSettingsTest, ValuesOtherThanOneAreOff) {
    Load(kChoices + "[Poll]\r\nClosed=yes\r\nHideResults=0\r\nAllowChange= 1\r\n");
    EXPECT_EQ(poll.settings, PollSettings{});
}

// The bad time is dropped while the section's other keys still load. The notice quotes the text
// and contains the file's path.
TEST_F(PollSettingsTest, AClosingTimeThatDoesNotParseIsIgnoredAndTheOperatorTold) {
    const std::string notice =
        Load(kChoices + "[Poll]\r\nCloses=Christmas Eve\r\nHideResults=1\r\n[Results]\r\n5=2\r\n");
    EXPECT_FALSE(poll.settings.closes.has_value());
    EXPECT_TRUE(poll.settings.hideResults);
    EXPECT_NE(notice.find("\"Christmas Eve\""), std::string::npos) << notice;
    EXPECT_NE(notice.find(poll.resultsFile), std::string::npos) << notice;
    EXPECT_EQ(poll.VoteCount(), 1);  // the rest of the file loads as ever
}

// What the windows once took and wrote back as "10000-01-01T23:58:00Z": refused at load with
// the usual notice, dropped at the next save, after which the file loads without a word.
TEST_F(PollSettingsTest, AClosingTimeOutsideTheYearsItCanBeWrittenInIsDroppedAtTheNextSave) {
    const std::string notice = Load(kChoices + "[Poll]\r\nCloses=9999-12-31T23:59-23:59\r\n");
    EXPECT_NE(notice.find("\"9999-12-31T23:59-23:59\""), std::string::npos) << notice;
    EXPECT_FALSE(poll.settings.closes.has_value());
    // After ClosePoll, the section holds only Closed=1 and Announced=0, so the refused time is
    // gone from the file.
    ClosePoll(ini, poll);
    EXPECT_EQ(SectionLines(FileText(), "Poll"),
              (std::vector<std::string>{"Closed=1", "Announced=0"}));
    EXPECT_EQ(Load(FileText()), "");
    // Nor is a time out of range that reached the record some other way ever written.
    PollSettings settings;
    // One second past the latest time that can be written. SavePollSettings leaves Closes out, so
    // the reload gives no notice.
    settings.closes = kLatestClosingTime + 1;
    SavePollSettings(ini, poll, settings);
    EXPECT_EQ(Load(FileText()), "");
}

// ClosingDue is true from the closing second on, and false once the poll is closed. ClosePoll adds
// Announced=0, MarkAnnounced removes that key, and ReopenPoll resets every setting, the closing
// time included.
TEST_F(PollSettingsTest, ClosingKeepsTheTimeAndReopeningClearsBoth) {
    Load(kChoices);
    SavePollSettings(ini, poll, PollSettings{kChristmasEve18Utc, false, false, false});
    EXPECT_FALSE(ClosingDue(poll, kChristmasEve18Utc - 1));
    EXPECT_TRUE(ClosingDue(poll, kChristmasEve18Utc));
    ClosePoll(ini, poll);
    EXPECT_FALSE(ClosingDue(poll, kChristmasEve18Utc + 1));  // closed already
    EXPECT_EQ(FileText(), kChoices +
                              "[Poll]\r\nCloses=2026-12-24T18:00:00Z\r\nClosed=1\r\n"
                              "Announced=0\r\n");
    MarkAnnounced(ini, poll);
    EXPECT_EQ(FileText(), kChoices + "[Poll]\r\nCloses=2026-12-24T18:00:00Z\r\nClosed=1\r\n");
    ReopenPoll(ini, poll);
    EXPECT_EQ(poll.settings, PollSettings{});
    EXPECT_FALSE(ClosingDue(poll, kChristmasEve18Utc + 1));
}

// Whether the final results still wait to be said: only Announced=0 on a closed poll says so,
// so a file closed by a program that knew nothing of the key reads as announced.
TEST_F(PollSettingsTest, OnlyAClosedPollWithAnnouncedZeroWaitsForItsAnnouncement) {
    struct Case {
        const char* poll;
        bool unannounced;
    };
    const Case cases[] = {
        {"Closed=1\r\nAnnounced=0\r\n", true},
        {"Closed=1\r\n", false},
        {"Closed=1\r\nAnnounced=1\r\n", false},
        {"Announced=0\r\n", false},
    };
    for (const Case& c : cases) {
        Load(kChoices + "[Poll]\r\n" + c.poll);
        EXPECT_EQ(poll.settings.unannounced, c.unannounced) << c.poll;
    }
}

// Both writes target a folder that does not exist, so both throw. The poll in memory must keep its
// closed flag, question and choices as they were.
TEST_F(PollSettingsTest, AFailedWriteChangesNothing) {
    Load(kChoices);
    poll.resultsFile = Path("missing-folder/results.txt");
    EXPECT_THROW(ClosePoll(ini, poll), RuntimeError);
    EXPECT_FALSE(poll.settings.closed);
    // The choices are passed with an empty slot 0, in the form poll.choices holds them.
    EXPECT_THROW(SaveChoices(ini, poll, "New?", {"", "1: A"}), RuntimeError);
    EXPECT_EQ(poll.question, "Which colour?");
    EXPECT_EQ(poll.ChoiceCount(), 2);
}

TEST_F(PollSettingsTest, ChangedVotesKeepOneLinePerCitizenAndMoveTheCounts) {
    Load(kChoices + "[Results]\r\n5=1\r\n6=1\r\n");
    // A batch with a change and a new vote: one write, the changed line replaced in place.
    RecordVotes(ini, poll, {{5, 2}, {7, 1}});
    EXPECT_EQ(FileText(), kChoices + "[Results]\r\n5=2\r\n6=1\r\n7=1\r\n");
    EXPECT_EQ(poll.VoteCount(), 3);
    // Moving citizen 5 from choice 1 to choice 2 takes one vote from choice 1 and gives it to
    // choice 2. With 6 and the new 7 on choice 1, the tally is {0, 2, 1}.
    EXPECT_EQ(poll.tally, (std::vector<float>{0, 2, 1}));
    // EarlierVote now gives the changed choice, not the one first loaded.
    EXPECT_EQ(poll.EarlierVote(5)->choice, 2);
    ini.Forget();
    PollState again;
    // A reload must agree with memory, which shows the replaced line holds the new choice.
    LoadPoll(ini, again, poll.resultsFile);
    EXPECT_EQ(again.tally, poll.tally);
}

// A change that fails to write leaves the earlier vote and the tally as they were.
TEST_F(PollSettingsTest, AFailedChangeCountsNothing) {
    Load(kChoices + "[Results]\r\n5=1\r\n");
    poll.resultsFile = Path("missing-folder/results.txt");
    EXPECT_THROW(RecordVotes(ini, poll, {{5, 2}}), RuntimeError);
    EXPECT_EQ(poll.EarlierVote(5)->choice, 1);
    EXPECT_EQ(poll.tally, (std::vector<float>{0, 1, 0}));
}

// The wording starts two characters after the first colon, counting whole UTF-8 characters, or at
// the second character when there is no colon. So "7:x" gives empty, "Plain" gives "lain", and
// "3:été" gives "té".
TEST(ChoiceTextTest, NumberingAndRemovalFollowTheEditor) {
    EXPECT_EQ(NumberedChoice(3, "Green"), "3: Green");
    struct Case {
        const char* choice;
        const char* wording;
    };
    const Case cases[] = {{"2: Blue", "Blue"}, {"12: a: b", "a: b"},
                          {"Plain", "lain"},   {"7:", ""},
                          {"7:x", ""},         {"3:\xc3\xa9t\xc3\xa9", "t\xc3\xa9"}};
    for (const Case& c : cases)
        EXPECT_EQ(ChoiceWording(c.choice), c.wording) << c.choice;

    PollState poll;
    poll.choices = {"", "1: Red", "2: Blue", "3: Green", "4: Pink"};
    // Removing choice 2 renumbers the choices after it, so "3: Green" becomes "2: Green". Removing
    // the last choice only shortens the list.
    EXPECT_EQ(ChoicesWithout(poll, 2),
              (std::vector<std::string>{"", "1: Red", "2: Green", "3: Pink"}));
    EXPECT_EQ(ChoicesWithout(poll, 4),
              (std::vector<std::string>{"", "1: Red", "2: Blue", "3: Green"}));
}

}  // namespace
}  // namespace tally
