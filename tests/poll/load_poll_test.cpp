/*
 * Checks how LoadPoll reads a voting file into a PollState. Each table case writes results.txt,
 * loads it into a reset poll and compares the question, choice count, tally, vote columns, failure
 * number and operator notice. Failing lines are also checked for a description that names the file
 * and the line, the welcome section for its text and enabled flag, and a missing, hidden or folder
 * path on its own. Every test works in the folder IniFolder provides, writing with WriteRaw and
 * loading through its ini component.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "poll/poll_state.h"
#include "tests/case_name.h"
#include "tests/failure_number.h"
#include "tests/support/ini_folder.h"

namespace tally {
namespace {

using Votes = std::vector<std::pair<int32_t, int32_t>>;

// One voting file and what loading it should leave. The tally holds slot 0 for hand-made choice-0
// votes plus one slot per choice, and it grows to reach the highest choice voted for: in
// RemovedChoiceGrowsTally, one choice and a vote for 2 give four slots. votes lists the columns
// after column 0 as citizen and choice pairs.
struct LoadCase : NamedCase {
    std::string file;
    std::string question;
    size_t choices;
    std::vector<float> tally;
    Votes votes;
    std::optional<Failure> failure = std::nullopt;  // what LoadPoll fails with, if it does
    std::string notice = "";                        // LoadPoll's notice for the operator
};

const std::string kChoices =
    "[Choices]\r\nQuestion=Which colour?\r\nChoice1=1: Red\r\nChoice2=2: Blue\r\n";

// Expected values traced from the lines. The lines before a bad line stay counted, and those after
// it are not. 1.5 rounds to 2, and blanks around numbers are allowed. Results are not counted
// while there are no choices. In RepeatedCitizens, the last lines are 812=1, 9=2 and 337=2, which
// gives the tally {0, 1, 2}. The dropped lines are 812=2, 337=1 and the first 337=2, three in all,
// and the columns keep the order of each citizen's last line.
const std::vector<LoadCase> kLoadCases = {
    {"EmptyFile", "", "", 0, {0}, {}},
    {"MissingChoice2HidesChoice3",
     "[Choices]\r\nQuestion=Q\r\nChoice1=a\r\nChoice3=c\r\n",
     "Q",
     1,
     {0, 0},
     {}},
    {"ChoicesWithoutResults", kChoices, "Which colour?", 2, {0, 0, 0}, {}},
    {"ResultsWithoutChoicesCountNothing",
     "[Choices]\r\nQuestion=Q\r\n[Results]\r\n812=1\r\n",
     "Q",
     0,
     {0},
     {}},
    {"ResultsLastWithFinalLineEnd",
     kChoices + "[Results]\r\n812=2\r\n337=1\r\n",
     "Which colour?",
     2,
     {0, 1, 1},
     {{812, 2}, {337, 1}}},
    {"ResultsLastWithoutFinalLineEnd",
     kChoices + "[Results]\r\n812=2\r\n337=1",
     "Which colour?",
     2,
     {0, 1, 1},
     {{812, 2}, {337, 1}}},
    {"ResultsFollowedBySection",
     "[Results]\r\n812=2\r\n337=1\r\n" + kChoices + "[WelcomeMessage]\r\nEnabled=1\r\n",
     "Which colour?",
     2,
     {0, 1, 1},
     {{812, 2}, {337, 1}}},
    {"LowerCaseHeader",
     kChoices + "[results]\r\n812=2\r\n",
     "Which colour?",
     2,
     {0, 0, 1},
     {{812, 2}}},
    {"HandMadeChoiceZero",
     kChoices + "[Results]\r\n555=0\r\n812=1\r\n",
     "Which colour?",
     2,
     {1, 1, 0},
     {{555, 0}, {812, 1}}},
    {"NotANumberFailsAfterEarlierLines",
     kChoices + "[Results]\r\n812=2\r\n555=abc\r\n1=1\r\n",
     "Which colour?",
     2,
     {0, 0, 1},
     {{812, 2}},
     Failure::TypeMismatch},
    {"KeyNotANumber",
     kChoices + "[Results]\r\nabc=1\r\n",
     "Which colour?",
     2,
     {0, 0, 0},
     {},
     Failure::TypeMismatch},
    {"CitizenBeyond32Bits",
     kChoices + "[Results]\r\n99999999999=1\r\n",
     "Which colour?",
     2,
     {0, 0, 0},
     {},
     Failure::Overflow},
    {"NegativeChoice",
     kChoices + "[Results]\r\n812=-1\r\n",
     "Which colour?",
     2,
     {0, 0, 0},
     {},
     Failure::SubscriptOutOfRange},
    {"ChoiceBeyondSixteenBits",
     kChoices + "[Results]\r\n812=40000\r\n",
     "Which colour?",
     2,
     {0, 0, 0},
     {},
     Failure::SubscriptOutOfRange},
    {"ResultsInsideQuestionIsNoHeader",
     "[Choices]\r\nQuestion=Which [results] page do you like?\r\nChoice1=1: A\r\n"
     "[Results]\r\n812=1\r\n",
     "Which [results] page do you like?",
     1,
     {0, 1},
     {{812, 1}}},
    {"ResultsInsideChoiceBeforeTheHeader",
     "[Choices]\r\nQuestion=Q\r\nChoice1=1: see [Results]\r\n[Results]\r\n7=1\r\n",
     "Q",
     1,
     {0, 1},
     {{7, 1}}},
    {"RemovedChoiceGrowsTally",
     "[Choices]\r\nQuestion=Q\r\nChoice1=1: a\r\n[Results]\r\n1=3\r\n2=1\r\n",
     "Q",
     1,
     {0, 1, 0, 1},
     {{1, 3}, {2, 1}}},
    {"BlankAndStrayLinesSkipped",
     kChoices + "[Results]\r\n812=2\r\n\r\nstray text\r\n337=1\r\n",
     "Which colour?",
     2,
     {0, 1, 1},
     {{812, 2}, {337, 1}}},
    {"LineFeedOnlyLineEnds",
     "[Choices]\nQuestion=Q\nChoice1=1: a\nChoice2=2: b\n[Results]\n812=2\n337=1\n",
     "Q",
     2,
     {0, 1, 1},
     {{812, 2}, {337, 1}}},
    {"BlanksAroundNumbersAndRoundedFractions",
     kChoices + "[Results]\r\n 812 = 2 \r\n9=1.5\r\n",
     "Which colour?",
     2,
     {0, 0, 2},
     {{812, 2}, {9, 2}}},
    {"SameCitizenTwiceCountsOnceByTheLastLine",
     kChoices + "[Results]\r\n812=2\r\n812=1\r\n",
     "Which colour?",
     2,
     {0, 1, 0},
     {{812, 1}},
     std::nullopt,
     "1 earlier vote lines of citizens who have a later line were not counted: each citizen "
     "counts once, by their last line"},
    {"RepeatedCitizensAmongOthersKeepTheOrderOfTheLastLines",
     kChoices + "[Results]\r\n812=2\r\n337=1\r\n812=1\r\n9=2\r\n337=2\r\n337=2\r\n",
     "Which colour?",
     2,
     {0, 1, 2},
     {{812, 1}, {9, 2}, {337, 2}},
     std::nullopt,
     "3 earlier vote lines of citizens who have a later line were not counted: each citizen "
     "counts once, by their last line"},
    {"ChoicesAfterResults",
     "[Results]\r\n5=1\r\n" + kChoices,
     "Which colour?",
     2,
     {0, 1, 0},
     {{5, 1}}},
};

class LoadPollTest : public IniFolder, public testing::WithParamInterface<LoadCase> {};

// Failures are caught rather than asserted, so the state a partial load leaves is checked as well.
TEST_P(LoadPollTest, LoadsWhatTheFileHolds) {
    const LoadCase& c = GetParam();
    const std::string file = Path("results.txt");
    WriteRaw(file, c.file);
    PollState poll;
    ResetPoll(poll);
    std::optional<Failure> failure;
    std::string notice;
    try {
        // The notice stays empty when LoadPoll throws before it returns.
        notice = LoadPoll(ini, poll, file).Text();
    } catch (const RuntimeError& e) {
        failure = e.Number();
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(notice, c.notice);
    EXPECT_EQ(poll.question, c.question);
    EXPECT_EQ(poll.ChoiceCount(), static_cast<int>(c.choices));
    EXPECT_EQ(poll.tally, c.tally);
    Votes votes;
    // Column 0 is not a vote: it holds citizen 0 and is checked below.
    for (size_t i = 1; i < poll.votes.size(); ++i)
        votes.emplace_back(poll.votes[i].citizen, poll.votes[i].choice);
    EXPECT_EQ(votes, c.votes);
    EXPECT_EQ(poll.votes[0].citizen, 0);
    // Each expected citizen must be found through the voter index, holding the choice of that
    // citizen's first listed pair.
    for (const auto& [citizen, choice] : c.votes) {
        ASSERT_NE(poll.EarlierVote(citizen), nullptr);
        // The first of a citizen's lines is the earlier vote.
        for (const auto& [first, firstChoice] : c.votes)
            if (first == citizen) {
                EXPECT_EQ(poll.EarlierVote(citizen)->choice, firstChoice);
                break;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LoadPollTest, testing::ValuesIn(kLoadCases), CaseName());

// A bad vote line keeps its failure number and description, and names the file and the line
// (counted from the top of the file, whatever the line ends) after them.
struct PlaceCase : NamedCase {
    std::string file;
    Failure failure;
    // The failure's own text, then the file's name rather than its full path, then the line
    // number.
    std::string description;
};

const std::vector<PlaceCase> kPlaceCases = {
    {"ChoiceOutOfRange", kChoices + "[Results]\r\n812=1\r\n1002=99999\r\n",
     Failure::SubscriptOutOfRange, "Subscript out of range (results.txt, line 7)"},
    {"NumberOfAMillionDigits", kChoices + "[Results]\r\n1002=" + std::string(1000000, '9') + "\r\n",
     Failure::Overflow, "Overflow (results.txt, line 6)"},
    {"NotANumberAfterABlankLineWithoutFinalLineEnd", kChoices + "[Results]\r\n812=1\r\n\r\n 9 = x",
     Failure::TypeMismatch, "Type mismatch (results.txt, line 8)"},
    {"LfAndLoneCrLineEnds", "[Choices]\nQuestion=Q\rChoice1=1: a\n[Results]\n5=1\n6=x\n",
     Failure::TypeMismatch, "Type mismatch (results.txt, line 6)"},
    {"ResultsBeforeTheChoices", "[Results]\r\n5=1\r\n6=-1\r\n" + kChoices,
     Failure::SubscriptOutOfRange, "Subscript out of range (results.txt, line 3)"},
};

class LoadFailurePlaceTest : public IniFolder, public testing::WithParamInterface<PlaceCase> {};

// Every case here holds a bad line, so loading must throw.
TEST_P(LoadFailurePlaceTest, NamesTheFileAndTheLine) {
    const std::string file = Path("results.txt");
    WriteRaw(file, GetParam().file);
    PollState poll;
    ResetPoll(poll);
    try {
        LoadPoll(ini, poll, file);
        ADD_FAILURE() << "loaded";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), GetParam().failure);
        EXPECT_EQ(e.Description(), GetParam().description);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, LoadFailurePlaceTest, testing::ValuesIn(kPlaceCases), CaseName());

struct WelcomeCase : NamedCase {
    std::string section;
    std::string text;
    // A rounded number read from Enabled: 2.5 gives 2, "1 please" gives its leading 1, and a
    // missing key gives 0.
    int16_t enabled;
    std::optional<Failure> failure = std::nullopt;
};

// A missing Message key gives "[NOT FOUND]", while an empty one stays empty. A Message starting
// with \* loses that mark and has its \r\n turned into a real CR LF. In EnabledBeyond16Bits, the
// load throws Overflow, yet the Message text is still loaded and enabled stays 0.
const std::vector<WelcomeCase> kWelcomeCases = {
    {"Missing", "", "[NOT FOUND]", 0},
    {"Enabled", "[WelcomeMessage]\r\nEnabled=1\r\nMessage=Hi %p\r\n", "Hi %p", 1},
    {"HalfRoundsToEven", "[WelcomeMessage]\r\nEnabled=2.5\r\n", "[NOT FOUND]", 2},
    {"LeadingNumberOfText", "[WelcomeMessage]\r\nEnabled=1 please\r\n", "[NOT FOUND]", 1},
    {"EmptyMessageIsNoNotFound", "[WelcomeMessage]\r\nMessage=\r\n", "", 0},
    {"MessageWithLineBreaks", "[WelcomeMessage]\r\nMessage=\\*Hi %p\\r\\nAsk me: %q\r\n",
     "Hi %p\r\nAsk me: %q", 0},
    {"EnabledBeyond16Bits", "[WelcomeMessage]\r\nEnabled=40000\r\nMessage=m\r\n", "m", 0,
     Failure::Overflow},
};

class LoadWelcomeTest : public IniFolder, public testing::WithParamInterface<WelcomeCase> {};

TEST_P(LoadWelcomeTest, ReadsTheWelcomeSettings) {
    const WelcomeCase& c = GetParam();
    // A short [Choices] section follows the welcome text, so each file holds only the settings
    // under test besides it.
    WriteRaw(Path("results.txt"), c.section + "[Choices]\r\nQuestion=Q\r\n");
    PollState poll;
    std::optional<Failure> failure;
    try {
        LoadPoll(ini, poll, Path("results.txt"));
    } catch (const RuntimeError& e) {
        failure = e.Number();
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(poll.welcomeText, c.text);
    EXPECT_EQ(poll.welcomeEnabled, c.enabled);
}

INSTANTIATE_TEST_SUITE_P(Files, LoadWelcomeTest, testing::ValuesIn(kWelcomeCases), CaseName());

using LoadPollFileTest = IniFolder;

// A missing file throws nothing, and it leaves the welcome text as kIniNotFound with no choices.
TEST_F(LoadPollFileTest, MissingOrHiddenFileEndsAfterTheQuestion) {
    PollState poll;
    LoadPoll(ini, poll, Path("none.txt"));
    EXPECT_EQ(poll.welcomeText, kIniNotFound);
    EXPECT_EQ(poll.ChoiceCount(), 0);

    // With a name starting with a dot, the question still loads, but Choice1 and the vote line are
    // left uncounted.
    WriteRaw(Path(".hidden.txt"), kChoices + "[Results]\r\n1=1\r\n");
    PollState hidden;
    LoadPoll(ini, hidden, Path(".hidden.txt"));
    EXPECT_EQ(hidden.question, "Which colour?");
    EXPECT_EQ(hidden.ChoiceCount(), 0);
    EXPECT_EQ(hidden.VoteCount(), 0);
}

// A folder passed as the voting file throws with the description of PathFileAccess.
TEST_F(LoadPollFileTest, AFolderGivenAsTheFileFails) {
    PollState poll;
    try {
        LoadPoll(ini, poll, m_dir);
        FAIL() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Description(), FailureText(Failure::PathFileAccess));
    }
}

}  // namespace
}  // namespace tally
