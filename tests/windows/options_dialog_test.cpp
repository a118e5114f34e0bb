// The options dialog driven through its real widgets: loading both settings, the enable rule,
// OK with its one write, line breaks in the template, and a write that fails.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <functional>
#include <string>
#include <vector>

#include "bot/avatar_events.h"
#include "common/failure.h"
#include "poll/poll_state.h"
#include "settings/ini.h"
#include "tests/case_name.h"
#include "tests/windows/dialog_fixture.h"
#include "windows/options_dialog.h"
#include "world/roster.h"
#include "world/sdk_double.h"

namespace tally::testing {
namespace {

using Strings = std::vector<std::string>;

// The Choices and Results sections that every case starts from. The save tests compare the file's
// Choices and Results sections against these to show that OK rewrites only WelcomeMessage.
const std::string kChoicesAndResults =
    CrLfLines({"[Choices]", "Question=Which colour?", "Choice1=1: Red", "[Results]", "812=1"});

// Adds helpers on top of DialogFixture to arrange one set of welcome settings and to read back
// what the template box shows.
class OptionsDialogTest : public DialogFixture {
  protected:
    // An avatar comes into view; the pump raises its event at once, and the bot greets it.
    void Arrive(const std::string& name, int32_t session) {
        // The last value is 1000 plus the session, so Ann at session 5 gets 1005, and distinct
        // sessions give distinct values.
        sdk.QueueAvatar(SdkEventKind::AvatarAdded, name, session, 1000 + session);
        sdk.SdkWait(0);
    }

    // The record and the file with these welcome settings; "[NOT FOUND]" leaves the key out.
    void SetWelcome(const std::string& text, int16_t enabled) {
        // The record and the file get the same values, so the dialog sees one set of settings
        // whichever source it reads.
        Poll().question = "Which colour?";
        Poll().welcomeText = text;
        Poll().welcomeEnabled = enabled;
        // Enabled is always written as its decimal, including values outside 0 and 1 such as 2 or
        // -1.
        std::string welcome = CrLfLines({"[WelcomeMessage]", "Enabled=" + std::to_string(enabled)});
        // The match is exact, so "[not found]" in lower case is written as a real message and
        // shown as typed.
        if (text != kIniNotFound) {
            welcome += CrLfLines({"Message=" + text});
        }
        // Replaces the whole file, putting the fixed Choices and Results first and the welcome
        // section last.
        WriteRaw(file, kChoicesAndResults + welcome);
    }

    // toPlainText gives each line break as a single "\n", which is why a stored "\r\n" shows as
    // one break.
    static std::string Shown(const OptionsDialog& form) {
        return form.TemplateBox()->toPlainText().toStdString();
    }
};

// The text and the enabled value go into SetWelcome; the last three fields are what the dialog
// must show on opening.
struct LoadCase : NamedCase {
    std::string text;
    int16_t enabled;
    std::string shown;
    Qt::CheckState state;
    bool templateEnabled;
};

class OptionsDialogLoadTest : public OptionsDialogTest,
                              public ::testing::WithParamInterface<LoadCase> {};

TEST_P(OptionsDialogLoadTest, ShowsTheSettings) {
    const LoadCase& c = GetParam();
    SetWelcome(c.text, c.enabled);
    OptionsDialog form(bot);
    EXPECT_EQ(Shown(form), c.shown);
    EXPECT_EQ(form.WelcomeCheck()->checkState(), c.state);
    EXPECT_EQ(form.TemplateBox()->isEnabled(), c.templateEnabled);
}

// Only Enabled=1 gives a ticked box with an enabled template. Both 2 and -1 give PartiallyChecked.
// Only the exact "[NOT FOUND]" shows as empty.
const LoadCase kLoadCases[] = {
    {"NotFoundShowsEmpty", "[NOT FOUND]", 0, "", Qt::Unchecked, false},
    {"NotFoundComparedWithCase", "[not found]", 0, "[not found]", Qt::Unchecked, false},
    {"OffKeepsTemplateFilledIn", "Hi %p", 0, "Hi %p", Qt::Unchecked, false},
    {"On", "Hi %p", 1, "Hi %p", Qt::Checked, true},
    // A hand-edited value: greyed, and the template stays as it was built (disabled).
    {"HandEditedTwoIsGreyed", "Hi %p", 2, "Hi %p", Qt::PartiallyChecked, false},
    {"OtherValueIsGreyed", "Hi %p", -1, "Hi %p", Qt::PartiallyChecked, false},
    {"TemplateOverSeveralLines", "Hi %p\nVote now", 1, "Hi %p\nVote now", Qt::Checked, true},
    {"CrLfIsOneLineBreak", "Hi %p\r\nVote now", 1, "Hi %p\nVote now", Qt::Checked, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, OptionsDialogLoadTest, ::testing::ValuesIn(kLoadCases), CaseName());

// From unticked, one click ticks the box and enables the template, and a second click reverses
// both without emptying the text.
TEST_F(OptionsDialogTest, TickingEnablesAndUntickingDisablesWithoutClearing) {
    SetWelcome("Hi %p", 0);
    OptionsDialog form(bot);
    form.show();
    QTest::mouseClick(form.WelcomeCheck(), Qt::LeftButton);
    EXPECT_EQ(form.WelcomeCheck()->checkState(), Qt::Checked);
    EXPECT_TRUE(form.TemplateBox()->isEnabled());
    QTest::mouseClick(form.WelcomeCheck(), Qt::LeftButton);
    EXPECT_EQ(form.WelcomeCheck()->checkState(), Qt::Unchecked);
    EXPECT_FALSE(form.TemplateBox()->isEnabled());
    EXPECT_EQ(Shown(form), "Hi %p");
}

// Four clicks from the greyed state go Checked, Unchecked, Checked, Unchecked. PartiallyChecked
// never comes back, and the final state gives a CheckValue of 0.
TEST_F(OptionsDialogTest, GreyedStateIsLeftByAClickForGood) {
    SetWelcome("Hi %p", 2);
    OptionsDialog form(bot);
    form.show();
    QTest::mouseClick(form.WelcomeCheck(), Qt::LeftButton);
    EXPECT_EQ(form.WelcomeCheck()->checkState(), Qt::Checked);
    EXPECT_TRUE(form.TemplateBox()->isEnabled());
    QTest::mouseClick(form.WelcomeCheck(), Qt::LeftButton);
    QTest::mouseClick(form.WelcomeCheck(), Qt::LeftButton);
    EXPECT_EQ(form.WelcomeCheck()->checkState(), Qt::Checked);
    QTest::mouseClick(form.WelcomeCheck(), Qt::LeftButton);
    EXPECT_EQ(form.CheckValue(), 0);
}

// A null edit means OK is pressed on the untouched dialog. The record's value is compared as a
// string, like the Enabled value in the file.
struct SaveCase : NamedCase {
    std::string text;
    int16_t enabled;
    std::function<void(OptionsDialog&)> edit;
    std::string enabledValue;  // as written
    std::string message;       // the template afterwards, in the record and the file
};

class OptionsDialogSaveTest : public OptionsDialogTest,
                              public ::testing::WithParamInterface<SaveCase> {};

TEST_P(OptionsDialogSaveTest, StoresBothSettingsInRecordAndFile) {
    const SaveCase& c = GetParam();
    SetWelcome(c.text, c.enabled);
    OptionsDialog form(bot);
    form.show();
    // Cases with no edit skip straight to OK.
    if (c.edit) {
        c.edit(form);
    }
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);

    // An empty list of boxes means that OK raised no message box.
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(std::to_string(Poll().welcomeEnabled), c.enabledValue);
    EXPECT_EQ(Poll().welcomeText, c.message);
    const std::string bytes = *ReadIfFile(file);
    // The section must hold exactly these two lines in this order. A blank template is written as
    // "Message=" with nothing after it.
    EXPECT_EQ(SectionLines(bytes, "WelcomeMessage"),
              (Strings{"Enabled=" + c.enabledValue, "Message=" + c.message}));
    EXPECT_EQ(SectionLines(bytes, "Choices"), SectionLines(kChoicesAndResults, "Choices"));
    EXPECT_EQ(SectionLines(bytes, "Results"), SectionLines(kChoicesAndResults, "Results"));
}

void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

// A greyed value of 2 is written back unchanged when the box is not touched. "[NOT FOUND]" is
// stored as an empty message.
const SaveCase kSaveCases[] = {
    {"NoChangeRewritesBoth", "Hi %p", 1, nullptr, "1", "Hi %p"},
    {"NotFoundWritesEmptyMessage", "[NOT FOUND]", 0, nullptr, "0", ""},
    {"UntickedStillStoresTemplate", "Hi %p", 0,
     [](OptionsDialog& f) {
         // Ticking first enables the template box so that the typed keys are taken; unticking
         // afterwards still leaves the text to be stored.
         Click(f.WelcomeCheck());
         // Moving to the end makes the typed text follow "Hi %p", giving "Hi %p, the question is
         // %q". Without the move it would go in at the start.
         f.TemplateBox()->moveCursor(QTextCursor::End);
         QTest::keyClicks(f.TemplateBox(), QStringLiteral(", the question is %q"));
         Click(f.WelcomeCheck());
     },
     "0", "Hi %p, the question is %q"},
    {"TickingSwitchesOn", "Hi %p", 0, [](OptionsDialog& f) { Click(f.WelcomeCheck()); }, "1",
     "Hi %p"},
    {"UntickingSwitchesOff", "Hi %p", 1, [](OptionsDialog& f) { Click(f.WelcomeCheck()); }, "0",
     "Hi %p"},
    {"GreyedUntouchedKeepsItsValue", "Hi %p", 2, nullptr, "2", "Hi %p"},
    {"ClearedTemplate", "Hi %p", 1,
     [](OptionsDialog& f) {
         // Selecting everything before Delete empties the template, so OK stores an empty message.
         f.TemplateBox()->selectAll();
         QTest::keyClick(f.TemplateBox(), Qt::Key_Delete);
     },
     "1", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, OptionsDialogSaveTest, ::testing::ValuesIn(kSaveCases), CaseName());

// Ctrl+Return inserts a line break in the template, while a plain Return accepts the dialog.
TEST_F(OptionsDialogTest, CtrlEnterBreaksTheLineAndEnterIsOk) {
    SetWelcome("[NOT FOUND]", 0);
    OptionsDialog form(bot);
    form.show();
    // The template is disabled while unticked, so the box is ticked before any typing.
    Click(form.WelcomeCheck());
    QTest::keyClicks(form.TemplateBox(), QStringLiteral("Hello %p!"));
    QTest::keyClick(form.TemplateBox(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(form.TemplateBox(), QStringLiteral("Today: %q"));
    // A result of 0 shows the dialog is still open after Ctrl+Return.
    EXPECT_EQ(form.result(), 0);
    QTest::keyClick(form.TemplateBox(), Qt::Key_Return);

    const std::string typed = "Hello %p!\nToday: %q";
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Poll().welcomeText, typed);
    EXPECT_EQ(Poll().welcomeEnabled, 1);
    // The file gives it back unchanged, through the INI reader and through a fresh load.
    EXPECT_EQ(IniFiles().Read("WelcomeMessage", "Message", file), typed);
    IniFiles ini;
    PollState loaded;
    LoadPoll(ini, loaded, file);
    EXPECT_EQ(loaded.welcomeText, typed);

    // The next arrival is greeted with the template as it stands, line break included.
    Arrive("Ann", 5);
    // %p becomes the arriving name and %q the poll question, and the line break is kept in the
    // whisper.
    EXPECT_EQ(sdk.Whispers(), (Strings{"Hello Ann!\nToday: Which colour?"}));

    // Opened again, it shows two lines, and OK keeps the text as it is.
    OptionsDialog again(bot);
    // Two blocks mean the reopened template shows the stored break as two lines.
    EXPECT_EQ(again.TemplateBox()->document()->blockCount(), 2);
    // Save is called directly, without the OK button, and must rewrite the same text.
    again.Save();
    EXPECT_EQ(IniFiles().Read("WelcomeMessage", "Message", file), typed);
}

// The bot greets with the settings stored at the time of each arrival, so edits count only once OK
// has stored them.
TEST_F(OptionsDialogTest, WelcomeWhisperTakesNewSettingsFromTheNextArrivalOn) {
    SetWelcome("Hi %p", 0);
    {
        OptionsDialog form(bot);
        form.show();
        Arrive("Ann", 5);  // while the dialog is open: the stored settings (off)
        Click(form.WelcomeCheck());
        form.TemplateBox()->selectAll();
        QTest::keyClicks(form.TemplateBox(), QStringLiteral("Welcome %p, the question is %q"));
        Arrive("Bob", 6);  // edits not yet stored
        // Neither Ann nor Bob was greeted, because welcome was still off in the stored settings.
        EXPECT_TRUE(sdk.Whispers().empty());
        Click(form.OkButton());
    }
    Arrive("Cy", 7);
    ASSERT_EQ(sdk.Whispers(), (Strings{"Welcome Cy, the question is Which colour?"}));
    // The last SDK call's first argument is "7", Cy's session, so the whisper went to the avatar
    // that arrived.
    EXPECT_EQ(sdk.Calls().back().args.front(), "7");

    // Switched off again: an arrival while the dialog is open is still greeted, the next not.
    sdk.ClearCalls();
    {
        OptionsDialog form(bot);
        form.show();
        // Unticking is not stored until OK, so Dee, arriving before OK, is still greeted and Eve,
        // arriving after, is not.
        Click(form.WelcomeCheck());
        Arrive("Dee", 8);
        Click(form.OkButton());
    }
    Arrive("Eve", 9);
    EXPECT_EQ(sdk.Whispers(), (Strings{"Welcome Dee, the question is Which colour?"}));
}

TEST_F(OptionsDialogTest, TooltipTellsHowToBreakALine) {
    SetWelcome("Hi %p", 1);
    OptionsDialog form(bot);
    EXPECT_TRUE(form.HintLabel()->toolTip().contains(QStringLiteral("Ctrl+Enter")));
    EXPECT_EQ(form.HintLabel()->text(),
              QStringLiteral("Use %p for the person's name and %q for the poll question."));
}

// Escape leaves the dialog without storing, from the template as from the check box.
TEST_F(OptionsDialogTest, EscapeLeavesWithoutStoring) {
    SetWelcome("Hi %p", 1);
    const std::string before = *ReadIfFile(file);
    // Each pass types into the template and then presses Escape, first in the template and then in
    // the check box.
    for (bool fromTemplate : {true, false}) {
        OptionsDialog form(bot);
        form.show();
        QTest::keyClicks(form.TemplateBox(), QStringLiteral("xyz"));
        // The two pointers have different types, so both are cast to QWidget* for the conditional.
        QTest::keyClick(fromTemplate ? static_cast<QWidget*>(form.TemplateBox())
                                     : static_cast<QWidget*>(form.WelcomeCheck()),
                        Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible()) << fromTemplate;
        EXPECT_EQ(form.result(), QDialog::Rejected) << fromTemplate;
        // The typed "xyz" reached neither the record nor the file.
        EXPECT_EQ(Poll().welcomeText, "Hi %p");
        EXPECT_EQ(*ReadIfFile(file), before);
    }
}

TEST_F(OptionsDialogTest, EnterAwayFromTheTemplateIsOk) {
    SetWelcome("Hi %p", 1);
    OptionsDialog form(bot);
    form.show();
    QTest::keyClicks(form.TemplateBox(), QStringLiteral("xyz"));
    // Return pressed in the check box accepts the dialog. The text is "xyzHi %p" because typing
    // started with the cursor at the front.
    QTest::keyClick(form.WelcomeCheck(), Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Poll().welcomeText, "xyzHi %p");
}

// A write that fails changes neither file nor record and keeps the dialog open with its edits.
struct FailCase : NamedCase {
    const char* target;  // the voting file's path inside the test folder
    bool limitFileSize;  // files cannot grow while OK runs
};

class OptionsDialogSaveFailTest : public OptionsDialogTest,
                                  public ::testing::WithParamInterface<FailCase> {};

TEST_P(OptionsDialogSaveFailTest, ChangesNothingAndKeepsTheEdits) {
    const FailCase& c = GetParam();
    SetWelcome("Hi %p", 0);
    // Only the results path is redirected, so the file written by SetWelcome stays intact for the
    // retry.
    Poll().resultsFile = PathOf(c.target);
    // This is nullopt when the folder is missing, and the later comparison then requires that the
    // file still does not exist.
    const std::optional<std::string> before = ReadIfFile(Poll().resultsFile);
    // Holding the limit in an optional lets it be lifted right after OK, before the checks and the
    // retry.
    std::optional<FileSizeLimit> limit;
    if (c.limitFileSize) {
        limit.emplace(16);
    }
    OptionsDialog form(bot);
    form.show();
    Click(form.WelcomeCheck());
    form.TemplateBox()->selectAll();
    QTest::keyClicks(form.TemplateBox(), QStringLiteral("Welcome, %p"));

    // What the file layer itself reports for the same write is what the box must say.
    std::string expected;
    // The same section write is made through the file layer to capture its description. That write
    // must fail as well, or expected stays empty.
    try {
        IniFiles().ReplaceSection("WelcomeMessage", {{"Enabled", "1"}, {"Message", "Welcome, %p"}},
                                  Poll().resultsFile);
    } catch (const RuntimeError& error) {
        expected = error.Description();
    }
    // Stops the case if the write succeeded, since nothing after it would be meaningful.
    ASSERT_FALSE(expected.empty()) << "the write did not fail";
    Click(form.OkButton());
    limit.reset();

    // Exactly one box must appear, carrying the file layer's own description.
    ExpectOneDescriptionBox(ui, expected);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(Shown(form), "Welcome, %p");
    EXPECT_EQ(form.WelcomeCheck()->checkState(), Qt::Checked);
    EXPECT_EQ(ReadIfFile(Poll().resultsFile), before);
    EXPECT_EQ(Poll().welcomeText, "Hi %p");
    EXPECT_EQ(Poll().welcomeEnabled, 0);

    // Once the file can be written, OK stores the same edits.
    Poll().resultsFile = file;
    Click(form.OkButton());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Poll().welcomeText, "Welcome, %p");
    EXPECT_EQ(Poll().welcomeEnabled, 1);
}

// One case fails because the folder is missing; the other fails because the file cannot grow under
// the size limit.
const FailCase kFailCases[] = {
    {"MissingFolder", "no such folder/results.txt", false},
    {"FileCannotGrow", "results.txt", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, OptionsDialogSaveFailTest, ::testing::ValuesIn(kFailCases),
                         CaseName());

}  // namespace
}  // namespace tally::testing
