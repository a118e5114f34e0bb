// The poll window's Voting menu beyond Freeze and Exit: Close Poll and Reopen Poll, New Poll and
// Export Results; the menu and the state beside the headers following changes made from outside
// the window (owners' whispers); and the rows rebuilt when the choices change that way.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bot/poll_control.h"
#include "poll/poll_settings.h"
#include "poll/results_export.h"
#include "poll/voting_file.h"
#include "tests/case_name.h"
#include "tests/windows/window_fixture.h"
#include "windows/login_window.h"
#include "windows/poll_window.h"

namespace tally::testing {
namespace {

using Strings = std::vector<std::string>;

const std::string kThreeChoices =
    CrLfLines({"[Choices]", "Question=Which colour?", "Choice1=1: Red, or \"crimson\"",
               "Choice2=2: Blue", "Choice3=3: Green", "[Results]", "812=1", "337=2", "5=1"});

class PollWindowMenuTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        votingFile = PathIn("votes.txt");
        WriteRaw(votingFile, kThreeChoices);
        form = std::make_unique<PollWindow>(bot, dialog);
        Load(votingFile);
        for (int r = 1; r <= Poll().ChoiceCount(); ++r) {
            form->CreateRow(r);
            form->ShowRow(r);
        }
        form->RefreshDisplay();
    }
    void TearDown() override {
        form.reset();
        WindowTest::TearDown();
    }

    void Load(const std::string& path) {
        ResetPoll(Poll());
        Poll().ResultsFile = path;
        LoadPoll(bot.Ini(), Poll(), path);
    }

    // The menu items and the state text as the record's state asks for them.
    void ExpectState(bool frozen, bool closed, const std::string& stateText) {
        EXPECT_EQ(form->FreezeAction()->isChecked(), frozen);
        EXPECT_EQ(form->CloseAction()->isEnabled(), !closed);
        EXPECT_EQ(form->ReopenAction()->isEnabled(), closed);
        EXPECT_EQ(form->StateLabel()->text().toStdString(), stateText);
        EXPECT_EQ(form->StateLabel()->isHidden(), stateText.empty());
    }

    std::string votingFile;
    std::unique_ptr<PollWindow> form;
};

TEST_F(PollWindowMenuTest, ItemsStandInTheVotingMenuWithTheirShortcut) {
    const QList<QAction*> items = form->VotingMenu()->actions();
    Strings texts;
    for (QAction* item : items) {
        if (!item->isSeparator()) {
            texts.push_back(item->text().toStdString());
        }
    }
    EXPECT_EQ(texts, (Strings{"&Freeze Voting", "&Close Poll", "&Reopen Poll", "&New Poll\u2026",
                              "&Export Results\u2026", "E&xit"}));
    EXPECT_EQ(form->NewPollAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    ExpectState(false, false, "");
}

TEST_F(PollWindowMenuTest, CloseAndReopenWriteTheFileAndSwapWhichItemIsEnabled) {
    form->CloseAction()->trigger();
    EXPECT_TRUE(Poll().Settings.Closed);
    // Not in a world here: the final results wait to be said at the next login.
    EXPECT_EQ(SectionLines(ReadRaw(votingFile), "Poll"), (Strings{"Closed=1", "Announced=0"}));
    ExpectState(false, true, "Voting is closed.");

    form->ReopenAction()->trigger();
    EXPECT_FALSE(Poll().Settings.Closed);
    EXPECT_EQ(SectionLines(ReadRaw(votingFile), "Poll"), Strings{});
    ExpectState(false, false, "");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PollWindowMenuTest, CloseThatCannotBeWrittenShowsTheErrorAndChangesNothing) {
    Poll().ResultsFile = PathIn("no such folder/votes.txt");
    form->CloseAction()->trigger();

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "The poll could not be closed:\rInvalid path");
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Critical);
    EXPECT_EQ(ui.boxes[0].title, kErrorTitle);
    EXPECT_FALSE(Poll().Settings.Closed);
    ExpectState(false, false, "");
    EXPECT_EQ(ReadRaw(votingFile), kThreeChoices);
}

// What an owner's whisper changes, the window shows at its next redraw.
struct OutsideCase {
    const char* name;
    std::function<void(Bot&)> change;
    bool frozen;
    bool closed;
    std::string stateText;  // a pattern

    friend void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }
};

class PollWindowOutsideTest : public PollWindowMenuTest,
                              public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(PollWindowOutsideTest, MenuAndStateFollowTheRecord) {
    const OutsideCase& c = GetParam();
    c.change(bot);
    EXPECT_EQ(form->FreezeAction()->isChecked(), c.frozen);
    EXPECT_EQ(form->CloseAction()->isEnabled(), !c.closed);
    EXPECT_EQ(form->ReopenAction()->isEnabled(), c.closed);
    const QString state = form->StateLabel()->text();
    EXPECT_TRUE(
        QRegularExpression(QRegularExpression::anchoredPattern(QString::fromStdString(c.stateText)))
            .match(state)
            .hasMatch())
        << state.toStdString();
    EXPECT_EQ(form->StateLabel()->isHidden(), state.isEmpty());
}

void SetClosingTime(Bot& bot, const char* text) {
    PollSettings settings = bot.Poll().Settings;
    settings.Closes = ParseClosingTime(text);
    SavePollSettings(bot.Ini(), bot.Poll(), settings);
    bot.RefreshDisplay();
}

const OutsideCase kOutsideCases[] = {
    {"Frozen", [](Bot& b) { SetVotingFrozen(b, true); }, true, false, ""},
    {"FrozenThenResumed",
     [](Bot& b) {
         SetVotingFrozen(b, true);
         SetVotingFrozen(b, false);
     },
     false, false, ""},
    {"Closed", [](Bot& b) { CloseVoting(b); }, false, true, "Voting is closed\\."},
    {"ClosedWhileFrozen",
     [](Bot& b) {
         SetVotingFrozen(b, true);
         CloseVoting(b);
     },
     true, true, "Voting is closed\\."},
    // Noon UTC is the 24th in every time zone; the hour is the operator's.
    {"ClosingTimeSet", [](Bot& b) { SetClosingTime(b, "2026-12-24T12:00:00Z"); }, false, false,
     "Closes 24 Dec 2026 \\d\\d:\\d\\d"},
    {"ClosingTimeOfAClosedPollIsNotShown",
     [](Bot& b) {
         SetClosingTime(b, "2026-12-24T12:00:00Z");
         CloseVoting(b);
     },
     false, true, "Voting is closed\\."},
    {"ReopenedClearsTheClosingTime",
     [](Bot& b) {
         SetClosingTime(b, "2026-12-24T12:00:00Z");
         CloseVoting(b);
         ReopenVoting(b);
     },
     false, false, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, PollWindowOutsideTest, ::testing::ValuesIn(kOutsideCases),
                         CaseName());

TEST_F(PollWindowMenuTest, ChoicesChangedOutsideRebuildsTheRowsUntilTheWindowGoes) {
    Strings choices = Poll().Choices;
    choices.push_back(NumberedChoice(4, "Yellow"));
    SaveChoices(bot.Ini(), Poll(), "Which colour now?", choices);
    bot.ChoicesChanged();

    ASSERT_TRUE(form->RowExists(4));
    EXPECT_FALSE(form->ChoiceLabel(4)->isHidden());
    EXPECT_EQ(form->ChoiceLabel(4)->text(), "4: Yellow");
    EXPECT_EQ(form->HeaderLabel(2)->text(), "Which colour now?");

    // Gone with the window: the bot no longer reaches into it.
    form.reset();
    bot.ChoicesChanged();
    bot.RefreshDisplay();
}

// New Poll: the login window's voting file dialog, then the next poll in the chosen file.
struct NewPollCase {
    const char* name;
    std::optional<std::string> chosen;    // a name in the test folder; nothing: Cancel
    std::optional<std::string> contents;  // of the chosen file before; nothing: missing
    std::string question;                 // the poll afterwards
    Strings choices;
    bool closed;
    std::string box;  // the start of the one box shown, or empty for none

    friend void PrintTo(const NewPollCase& c, std::ostream* os) { *os << c.name; }
};

class PollWindowNewPollTest : public PollWindowMenuTest,
                              public ::testing::WithParamInterface<NewPollCase> {};

TEST_P(PollWindowNewPollTest, SwitchesToTheChosenFile) {
    const NewPollCase& c = GetParam();
    std::optional<std::string> chosen;
    if (c.chosen) {
        chosen = c.chosen->empty() ? Dir() : PathIn(*c.chosen);
        if (c.contents) {
            WriteRaw(*chosen, *c.contents);
        }
    }
    dialog.answers.push_back(chosen);
    form->NewPollAction()->trigger();

    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].flags, kVotingFileDialogFlags);
    EXPECT_EQ(dialog.requests[0].title, kVotingFileDialogTitle);
    EXPECT_EQ(dialog.requests[0].filter, kVotingFileFilter);

    const bool switched = chosen && c.box.rfind("The new poll", 0) != 0;
    EXPECT_EQ(Poll().ResultsFile, switched ? *chosen : votingFile);
    EXPECT_EQ(Poll().Question, c.question);
    Strings expected{""};
    expected.insert(expected.end(), c.choices.begin(), c.choices.end());
    EXPECT_EQ(Poll().Choices, expected);
    EXPECT_EQ(Poll().Settings.Closed, c.closed);
    EXPECT_EQ(form->ReopenAction()->isEnabled(), c.closed);
    if (switched && !c.contents) {
        EXPECT_EQ(ReadIfFile(*chosen), std::optional<std::string>(""));
    }
    // The rows show the poll now running.
    EXPECT_EQ(form->HeaderLabel(2)->text().toStdString(),
              c.question.empty() ? std::string(kNoQuestionText) : c.question);
    for (int r = 1; r <= static_cast<int>(c.choices.size()); ++r) {
        ASSERT_TRUE(form->RowExists(r)) << "row " << r;
        EXPECT_EQ(form->ChoiceLabel(r)->text().toStdString(), c.choices[r - 1]) << "row " << r;
    }
    EXPECT_EQ(ReadRaw(votingFile), kThreeChoices);

    if (c.box.empty()) {
        EXPECT_TRUE(ui.boxes.empty());
    } else {
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text.rfind(c.box, 0), 0u) << ui.boxes[0].text;
    }
}

const Strings kOldChoices = {"1: Red, or \"crimson\"", "2: Blue", "3: Green"};

const NewPollCase kNewPollCases[] = {
    {"CancelKeepsThePoll", std::nullopt, std::nullopt, "Which colour?", kOldChoices, false, ""},
    {"MissingFileStartsAnEmptyPoll", "next.txt", std::nullopt, "", {}, false, ""},
    {"ExistingFileIsLoaded", "other.txt",
     CrLfLines({"[Choices]", "Question=Which day?", "Choice1=1: Monday", "Choice2=2: Friday",
                "[Poll]", "Closed=1", "[Results]", "812=2"}),
     "Which day?", Strings{"1: Monday", "2: Friday"}, true, ""},
    {"ClosingTimeThatDoesNotParseIsTold", "odd.txt",
     CrLfLines(
         {"[Choices]", "Question=Which day?", "Choice1=1: Monday", "[Poll]", "Closes=next Friday"}),
     "Which day?", Strings{"1: Monday"}, false, std::string(kBadClosingTimePrefix)},
    // A folder chosen as the file: the running poll stays.
    {"UnusableFileKeepsThePoll", "", std::nullopt, "Which colour?", kOldChoices, false,
     "The new poll could not be started:\r"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PollWindowNewPollTest, ::testing::ValuesIn(kNewPollCases),
                         CaseName());

// Export Results: the save dialog offers "<voting file's name>.csv" beside it; the file written
// holds exactly what `tallypoll export --csv` prints.
struct ExportCase {
    const char* name;
    std::optional<std::string> chosen;  // in the test folder; nothing: Cancel
    bool written;

    friend void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }
};

class PollWindowExportTest : public PollWindowMenuTest,
                             public ::testing::WithParamInterface<ExportCase> {};

TEST_P(PollWindowExportTest, WritesTheCsvOrNothing) {
    const ExportCase& c = GetParam();
    const std::optional<std::string> chosen =
        c.chosen ? std::optional<std::string>(PathIn(*c.chosen)) : std::nullopt;
    // An older export in the way is replaced whole.
    WriteRaw(PathIn("votes.csv"), "old export, longer than the new one\r\n" + kThreeChoices);
    const std::string before = ReadRaw(PathIn("votes.csv"));
    dialog.saveAnswers.push_back(chosen);
    form->ExportAction()->trigger();

    ASSERT_EQ(dialog.saveRequests.size(), 1u);
    EXPECT_EQ(dialog.saveRequests[0].fileName, PathIn("votes.csv"));
    EXPECT_EQ(dialog.saveRequests[0].defaultSuffix, "csv");
    EXPECT_EQ(dialog.saveRequests[0].title, "Export Results");

    if (c.written) {
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(ReadIfFile(*chosen), std::optional<std::string>(ResultsCsv(Poll())));
        EXPECT_EQ(ResultsCsv(Poll()),
                  "citizen,choice,text\r\n812,1,\"1: Red, or \"\"crimson\"\"\"\r\n"
                  "337,2,2: Blue\r\n5,1,\"1: Red, or \"\"crimson\"\"\"\r\n");
    } else if (chosen) {
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, "The results could not be exported:\rInvalid path");
        EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Critical);
    } else {
        EXPECT_TRUE(ui.boxes.empty());
    }
    if (chosen != PathIn("votes.csv")) {
        EXPECT_EQ(ReadRaw(PathIn("votes.csv")), before);
    }
    EXPECT_EQ(ReadRaw(votingFile), kThreeChoices);
}

const ExportCase kExportCases[] = {
    {"OfferedNameReplacesTheOldExport", "votes.csv", true},
    {"OtherName", "colours.csv", true},
    {"Cancel", std::nullopt, false},
    {"MissingFolderIsAnError", "no such folder/votes.csv", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, PollWindowExportTest, ::testing::ValuesIn(kExportCases),
                         CaseName());

}  // namespace
}  // namespace tally::testing
