// The poll window's Voting menu beyond Freeze and Exit: Close Poll and Reopen Poll, New Poll and
// Export Results; the menu and the state beside the headers following changes made from outside
// the window (owners' whispers); and the rows rebuilt when the choices change that way.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bot/bot_parts.h"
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
        Poll().resultsFile = path;
        LoadPoll(BotParts::Ini(bot), Poll(), path);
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
                              "&Export Results\u2026", "Open Results &Board", "E&xit"}));
    EXPECT_EQ(form->NewPollAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    ExpectState(false, false, "");
}

TEST_F(PollWindowMenuTest, CloseAndReopenWriteTheFileAndSwapWhichItemIsEnabled) {
    ui.answers.push_back(BoxAnswer::Yes);
    form->CloseAction()->trigger();
    EXPECT_TRUE(Poll().settings.closed);
    // Not in a world here: the final results wait to be said at the next login.
    EXPECT_EQ(SectionLines(ReadRaw(votingFile), "Poll"), (Strings{"Closed=1", "Announced=0"}));
    ExpectState(false, true, "Voting is closed.");

    form->ReopenAction()->trigger();
    EXPECT_FALSE(Poll().settings.closed);
    EXPECT_EQ(SectionLines(ReadRaw(votingFile), "Poll"), Strings{});
    ExpectState(false, false, "");
    ASSERT_EQ(ui.boxes.size(), 1u);  // Close asked first; Reopen asks nothing
    EXPECT_EQ(ui.boxes[0].text,
              "Close the poll now?  Voting ends and the final results are announced.");
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Question);
    EXPECT_EQ(ui.boxes[0].title, "Confirm");
    EXPECT_EQ(ui.boxes[0].buttons, BoxButtons::YesNo);
}

TEST_F(PollWindowMenuTest, CloseAnsweredNoChangesNothing) {
    ui.answers.push_back(BoxAnswer::No);
    form->CloseAction()->trigger();
    EXPECT_FALSE(Poll().settings.closed);
    EXPECT_EQ(ReadRaw(votingFile), kThreeChoices);
    ExpectState(false, false, "");
    EXPECT_EQ(ui.boxes.size(), 1u);
}

// An item whose change cannot be written shows the failure last and leaves the poll open and
// running, and the voting file as it was.
struct UnwritableCase : NamedCase {
    QAction* (PollWindow::*item)() const;
    std::vector<BoxAnswer> answers;  // to the questions the item asks before it writes
    size_t boxes;                    // shown in all, the failure last
    const char* error;
};

class PollWindowUnwritableTest : public PollWindowMenuTest,
                                 public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(PollWindowUnwritableTest, ShowsTheErrorAndChangesNothing) {
    const UnwritableCase& c = GetParam();
    Poll().resultsFile = PathIn("no such folder/votes.txt");
    ui.answers.assign(c.answers.begin(), c.answers.end());
    (form.get()->*c.item)()->trigger();

    ASSERT_EQ(ui.boxes.size(), c.boxes);
    EXPECT_EQ(ui.boxes.back().text, c.error);
    EXPECT_EQ(ui.boxes.back().icon, BoxIcon::Critical);
    EXPECT_EQ(ui.boxes.back().title, kErrorTitle);
    EXPECT_FALSE(Poll().settings.closed);
    EXPECT_EQ(Poll().frozen, 0);
    ExpectState(false, false, "");
    EXPECT_EQ(ReadRaw(votingFile), kThreeChoices);
}

INSTANTIATE_TEST_SUITE_P(
    Items, PollWindowUnwritableTest,
    ::testing::Values(UnwritableCase{"Close",
                                     &PollWindow::CloseAction,
                                     {BoxAnswer::Yes},
                                     2,
                                     "The poll could not be closed:\rInvalid path"},
                      UnwritableCase{"Freeze",
                                     &PollWindow::FreezeAction,
                                     {},
                                     1,
                                     "Voting could not be paused or resumed:\rInvalid path"}),
    CaseName());

// What an owner's whisper changes, the window shows at its next redraw.
struct OutsideCase : NamedCase {
    std::function<void(Bot&)> change;
    bool frozen;
    bool closed;
    std::string stateText;  // a pattern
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
    PollSettings settings = BotParts::Poll(bot).settings;
    settings.closes = ParseClosingTime(text);
    SavePollSettings(BotParts::Ini(bot), BotParts::Poll(bot), settings);
    bot.RefreshDisplay();
}

const OutsideCase kOutsideCases[] = {
    {"Frozen", [](Bot& b) { b.SetFrozen(true); }, true, false, "Voting is paused\\."},
    {"FrozenThenResumed",
     [](Bot& b) {
         b.SetFrozen(true);
         b.SetFrozen(false);
     },
     false, false, ""},
    {"Closed", [](Bot& b) { b.ClosePoll(); }, false, true, "Voting is closed\\."},
    {"ClosedWhileFrozen",
     [](Bot& b) {
         b.SetFrozen(true);
         b.ClosePoll();
     },
     true, true, "Voting is closed\\."},
    // Noon UTC is the 24th in every time zone; the hour is the operator's.
    {"ClosingTimeSet", [](Bot& b) { SetClosingTime(b, "2026-12-24T12:00:00Z"); }, false, false,
     "Closes 24 Dec 2026 \\d\\d:\\d\\d"},
    {"ClosingTimeChanged",
     [](Bot& b) {
         SetClosingTime(b, "2026-12-24T12:00:00Z");
         SetClosingTime(b, "2026-12-27T12:00:00Z");
     },
     false, false, "Closes 27 Dec 2026 \\d\\d:\\d\\d"},
    {"ClosingTimeOfAClosedPollIsNotShown",
     [](Bot& b) {
         SetClosingTime(b, "2026-12-24T12:00:00Z");
         b.ClosePoll();
     },
     false, true, "Voting is closed\\."},
    {"ReopenedClearsTheClosingTime",
     [](Bot& b) {
         SetClosingTime(b, "2026-12-24T12:00:00Z");
         b.ClosePoll();
         b.ReopenPoll();
     },
     false, false, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, PollWindowOutsideTest, ::testing::ValuesIn(kOutsideCases),
                         CaseName());

// Freezing goes to the voting file, so the next start (and the bot without windows) finds the
// poll paused; resuming takes it out again.
TEST_F(PollWindowMenuTest, FreezeIsKeptInTheVotingFile) {
    form->FreezeAction()->trigger();
    ExpectState(true, false, "Voting is paused.");
    EXPECT_EQ(SectionLines(ReadRaw(votingFile), "Poll"), Strings{"Frozen=1"});
    PollState reread;
    LoadPoll(BotParts::Ini(bot), reread, votingFile);
    EXPECT_EQ(reread.frozen, 1);
    EXPECT_EQ(reread.VoteCount(), 3);  // the votes stay where they were

    form->FreezeAction()->trigger();
    ExpectState(false, false, "");
    EXPECT_EQ(SectionLines(ReadRaw(votingFile), "Poll"), Strings{});
    EXPECT_TRUE(ui.boxes.empty());
}

// The total stands at the end of the question's line and follows the votes.
TEST_F(PollWindowMenuTest, TheTotalFollowsTheVotes) {
    EXPECT_FALSE(form->TotalLabel()->isHidden());
    EXPECT_EQ(form->TotalLabel()->text(), "Total votes: 3");
    RecordVote(BotParts::Ini(bot), Poll(), 44, 3);
    bot.RefreshDisplay();
    EXPECT_EQ(form->TotalLabel()->text(), "Total votes: 4");
    // Beside the question, on its line, and clear of it.
    EXPECT_EQ(form->TotalLabel()->y(), form->HeaderLabel(2)->y());
    const QLabel* total = form->TotalLabel();
    const int totalTextLeft =
        total->x() + total->width() - total->fontMetrics().horizontalAdvance(total->text());
    const QLabel* question = form->HeaderLabel(2);
    EXPECT_LT(question->x() + question->fontMetrics().horizontalAdvance(question->text()),
              totalTextLeft);
}

TEST_F(PollWindowMenuTest, ChoicesChangedOutsideRebuildsTheRowsUntilTheWindowGoes) {
    Strings choices = Poll().choices;
    choices.push_back(NumberedChoice(4, "Yellow"));
    SaveChoices(BotParts::Ini(bot), Poll(), "Which colour now?", choices);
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
struct NewPollCase : NamedCase {
    std::optional<std::string> chosen;    // a name in the test folder; nothing: Cancel
    std::optional<std::string> contents;  // of the chosen file before; nothing: missing
    std::string question;                 // the poll afterwards
    Strings choices;
    bool closed;
    std::string box;  // the start of the one box shown, or empty for none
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
    Strings kept;
    form->SetVotingFileKeeper([&kept](const std::string& path) { kept.push_back(path); });
    form->NewPollAction()->trigger();

    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].flags, kVotingFileDialogFlags);
    EXPECT_EQ(dialog.requests[0].title, kVotingFileDialogTitle);
    EXPECT_EQ(dialog.requests[0].filter, kVotingFileFilter);

    const bool switched = chosen && c.box.rfind("The new poll", 0) != 0;
    EXPECT_EQ(Poll().resultsFile, switched ? *chosen : votingFile);
    EXPECT_EQ(Poll().question, c.question);
    Strings expected{""};
    expected.insert(expected.end(), c.choices.begin(), c.choices.end());
    EXPECT_EQ(Poll().choices, expected);
    EXPECT_EQ(Poll().settings.closed, c.closed);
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
    // The file of a poll that started is kept for the next start; nothing else is.
    EXPECT_EQ(kept, switched ? Strings{*chosen} : Strings{});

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
struct ExportCase : NamedCase {
    std::optional<std::string> chosen;  // in the test folder; nothing: Cancel
    bool written;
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

// Takes the addresses the desktop would open in a browser.
class BrowserStandIn : public QObject {
    Q_OBJECT

  public:
    BrowserStandIn() {
        QDesktopServices::setUrlHandler("http", this, "Open");
        QDesktopServices::setUrlHandler("https", this, "Open");
    }
    ~BrowserStandIn() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    Strings opened;

  public slots:
    void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

struct BoardCase : NamedCase {
    std::string config;  // config.ini's text; "FOLDER": a folder where the file should be
    bool enabled;
};

const BoardCase kBoardCases[] = {
    {"Set", CrLfLines({"[Board]", "Url=http://127.0.0.1:6672/"}), true},
    {"Https", CrLfLines({"[Board]", "Url=https://board.example/"}), true},
    {"NoKey", CrLfLines({"[Update]", "Site=http://127.0.0.1:6671"}), false},
    {"Empty", CrLfLines({"[Board]", "Url="}), false},
    {"AFileAddress", CrLfLines({"[Board]", "Url=file:///etc/passwd"}), false},
    {"AScript", CrLfLines({"[Board]", "Url=javascript:alert(1)"}), false},
    {"Unreadable", "FOLDER", false},
};

class PollWindowBoardTest : public PollWindowMenuTest,
                            public ::testing::WithParamInterface<BoardCase> {};

TEST_P(PollWindowBoardTest, OpensTheBoardOnlyWhenItsAddressIsSet) {
    const std::string config = PathIn("config.ini");
    if (GetParam().config == "FOLDER")
        ASSERT_EQ(::mkdir(config.c_str(), 0700), 0);
    else
        WriteRaw(config, GetParam().config);
    BrowserStandIn browser;
    EXPECT_FALSE(form->BoardAction()->isEnabled()) << "greyed until an address is known";
    IniFiles ini;
    form->SetBoardUrl(BoardUrlIn(ini, config));
    EXPECT_EQ(form->BoardAction()->isEnabled(), GetParam().enabled);
    form->BoardAction()->trigger();
    if (GetParam().enabled) {
        EXPECT_EQ(browser.opened.size(), 1u);
    } else {
        EXPECT_TRUE(browser.opened.empty());
    }
    if (GetParam().name == std::string("Set")) {
        EXPECT_EQ(browser.opened, Strings{"http://127.0.0.1:6672/"});
    }
    EXPECT_TRUE(ui.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PollWindowBoardTest, ::testing::ValuesIn(kBoardCases), CaseName());

}  // namespace
}  // namespace tally::testing

#include "poll_window_menu_test.moc"
