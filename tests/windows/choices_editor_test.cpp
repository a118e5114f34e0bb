// The choices editor driven through its real widgets: loading, adding, the renumbering walk of
// Remove, and the all-or-nothing Save with its effects on the record, the file and the rows.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bot/bot_parts.h"
#include "common/failure.h"
#include "poll/poll_settings.h"
#include "poll/poll_state.h"
#include "settings/ini.h"
#include "tests/case_name.h"
#include "tests/windows/dialog_fixture.h"
#include "tests/windows/fake_poll_rows.h"
#include "windows/choices_editor.h"

namespace tally::testing {
namespace {

using Strings = std::vector<std::string>;

// Turns expected texts into the QStringList form that form.Items() returns, so the two compare
// directly.
QStringList ToQt(const Strings& texts) {
    QStringList list;
    for (const std::string& text : texts) {
        list << QString::fromStdString(text);
    }
    return list;
}

const std::string kQuestion = "Which colour?";
// Three choices already numbered "N: text", as Add and Remove write them.
const Strings kThree = {"1: Red", "2: Blue", "3: Green"};

// The other sections of the voting file, which the editor must leave byte for byte.
const std::string kWelcomeAndResults =
    CrLfLines({"[WelcomeMessage]", "Enabled=1", "Message=Hi %p", "[Results]", "812=2", "337=1"});

// Runs a real ChoicesEditor on the fixture's bot. What Save does shows up in Poll(), in the voting
// file, in the fake rows' log and in the redraws count.
class ChoicesEditorTest : public DialogFixture {
  protected:
    // The record and the file of a poll with these choices and counts (slot 0 first).
    void SetPoll(const Strings& choices, std::vector<float> tally) {
        // Slot 0 of choices is an empty string, so choice N sits at index N. The tally passed in
        // covers slot 0 as well, so it has one more entry than choices.
        PollState& poll = Poll();
        poll.question = kQuestion;
        poll.choices = {""};
        poll.choices.insert(poll.choices.end(), choices.begin(), choices.end());
        poll.tally = std::move(tally);
        // The file starts with the same [Choices] section the record holds, followed by
        // kWelcomeAndResults, which a Save must leave untouched.
        std::string text = CrLfLines({"[Choices]", "Question=" + kQuestion});
        for (size_t i = 0; i < choices.size(); ++i) {
            text += CrLfLines({"Choice" + std::to_string(i + 1) + "=" + choices[i]});
        }
        WriteRaw(file, text + kWelcomeAndResults);
    }

    // Selects the row directly, without a click, so only the selection changes before Remove runs.
    static void Select(ChoicesEditor& form, int row) {
        form.ChoiceList()->item(row)->setSelected(true);
    }

    // The rebuild the poll window installs, on rows that log what is done to them.
    void SetUp() override {
        DialogFixture::SetUp();
        // Install the redraw the poll window would use; a Save that rebuilds rows leaves its trace
        // in rows.log.
        bot.SetChoicesRedraw([this] {
            RebuildRows(rows);
            bot.RefreshDisplay();
        });
    }

    // Three rows exist at start, one per choice in kThree; the save cases replace this with their
    // own count.
    FakePollRows rows{3};
};

TEST_F(ChoicesEditorTest, LoadShowsTheRecordAndCancelKeepsIt) {
    SetPoll(kThree, {0, 1, 1, 0});
    const std::string before = *ReadIfFile(file);
    {
        ChoicesEditor form(bot);
        EXPECT_EQ(form.Items(), ToQt(kThree));
        EXPECT_EQ(form.QuestionBox()->text().toStdString(), kQuestion);
        EXPECT_TRUE(form.ChoiceList()->selectedItems().isEmpty());
        EXPECT_TRUE(form.NewChoiceBox()->text().isEmpty());

        // setText clears QLineEdit's modified flag, so the flag is set by hand as typing would set
        // it.
        form.QuestionBox()->setText(QStringLiteral("Edited?"));
        form.QuestionBox()->setModified(true);
        form.NewChoiceBox()->setText(QStringLiteral("Purple"));
        form.Add();
        Select(form, 0);
        form.Remove();
        QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    // Cancel throws away the edited question, the added choice and the removal: record, file and
    // rows are as before, and no redraw ran.
    EXPECT_EQ(Poll().question, kQuestion);
    EXPECT_EQ(Poll().choices, (Strings{"", "1: Red", "2: Blue", "3: Green"}));
    EXPECT_EQ(*ReadIfFile(file), before);
    EXPECT_TRUE(rows.log.empty());
    EXPECT_EQ(redraws, 0);

    // A new editor loads from the unchanged record, not from the cancelled form.
    ChoicesEditor again(bot);
    EXPECT_EQ(again.Items(), ToQt(kThree));
    EXPECT_EQ(again.QuestionBox()->text().toStdString(), kQuestion);
}

TEST_F(ChoicesEditorTest, OpeningWithNoChoicesShowsAnEmptyList) {
    // The record's choices are left as default, so the list has no item to show.
    Poll().question = kQuestion;
    ChoicesEditor form(bot);
    EXPECT_EQ(form.ChoiceList()->count(), 0);
    EXPECT_EQ(form.QuestionBox()->text().toStdString(), kQuestion);
}

struct AddCase : NamedCase {
    Strings loaded;
    std::string typed;
    std::string added;
};

class ChoicesEditorAddTest : public ChoicesEditorTest,
                             public ::testing::WithParamInterface<AddCase> {};

TEST_P(ChoicesEditorAddTest, AppendsTheNextNumberAndTheTextUnchanged) {
    const AddCase& c = GetParam();
    SetPoll(c.loaded, std::vector<float>(c.loaded.size() + 1, 0.0f));
    ChoicesEditor form(bot);
    form.NewChoiceBox()->setText(QString::fromStdString(c.typed));
    QTest::mouseClick(form.AddButton(), Qt::LeftButton);

    Strings expected = c.loaded;
    expected.push_back(c.added);
    EXPECT_EQ(form.Items(), ToQt(expected));
    EXPECT_TRUE(form.NewChoiceBox()->text().isEmpty());
}

// Add numbers the new item with the list's count plus one and appends the typed text as is. Three
// items plus "Yellow" gives "4: Yellow", and two unnumbered items plus "Green" gives "3: Green".
const AddCase kAddCases[] = {
    {"AfterThree", kThree, "Yellow", "4: Yellow"},
    {"EmptyText", kThree, "", "4: "},
    {"WordingThatLooksNumbered", kThree, "7: Seven", "4: 7: Seven"},
    {"BlanksKept", kThree, "  spaced  ", "4:   spaced  "},
    {"IntoEmptyList", {}, "First", "1: First"},
    {"AfterUnnumberedItems", {"Red", "Blue"}, "Green", "3: Green"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChoicesEditorAddTest, ::testing::ValuesIn(kAddCases), CaseName());

TEST_F(ChoicesEditorTest, EnterInTheAddBoxAdds) {
    SetPoll(kThree, {0, 0, 0, 0});
    ChoicesEditor form(bot);
    form.show();
    QTest::keyClicks(form.NewChoiceBox(), QStringLiteral("Maybe"));
    QTest::keyClick(form.NewChoiceBox(), Qt::Key_Return);
    // Return in the add box adds the item rather than closing the dialog.
    EXPECT_EQ(form.Items().last(), QStringLiteral("4: Maybe"));
    EXPECT_TRUE(form.NewChoiceBox()->text().isEmpty());
    EXPECT_TRUE(form.isVisible());
    // Add only changes the list; the record keeps its three choices until Save.
    EXPECT_EQ(Poll().ChoiceCount(), 3);
}

// Enter saves (OK is the default button) except on a button with the focus, which it presses;
// Escape cancels from anywhere.
struct KeyCase : NamedCase {
    // Picks the widget that gets focus and the key press.
    std::function<QWidget*(ChoicesEditor&)> target;
    Qt::Key key;
    bool saved;  // otherwise cancelled: closed with nothing stored
};

class ChoicesEditorKeyTest : public ChoicesEditorTest,
                             public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ChoicesEditorKeyTest, SavesOrCancels) {
    const KeyCase& c = GetParam();
    SetPoll(kThree, {0, 0, 0, 0});
    const std::string before = *ReadIfFile(file);
    ChoicesEditor form(bot);
    form.show();
    form.QuestionBox()->setText(QStringLiteral("Changed"));
    form.QuestionBox()->setModified(true);
    // Focus goes to the target first, because Enter on a focused button presses that button
    // instead of OK.
    QWidget* target = c.target(form);
    target->setFocus();
    QTest::keyClick(target, c.key);

    EXPECT_FALSE(form.isVisible());
    if (c.saved) {
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(Poll().question, "Changed");
        EXPECT_NE(*ReadIfFile(file), before);
    } else {
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(Poll().question, kQuestion);
        EXPECT_EQ(*ReadIfFile(file), before);
        EXPECT_TRUE(rows.log.empty());
    }
}

// Key_Enter is the keypad key and Key_Return the main one; both must save. Enter on Cancel presses
// Cancel.
const KeyCase kKeyCases[] = {
    {"EnterInQuestion", [](ChoicesEditor& f) -> QWidget* { return f.QuestionBox(); },
     Qt::Key_Return, true},
    {"EnterInList", [](ChoicesEditor& f) -> QWidget* { return f.ChoiceList(); }, Qt::Key_Return,
     true},
    {"KeypadEnterInClosingTime", [](ChoicesEditor& f) -> QWidget* { return f.ClosesBox(); },
     Qt::Key_Enter, true},
    {"EnterOnOkButton", [](ChoicesEditor& f) -> QWidget* { return f.OkButton(); }, Qt::Key_Return,
     true},
    {"EnterOnCancelButton", [](ChoicesEditor& f) -> QWidget* { return f.CancelButton(); },
     Qt::Key_Return, false},
    {"EscapeInQuestion", [](ChoicesEditor& f) -> QWidget* { return f.QuestionBox(); },
     Qt::Key_Escape, false},
    {"EscapeInList", [](ChoicesEditor& f) -> QWidget* { return f.ChoiceList(); }, Qt::Key_Escape,
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChoicesEditorKeyTest, ::testing::ValuesIn(kKeyCases), CaseName());

// Every access key is the editor's only one of its letter.
TEST_F(ChoicesEditorTest, AccessKeysAreAllDifferent) {
    ChoicesEditor form(bot);
    std::map<QChar, QString> seen;
    for (QWidget* control : form.findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(control))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            text = button->text();
        // Only the first ampersand counts, and one at the end of a caption marks no key.
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp < 0 || amp + 1 >= text.size())
            continue;
        const QChar key = text.at(amp + 1).toLower();
        // The key is lowercased first, so &A and &a count as the same letter.
        EXPECT_FALSE(seen.count(key)) << text.toStdString() << " and " << seen[key].toStdString();
        seen[key] = text;
    }
    EXPECT_EQ(seen.size(), 9u);  // three captions, four buttons, two switches
}

struct RemoveCase : NamedCase {
    Strings loaded;
    // The list row selected before Remove.
    int selected;  // 0-based
    Strings after;
};

class ChoicesEditorRemoveTest : public ChoicesEditorTest,
                                public ::testing::WithParamInterface<RemoveCase> {};

// Items ahead of the removed one keep their text. Each item behind it is renumbered to its new
// position and keeps the text after its first colon minus one character. Removing row 0 of "1: A",
// "2: B", "3: C" gives "1: B" and "2: C".
TEST_P(ChoicesEditorRemoveTest, RenumbersTheItemsBehindAndRemovesTheSelected) {
    const RemoveCase& c = GetParam();
    SetPoll(c.loaded, std::vector<float>(c.loaded.size() + 1, 0.0f));
    ChoicesEditor form(bot);
    Select(form, c.selected);
    QTest::mouseClick(form.RemoveButton(), Qt::LeftButton);

    EXPECT_EQ(form.Items(), ToQt(c.after));
    // Remove clears the selection and, when a row was selected, shows no message box.
    EXPECT_TRUE(form.ChoiceList()->selectedItems().isEmpty());
    EXPECT_TRUE(ui.boxes.empty());
}

const RemoveCase kRemoveCases[] = {
    {"SecondOfFour", {"1: A", "2: B", "3: C", "4: D"}, 1, {"1: A", "2: C", "3: D"}},
    {"FirstOfThree", kThree, 0, {"1: Blue", "2: Green"}},
    {"LastRenumbersNothing", {"1: A", "2: B", "3: weird"}, 2, {"1: A", "2: B"}},
    {"OnlyItem", {"1: A"}, 0, {}},
    // Without a colon the walk keeps the text from its second character on.
    {"ItemWithoutColon", {"1: A", "2: B", "Cats"}, 0, {"1: B", "2: ats"}},
    // The walk drops the colon and the one character behind it, blank or not.
    {"ColonWithoutBlank", {"1: A", "2:B", "3:Cee"}, 0, {"1: ", "2: ee"}},
    {"OnlyTheFirstColonCounts", {"1: A", "2: B: b", "3: C: c"}, 0, {"1: B: b", "2: C: c"}},
    {"UnnumberedItems", {"Red", "Blue: dark", "Green"}, 0, {"1: dark", "2: reen"}},
    {"ItemAheadKeepsItsText", {"9: A", "1: B", "7: C"}, 1, {"9: A", "2: C"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChoicesEditorRemoveTest, ::testing::ValuesIn(kRemoveCases),
                         CaseName());

TEST_F(ChoicesEditorTest, RemoveWithoutSelectionShowsTheBoxAndChangesNothing) {
    SetPoll(kThree, {0, 0, 0, 0});
    ChoicesEditor form(bot);
    // After a removal nothing is selected any more, so a second Remove is refused as well.
    Select(form, 0);
    // The first Remove drops "1: Red" and renumbers the rest, so the list below is Blue and Green.
    form.Remove();
    form.Remove();

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Please select an item to remove.");
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Critical);
    EXPECT_EQ(ui.boxes[0].title, kErrorTitle);
    EXPECT_EQ(ui.boxes[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(form.Items(), ToQt({"1: Blue", "2: Green"}));
}

// Save: the record, the file's sections and the display rows after OK.
struct SaveCase : NamedCase {
    Strings loaded;
    std::vector<float> tally;
    int rowsBefore;  // rows 1..rowsBefore exist
    std::function<void(ChoicesEditor&)> edit;
    // The record's choices 1..L after OK, without slot 0.
    Strings choices;                // Choices(1..L) afterwards
    std::vector<float> tallyAfter;  // slots 0..m
    // Rows the rebuild finds and discards, in order.
    std::vector<int> discarded;     // rows discarded before the rebuild
};

class ChoicesEditorSaveTest : public ChoicesEditorTest,
                              public ::testing::WithParamInterface<SaveCase> {};

TEST_P(ChoicesEditorSaveTest, StoresRewritesAndRebuilds) {
    const SaveCase& c = GetParam();
    SetPoll(c.loaded, c.tally);
    rows = FakePollRows(c.rowsBefore);
    // Save must keep the vote list as it was; only tally and choices may change.
    const auto votesBefore = Poll().votes.size();
    ChoicesEditor form(bot);
    if (c.edit) {
        c.edit(form);
    }
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);

    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    Strings expectedChoices = {""};
    expectedChoices.insert(expectedChoices.end(), c.choices.begin(), c.choices.end());
    EXPECT_EQ(Poll().choices, expectedChoices);
    EXPECT_EQ(Poll().tally, c.tallyAfter);
    EXPECT_EQ(Poll().votes.size(), votesBefore);

    const std::string bytes = *ReadIfFile(file);
    // The Choices section is rewritten to the saved question and the numbered choices, while the
    // other two sections keep the exact lines SetPoll wrote.
    Strings section = {"Question=" + Poll().question};
    for (size_t i = 0; i < c.choices.size(); ++i) {
        section.push_back("Choice" + std::to_string(i + 1) + "=" + c.choices[i]);
    }
    EXPECT_EQ(SectionLines(bytes, "Choices"), section);
    EXPECT_EQ(SectionLines(bytes, "WelcomeMessage"),
              SectionLines(kWelcomeAndResults, "WelcomeMessage"));
    EXPECT_EQ(SectionLines(bytes, "Results"), SectionLines(kWelcomeAndResults, "Results"));

    Strings log;
    for (int r : c.discarded) {
        log.push_back("discard " + std::to_string(r));
    }
    // With three rows the log is discard 1 to 3 and then discard 4. Row 4 is missing, which ends
    // the loop, and the same holds with no rows at all, where only discard 1 is logged.
    if (c.discarded.size() < 9) {
        // The first missing row ends the discarding.
        log.push_back("discard " + std::to_string(c.discarded.size() + 1));
    }
    // The rebuild always creates and shows rows 1 to 9, whatever the number of choices, even 1 or
    // 12.
    for (int r = 1; r <= 9; ++r) {
        log.push_back("create " + std::to_string(r));
        log.push_back("show " + std::to_string(r));
    }
    EXPECT_EQ(rows.log, log);
    std::set<int> expectedRows;
    // Rows above nine that existed before are neither discarded nor recreated, so with twelve
    // rows, rows 10 to 12 remain.
    for (int r = 1; r <= std::max(9, c.rowsBefore); ++r) {
        expectedRows.insert(r);
    }
    EXPECT_EQ(rows.existing, expectedRows);
    EXPECT_TRUE(rows.hidden.empty());
    EXPECT_EQ(redraws, 1);
}

void AddTexts(ChoicesEditor& form, const Strings& texts) {
    for (const std::string& text : texts) {
        form.NewChoiceBox()->setText(QString::fromStdString(text));
        form.Add();
    }
}

void RemoveRow(ChoicesEditor& form, int row) {
    form.ChoiceList()->item(row)->setSelected(true);
    form.Remove();
}

// The tally grows to choices plus one when choices are added, filling with zeros, but never
// shrinks. Removing choices keeps all four slots, and twelve choices give thirteen slots.
const SaveCase kSaveCases[] = {
    {"Unchanged", kThree, {0, 2, 1, 1}, 3, nullptr, kThree, {0, 2, 1, 1}, {1, 2, 3}},
    {"FourthChoiceGrowsTally",
     kThree,
     {0, 2, 1, 1},
     3,
     [](ChoicesEditor& f) { AddTexts(f, {"Yellow"}); },
     {"1: Red", "2: Blue", "3: Green", "4: Yellow"},
     {0, 2, 1, 1, 0},
     {1, 2, 3}},
    {"FewerChoicesKeepTally",
     kThree,
     {0, 2, 1, 1},
     3,
     [](ChoicesEditor& f) { RemoveRow(f, 0); },
     {"1: Blue", "2: Green"},
     {0, 2, 1, 1},
     {1, 2, 3}},
    {"EmptyList",
     kThree,
     {0, 2, 1, 1},
     3,
     [](ChoicesEditor& f) {
         // Each Remove clears the selection, so row 0 is selected again on every turn until the
         // list is empty.
         for (int i = 0; i < 3; ++i) {
             RemoveRow(f, 0);
         }
     },
     {},
     {0, 2, 1, 1},
     {1, 2, 3}},
    {"PastNineChoices",
     kThree,
     {0, 0, 0, 0},
     3,
     [](ChoicesEditor& f) {
         AddTexts(f, {"d", "e", "f", "g", "h", "i", "j", "k", "l"});
     },
     {"1: Red", "2: Blue", "3: Green", "4: d", "5: e", "6: f", "7: g", "8: h", "9: i", "10: j",
      "11: k", "12: l"},
     std::vector<float>(13, 0.0f),
     {1, 2, 3}},
    {"NoRowsYet",
     {},
     {0},
     0,
     [](ChoicesEditor& f) { AddTexts(f, {"Yes"}); },
     {"1: Yes"},
     {0, 0},
     {}},
    {"TwelveRowsFromStart",
     {"1: a", "2: b", "3: c", "4: d", "5: e", "6: f", "7: g", "8: h", "9: i", "10: j", "11: k",
      "12: l"},
     std::vector<float>(13, 1.0f),
     12,
     nullptr,
     {"1: a", "2: b", "3: c", "4: d", "5: e", "6: f", "7: g", "8: h", "9: i", "10: j", "11: k",
      "12: l"},
     std::vector<float>(13, 1.0f),
     {1, 2, 3, 4, 5, 6, 7, 8, 9}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChoicesEditorSaveTest, ::testing::ValuesIn(kSaveCases), CaseName());

TEST_F(ChoicesEditorTest, SaveStoresTheEditedQuestion) {
    SetPoll(kThree, {0, 0, 0, 0});
    ChoicesEditor form(bot);
    // selectAll makes the typed text replace the old question, and typing marks the box as
    // modified.
    form.QuestionBox()->selectAll();
    QTest::keyClicks(form.QuestionBox(), QStringLiteral("Which shape?"));
    form.Save();
    EXPECT_EQ(Poll().question, "Which shape?");
    EXPECT_EQ(SectionLines(*ReadIfFile(file), "Choices").front(), "Question=Which shape?");
}

TEST_F(ChoicesEditorTest, SaveWritesBackUneditedTextsByteForByte) {
    // A hand-edited file in an 8-bit code page: the bytes are no valid UTF-8.
    const std::string question = "Caf\xE9?";
    const std::string choice = "1: na\xEFve";
    Poll().question = question;
    Poll().choices = {"", choice};
    Poll().tally = {0, 0};
    ChoicesEditor form(bot);
    form.Save();
    EXPECT_EQ(Poll().question, question);
    EXPECT_EQ(Poll().choices[1], choice);
    EXPECT_EQ(SectionLines(*ReadIfFile(file), "Choices"),
              (Strings{"Question=" + question, "Choice1=" + choice}));
}

TEST_F(ChoicesEditorTest, SavingTwiceRebuildsTheRowsEachTime) {
    SetPoll(kThree, {0, 1, 0, 0});
    for (int round = 0; round < 2; ++round) {
        // The log is cleared each round, so the index check below sees only that round's rebuild.
        rows.log.clear();
        ChoicesEditor form(bot);
        form.Save();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        ASSERT_GE(rows.log.size(), 9u);
        // The first round finds three rows, the second the nine it left.
        EXPECT_EQ(rows.log[round == 0 ? 3 : 8], round == 0 ? "discard 4" : "discard 9");
        EXPECT_EQ(rows.log.back(), "show 9");
    }
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(Poll().choices, (Strings{"", "1: Red", "2: Blue", "3: Green"}));
}

// Removing a choice does not shift the tally.
TEST_F(ChoicesEditorTest, RemovedChoiceKeepsItsVotesUnderItsNumber) {
    // Three choices with 2, 1 and 1 votes; the second one goes.
    SetPoll(kThree, {0, 2, 1, 1});
    ChoicesEditor form(bot);
    RemoveRow(form, 1);
    form.Save();

    EXPECT_EQ(Poll().choices, (Strings{"", "1: Red", "2: Green"}));
    // The former choice 3 now shows the count recorded for number 2; number 3's stays counted.
    EXPECT_EQ(Poll().tally, (std::vector<float>{0, 2, 1, 1}));
    EXPECT_EQ(VoteTotal(Poll()), 4.0f);
    EXPECT_EQ(VotePercent(Poll(), 1), 50);
    EXPECT_EQ(VotePercent(Poll(), 2), 25);
    EXPECT_LT(VotePercent(Poll(), 1) + VotePercent(Poll(), 2), 100);
}

TEST_F(ChoicesEditorTest, VoteRecordedWhileOpenSurvivesTheSave) {
    SetPoll(kThree, {0, 0, 0, 0});
    ChoicesEditor form(bot);
    form.NewChoiceBox()->setText(QStringLiteral("Yellow"));
    form.Add();
    // The pump runs between two of the editor's handlers.
    RecordVote(BotParts::Ini(bot), Poll(), 900, 2);
    form.Save();

    // Slot 2 holds the new vote and the tally grows to five slots for four choices.
    EXPECT_EQ(Poll().tally, (std::vector<float>{0, 0, 1, 0, 0}));
    ASSERT_EQ(Poll().VoteCount(), 1);
    // votes is read at index 1 although VoteCount is 1, so the list counts from 1.
    EXPECT_EQ(Poll().votes[1].citizen, 900);
    EXPECT_EQ(Poll().votes[1].choice, 2);
    const std::string bytes = *ReadIfFile(file);
    // The new vote is appended after the file's existing results lines: the question plus four
    // choices make the five Choices lines.
    EXPECT_EQ(SectionLines(bytes, "Results"), (Strings{"812=2", "337=1", "900=2"}));
    EXPECT_EQ(SectionLines(bytes, "Choices").size(), 5u);
}

// A Save whose file write fails changes nothing anywhere and keeps the editor open.
struct FailCase : NamedCase {
    // Read by PathOf; an empty value names the test folder itself, so the write meets a folder
    // where a file should be.
    const char* target;  // the voting file's path inside the test folder; empty: the folder
    // Holds the file limit at 16 bytes while OK runs, so the rewrite cannot finish.
    bool limitFileSize;  // files cannot grow while OK runs
};

class ChoicesEditorSaveFailTest : public ChoicesEditorTest,
                                  public ::testing::WithParamInterface<FailCase> {
  protected:
    void SetUp() override {
        ChoicesEditorTest::SetUp();
        // Each fail case starts from three choices with 2, 1 and 1 votes.
        SetPoll(kThree, {0, 2, 1, 1});
    }
};

TEST_P(ChoicesEditorSaveFailTest, ChangesNothingAndKeepsTheEditorOpen) {
    const FailCase& c = GetParam();
    const std::string target = PathOf(c.target);
    std::optional<FileSizeLimit> limit;
    if (c.limitFileSize) {
        limit.emplace(16);
    }
    Poll().resultsFile = target;
    const std::optional<std::string> before = ReadIfFile(target);
    const PollState pollBefore = Poll();

    ChoicesEditor form(bot);
    form.show();
    form.QuestionBox()->setText(QStringLiteral("Changed?"));
    form.QuestionBox()->setModified(true);
    RemoveRow(form, 0);
    form.NewChoiceBox()->setText(QStringLiteral("Yellow"));
    form.Add();
    form.NewChoiceBox()->setText(QStringLiteral("Black"));
    form.Add();
    const QStringList items = form.Items();

    // What the file layer itself reports for the same write is what the box must say.
    std::string expected;
    // Makes the same Choices write through the file layer and keeps the RuntimeError's
    // description, so the box text is compared with the real message for this failure. choices(1)
    // supplies the empty slot 0.
    try {
        std::vector<std::string> choices(1);
        for (const QString& item : items) {
            choices.push_back(item.toStdString());
        }
        IniFiles().ReplaceSection(
            "Choices", ChoicesSection(form.QuestionBox()->text().toStdString(), choices), target);
    } catch (const RuntimeError& error) {
        expected = error.Description();
    }
    // If this write succeeded there would be no failure to test, so the test stops here.
    ASSERT_FALSE(expected.empty()) << "the write did not fail";
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    // The limit is lifted straight after OK, so the reads below and the later retry are not held
    // to it.
    limit.reset();

    ExpectOneDescriptionBox(ui, expected);
    EXPECT_TRUE(form.isVisible());
    // result 0 means the dialog was neither accepted nor rejected: it stays open with the edits
    // intact.
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(form.Items(), items);
    EXPECT_EQ(form.QuestionBox()->text(), QStringLiteral("Changed?"));

    EXPECT_EQ(ReadIfFile(target), before);
    EXPECT_EQ(Poll().question, pollBefore.question);
    EXPECT_EQ(Poll().choices, pollBefore.choices);
    EXPECT_EQ(Poll().tally, pollBefore.tally);
    EXPECT_TRUE(rows.log.empty());
    EXPECT_EQ(redraws, 0);

    // Once the file can be written again, OK stores the same edits.
    Poll().resultsFile = file;
    form.Save();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Poll().choices, (Strings{"", "1: Blue", "2: Green", "3: Yellow", "4: Black"}));
    EXPECT_EQ(Poll().question, "Changed?");
    EXPECT_EQ(Poll().tally, (std::vector<float>{0, 2, 1, 1, 0}));
}

const FailCase kFailCases[] = {
    {"MissingFolder", "no such folder/results.txt", false},
    {"FolderInPlaceOfFile", "", false},
    {"FileCannotGrow", "results.txt", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChoicesEditorSaveFailTest, ::testing::ValuesIn(kFailCases),
                         CaseName());

// The poll's settings: shown at opening, and written with OK into the [Poll] section, which a
// file that never had one and gets no setting does not receive.
struct SettingsCase : NamedCase {
    // Written into the file before [WelcomeMessage]; an empty list adds no section.
    Strings pollBefore;  // the [Poll] section's lines; empty: no section
    std::string closesShown;
    bool hideShown;
    bool allowShown;
    std::function<void(ChoicesEditor&)> edit;
    // An empty list is a section that stays with no lines, while nullopt is no section at all.
    std::optional<Strings> pollAfter;  // nothing: no section in the file
    PollSettings settingsAfter;
};

class ChoicesEditorSettingsTest : public ChoicesEditorTest,
                                  public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ChoicesEditorSettingsTest, ShownAndSavedIntoThePollSection) {
    const SettingsCase& c = GetParam();
    SetPoll(kThree, {0, 1, 2, 0});
    if (!c.pollBefore.empty()) {
        std::string text = ReadRaw(file);
        std::string section = "[Poll]\r\n";
        for (const std::string& line : c.pollBefore) {
            section += line + "\r\n";
        }
        // The [Poll] section goes in before [WelcomeMessage], and the record is reloaded from the
        // file so the editor opens with those settings.
        text.insert(text.find("[WelcomeMessage]"), section);
        WriteRaw(file, text);
        LoadPollSettings(BotParts::Ini(bot), Poll(), file);
    }
    {
        ChoicesEditor form(bot);
        EXPECT_EQ(form.ClosesBox()->text().toStdString(), c.closesShown);
        EXPECT_EQ(form.HideResultsCheck()->isChecked(), c.hideShown);
        EXPECT_EQ(form.AllowChangeCheck()->isChecked(), c.allowShown);
        if (c.edit) {
            c.edit(form);
        }
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(Poll().settings, c.settingsAfter);
    const std::string bytes = *ReadIfFile(file);
    const bool hasSection = bytes.find("[Poll]\r\n") != std::string::npos;
    EXPECT_EQ(hasSection, c.pollAfter.has_value());
    if (c.pollAfter) {
        EXPECT_EQ(SectionLines(bytes, "Poll"), *c.pollAfter);
    }
    EXPECT_EQ(SectionLines(bytes, "Choices").size(), 4u);
    EXPECT_EQ(SectionLines(bytes, "Results"), SectionLines(kWelcomeAndResults, "Results"));

    // What the file now holds is what the next load and the next editor show.
    PollState reloaded;
    // A fresh IniFiles and record read only the bytes on disk, so this checks the file rather than
    // the state kept in memory.
    IniFiles fresh;
    LoadPollSettings(fresh, reloaded, file);
    EXPECT_EQ(reloaded.settings, c.settingsAfter);
    ChoicesEditor again(bot);
    EXPECT_EQ(again.ClosesBox()->text().toStdString(),
              c.settingsAfter.closes ? ClosingTimeText(*c.settingsAfter.closes) : "");
    EXPECT_EQ(again.HideResultsCheck()->isChecked(), c.settingsAfter.hideResults);
    EXPECT_EQ(again.AllowChangeCheck()->isChecked(), c.settingsAfter.allowChange);
}

// selectAll lets the typed text replace what is there. Typing an empty string types nothing, so
// the box is cleared outright in that case.
void TypeClosingTime(ChoicesEditor& form, const char* text) {
    form.ClosesBox()->selectAll();
    QTest::keyClicks(form.ClosesBox(), QString::fromLatin1(text));
    if (*text == '\0') {
        form.ClosesBox()->clear();
    }
}

PollSettings Settings(std::optional<int64_t> closes, bool closed, bool hide, bool allow) {
    PollSettings settings;
    settings.closes = closes;
    settings.closed = closed;
    settings.hideResults = hide;
    settings.allowChange = allow;
    return settings;
}

// Parsed once when the program starts; the dereference relies on this text being accepted.
const int64_t kChristmasEve = *ParseClosingTime("2026-12-24T18:00:00Z");

// Blanks around the closing time, missing seconds and an offset are all accepted: 19:00 at +01:00
// is stored and written as 2026-12-24T18:00:00Z. The editor has no control for Closed, so a loaded
// Closed=1 survives the Save, written after Closes.
const SettingsCase kSettingsCases[] = {
    {"NothingSetWritesNoSection", {}, "", false, false, nullptr, std::nullopt, PollSettings{}},
    {"EverySettingFromNone",
     {},
     "",
     false,
     false,
     [](ChoicesEditor& f) {
         TypeClosingTime(f, " 2026-12-24T19:00+01:00 ");
         f.HideResultsCheck()->click();
         f.AllowChangeCheck()->click();
     },
     Strings{"Closes=2026-12-24T18:00:00Z", "HideResults=1", "AllowChange=1"},
     Settings(kChristmasEve, false, true, true)},
    {"EverySettingCleared",
     {"Closes=2026-12-24T18:00:00Z", "HideResults=1", "AllowChange=1"},
     "2026-12-24T18:00:00Z",
     true,
     true,
     [](ChoicesEditor& f) {
         TypeClosingTime(f, "");
         f.HideResultsCheck()->click();
         f.AllowChangeCheck()->click();
     },
     Strings{},
     PollSettings{}},
    {"ClosedAndClosingTimeStayWhenUntouched",
     {"Closes=2026-12-24T18:00:00Z", "Closed=1"},
     "2026-12-24T18:00:00Z",
     false,
     false,
     [](ChoicesEditor& f) { f.AllowChangeCheck()->click(); },
     Strings{"Closes=2026-12-24T18:00:00Z", "Closed=1", "AllowChange=1"},
     Settings(kChristmasEve, true, false, true)},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChoicesEditorSettingsTest, ::testing::ValuesIn(kSettingsCases),
                         CaseName());

// A closing time the poll cannot use refuses OK before anything is written.
class ChoicesEditorBadClosingTimeTest : public ChoicesEditorTest,
                                        public ::testing::WithParamInterface<const char*> {};

TEST_P(ChoicesEditorBadClosingTimeTest, IsRefusedWithNothingWritten) {
    SetPoll(kThree, {0, 1, 2, 0});
    const std::string before = *ReadIfFile(file);
    ChoicesEditor form(bot);
    form.show();
    form.NewChoiceBox()->setText(QStringLiteral("Yellow"));
    form.Add();
    form.HideResultsCheck()->click();
    TypeClosingTime(form, GetParam());
    // Even with an added choice and a changed switch, a closing time that does not parse stops OK
    // before any write. The record keeps its three choices and default settings, the file is
    // untouched, and the form stays open with the typed text.
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Critical);
    EXPECT_EQ(ui.boxes[0].title, kErrorTitle);
    EXPECT_NE(ui.boxes[0].text.find("such as 2026-12-24T18:00:00Z"), std::string::npos)
        << ui.boxes[0].text;
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(form.ClosesBox()->text().toStdString(), GetParam());
    EXPECT_EQ(*ReadIfFile(file), before);
    EXPECT_EQ(Poll().settings, PollSettings{});
    EXPECT_EQ(Poll().ChoiceCount(), 3);
    EXPECT_TRUE(rows.log.empty());
    EXPECT_EQ(redraws, 0);
}

// Refused forms: plain words, a blank instead of T, a time with no zone, month 13, and a day-first
// date.
INSTANTIATE_TEST_SUITE_P(Texts, ChoicesEditorBadClosingTimeTest,
                         ::testing::Values("tomorrow", "2026-12-24 18:00", "2026-12-24T18:00",
                                           "2026-13-01T00:00Z", "24/12/2026 18:00Z"));

// Settings and choices are one write: a file that could take the settings alone but not the
// longer choices with them takes neither, so it never holds half a Save.
TEST_F(ChoicesEditorTest, SettingsAndChoicesAreSavedTogetherOrNotAtAll) {
    SetPoll(kThree, {0, 1, 2, 0});
    const std::string before = *ReadIfFile(file);
    ChoicesEditor form(bot);
    form.show();
    form.HideResultsCheck()->click();
    const std::string withSettings = "[Poll]\r\nHideResults=1\r\n";
    form.NewChoiceBox()->setText(QStringLiteral("A choice longer than the settings are"));
    form.Add();
    {
        // The limit leaves room for the file plus the settings section alone. The added choice
        // makes the single combined write too long, so it fails with "Disk full" and neither part
        // reaches the file.
        FileSizeLimit limit(before.size() + withSettings.size());
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    }

    ExpectOneDescriptionBox(ui, "Disk full");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Poll().settings, PollSettings{});
    EXPECT_EQ(Poll().ChoiceCount(), 3);
    EXPECT_EQ(*ReadIfFile(file), before);
    EXPECT_TRUE(rows.log.empty());
}

}  // namespace
}  // namespace tally::testing
