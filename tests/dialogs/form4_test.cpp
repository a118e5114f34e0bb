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

#include "common/failure.h"
#include "poll/poll_state.h"
#include "settings/ini.h"
#include "tests/case_name.h"
#include "tests/dialogs/dialog_fixture.h"
#include "windows/form4.h"
#include "bot/avatar_events.h"
#include "world/roster.h"
#include "world/sdk_double.h"

namespace tally::testing {
namespace {

using Strings = std::vector<std::string>;

const std::string kChoicesAndResults =
    CrLfLines({"[Choices]", "Question=Which colour?", "Choice1=1: Red", "[Results]", "812=1"});

// Arrivals as the pump delivers them: each one through the avatar-added handler.
class Arrivals : public SdkEvents {
  public:
    // An avatar comes into view; the pump raises its event at once.
    void Arrive(const std::string& name, int32_t session) {
        aw.QueueAvatar(SdkEventKind::AvatarAdded, name, session, 1000 + session);
        aw.SdkWait(0);
    }
    void AvatarAdded() override { tally::AvatarAdded(aw, Poll(), roster); }
    void AvatarChanged() override {}
    void AvatarDeleted() override {}
    void ChatReceived() override {}
    void WorldDisconnected() override {}

    SdkDouble aw;
    Roster roster;
};

class Form4Test : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        arrivals.aw.SetEvents(&arrivals);
    }

    // The record and the file with these welcome settings; "[NOT FOUND]" leaves the key out.
    void SetWelcome(const std::string& text, int16_t enabled) {
        Poll().Question = "Which colour?";
        Poll().WelcomeText = text;
        Poll().WelcomeEnabled = enabled;
        std::string welcome = CrLfLines({"[WelcomeMessage]", "Enabled=" + std::to_string(enabled)});
        if (text != kIniNotFound) {
            welcome += CrLfLines({"Message=" + text});
        }
        WriteBytes(file, kChoicesAndResults + welcome);
    }

    Arrivals arrivals;

    static std::string Shown(const Form4& form) {
        return form.Text1()->toPlainText().toStdString();
    }
};

struct LoadCase {
    const char* name;
    std::string text;
    int16_t enabled;
    std::string shown;
    Qt::CheckState state;
    bool templateEnabled;

    friend void PrintTo(const LoadCase& c, std::ostream* os) { PrintCaseName(c, os); }
};

class Form4LoadTest : public Form4Test, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Form4LoadTest, ShowsTheSettings) {
    const LoadCase& c = GetParam();
    SetWelcome(c.text, c.enabled);
    Form4 form;
    EXPECT_EQ(Shown(form), c.shown);
    EXPECT_EQ(form.Check1()->checkState(), c.state);
    EXPECT_EQ(form.Text1()->isEnabled(), c.templateEnabled);
}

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

INSTANTIATE_TEST_SUITE_P(Cases, Form4LoadTest, ::testing::ValuesIn(kLoadCases), CaseName());

TEST_F(Form4Test, TickingEnablesAndUntickingDisablesWithoutClearing) {
    SetWelcome("Hi %p", 0);
    Form4 form;
    form.show();
    QTest::mouseClick(form.Check1(), Qt::LeftButton);
    EXPECT_EQ(form.Check1()->checkState(), Qt::Checked);
    EXPECT_TRUE(form.Text1()->isEnabled());
    QTest::mouseClick(form.Check1(), Qt::LeftButton);
    EXPECT_EQ(form.Check1()->checkState(), Qt::Unchecked);
    EXPECT_FALSE(form.Text1()->isEnabled());
    EXPECT_EQ(Shown(form), "Hi %p");
}

TEST_F(Form4Test, GreyedStateIsLeftByAClickForGood) {
    SetWelcome("Hi %p", 2);
    Form4 form;
    form.show();
    QTest::mouseClick(form.Check1(), Qt::LeftButton);
    EXPECT_EQ(form.Check1()->checkState(), Qt::Checked);
    EXPECT_TRUE(form.Text1()->isEnabled());
    QTest::mouseClick(form.Check1(), Qt::LeftButton);
    QTest::mouseClick(form.Check1(), Qt::LeftButton);
    EXPECT_EQ(form.Check1()->checkState(), Qt::Checked);
    QTest::mouseClick(form.Check1(), Qt::LeftButton);
    EXPECT_EQ(form.CheckValue(), 0);
}

struct SaveCase {
    const char* name;
    std::string text;
    int16_t enabled;
    std::function<void(Form4&)> edit;
    std::string enabledValue;  // as written
    std::string message;       // the template afterwards, in the record and the file

    friend void PrintTo(const SaveCase& c, std::ostream* os) { PrintCaseName(c, os); }
};

class Form4SaveTest : public Form4Test, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(Form4SaveTest, StoresBothSettingsInRecordAndFile) {
    const SaveCase& c = GetParam();
    SetWelcome(c.text, c.enabled);
    Form4 form;
    form.show();
    if (c.edit) {
        c.edit(form);
    }
    QTest::mouseClick(form.Command3(), Qt::LeftButton);

    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(std::to_string(Poll().WelcomeEnabled), c.enabledValue);
    EXPECT_EQ(Poll().WelcomeText, c.message);
    const std::string bytes = *ReadBytes(file);
    EXPECT_EQ(SectionLines(bytes, "WelcomeMessage"),
              (Strings{"Enabled=" + c.enabledValue, "Message=" + c.message}));
    EXPECT_EQ(SectionLines(bytes, "Choices"), SectionLines(kChoicesAndResults, "Choices"));
    EXPECT_EQ(SectionLines(bytes, "Results"), SectionLines(kChoicesAndResults, "Results"));
}

void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
}

const SaveCase kSaveCases[] = {
    {"NoChangeRewritesBoth", "Hi %p", 1, nullptr, "1", "Hi %p"},
    {"NotFoundWritesEmptyMessage", "[NOT FOUND]", 0, nullptr, "0", ""},
    {"UntickedStillStoresTemplate", "Hi %p", 0,
     [](Form4& f) {
         Click(f.Check1());
         f.Text1()->moveCursor(QTextCursor::End);
         QTest::keyClicks(f.Text1(), QStringLiteral(", the question is %q"));
         Click(f.Check1());
     },
     "0", "Hi %p, the question is %q"},
    {"TickingSwitchesOn", "Hi %p", 0, [](Form4& f) { Click(f.Check1()); }, "1", "Hi %p"},
    {"UntickingSwitchesOff", "Hi %p", 1, [](Form4& f) { Click(f.Check1()); }, "0", "Hi %p"},
    {"GreyedUntouchedKeepsItsValue", "Hi %p", 2, nullptr, "2", "Hi %p"},
    {"ClearedTemplate", "Hi %p", 1,
     [](Form4& f) {
         f.Text1()->selectAll();
         QTest::keyClick(f.Text1(), Qt::Key_Delete);
     },
     "1", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, Form4SaveTest, ::testing::ValuesIn(kSaveCases), CaseName());

TEST_F(Form4Test, CtrlEnterBreaksTheLineAndEnterIsOk) {
    SetWelcome("[NOT FOUND]", 0);
    Form4 form;
    form.show();
    Click(form.Check1());
    QTest::keyClicks(form.Text1(), QStringLiteral("Hello %p!"));
    QTest::keyClick(form.Text1(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(form.Text1(), QStringLiteral("Today: %q"));
    EXPECT_EQ(form.result(), 0);
    QTest::keyClick(form.Text1(), Qt::Key_Return);

    const std::string typed = "Hello %p!\nToday: %q";
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Poll().WelcomeText, typed);
    EXPECT_EQ(Poll().WelcomeEnabled, 1);
    // The file gives it back unchanged, through the INI reader and through a fresh load.
    EXPECT_EQ(IniRead("WelcomeMessage", "Message", file), typed);
    PollState loaded;
    LoadPoll(loaded, file);
    EXPECT_EQ(loaded.WelcomeText, typed);

    // The next arrival is greeted with the template as it stands, line break included.
    arrivals.Arrive("Ann", 5);
    EXPECT_EQ(arrivals.aw.Whispers(), (Strings{"Hello Ann!\nToday: Which colour?"}));

    // Opened again, it shows two lines, and OK keeps the text as it is.
    Form4 again;
    EXPECT_EQ(again.Text1()->document()->blockCount(), 2);
    again.Save();
    EXPECT_EQ(IniRead("WelcomeMessage", "Message", file), typed);
}

TEST_F(Form4Test, WelcomeWhisperTakesNewSettingsFromTheNextArrivalOn) {
    SetWelcome("Hi %p", 0);
    {
        Form4 form;
        form.show();
        arrivals.Arrive("Ann", 5);  // while the dialog is open: the stored settings (off)
        Click(form.Check1());
        form.Text1()->selectAll();
        QTest::keyClicks(form.Text1(), QStringLiteral("Welcome %p, the question is %q"));
        arrivals.Arrive("Bob", 6);  // edits not yet stored
        EXPECT_TRUE(arrivals.aw.Whispers().empty());
        Click(form.Command3());
    }
    arrivals.Arrive("Cy", 7);
    ASSERT_EQ(arrivals.aw.Whispers(), (Strings{"Welcome Cy, the question is Which colour?"}));
    EXPECT_EQ(arrivals.aw.Calls().back().args.front(), "7");

    // Switched off again: an arrival while the dialog is open is still greeted, the next not.
    arrivals.aw.ClearCalls();
    {
        Form4 form;
        form.show();
        Click(form.Check1());
        arrivals.Arrive("Dee", 8);
        Click(form.Command3());
    }
    arrivals.Arrive("Eve", 9);
    EXPECT_EQ(arrivals.aw.Whispers(), (Strings{"Welcome Dee, the question is Which colour?"}));
}

TEST_F(Form4Test, TooltipTellsHowToBreakALine) {
    SetWelcome("Hi %p", 1);
    Form4 form;
    EXPECT_TRUE(form.Label1()->toolTip().contains(QStringLiteral("Ctrl+Enter")));
    EXPECT_EQ(form.Label1()->text(),
              QStringLiteral("Use %p for the person's name and %q for the poll question."));
}

TEST_F(Form4Test, OnlyOkLeavesTheDialog) {
    SetWelcome("Hi %p", 1);
    const std::string before = *ReadBytes(file);
    Form4 form;
    form.show();
    QTest::keyClicks(form.Text1(), QStringLiteral("xyz"));
    QTest::keyClick(form.Check1(), Qt::Key_Escape);
    QTest::keyClick(form.Text1(), Qt::Key_Escape);
    form.close();

    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(Poll().WelcomeText, "Hi %p");
    EXPECT_EQ(*ReadBytes(file), before);

    // Enter away from the template is OK as well: the default button.
    QTest::keyClick(form.Check1(), Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Poll().WelcomeText, "xyzHi %p");
}

// A write that fails changes neither file nor record and keeps the dialog open with its edits.
struct FailCase {
    const char* name;
    const char* target;  // the voting file's path inside the test folder
    bool limitFileSize;  // files cannot grow while OK runs

    friend void PrintTo(const FailCase& c, std::ostream* os) { PrintCaseName(c, os); }
};

class Form4SaveFailTest : public Form4Test, public ::testing::WithParamInterface<FailCase> {};

TEST_P(Form4SaveFailTest, ChangesNothingAndKeepsTheEdits) {
    const FailCase& c = GetParam();
    SetWelcome("Hi %p", 0);
    Poll().ResultsFile = PathOf(c.target);
    const std::optional<std::string> before = ReadBytes(Poll().ResultsFile);
    std::optional<FileSizeLimit> limit;
    if (c.limitFileSize) {
        limit.emplace(16);
    }
    Form4 form;
    form.show();
    Click(form.Check1());
    form.Text1()->selectAll();
    QTest::keyClicks(form.Text1(), QStringLiteral("Welcome, %p"));

    // What the file layer itself reports for the same write is what the box must say.
    std::string expected;
    try {
        IniReplaceSection("WelcomeMessage", {{"Enabled", "1"}, {"Message", "Welcome, %p"}},
                          Poll().ResultsFile);
    } catch (const RuntimeError& error) {
        expected = error.description();
    }
    ASSERT_FALSE(expected.empty()) << "the write did not fail";
    Click(form.Command3());
    limit.reset();

    ExpectOneDescriptionBox(ui, expected);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(Shown(form), "Welcome, %p");
    EXPECT_EQ(form.Check1()->checkState(), Qt::Checked);
    EXPECT_EQ(ReadBytes(Poll().ResultsFile), before);
    EXPECT_EQ(Poll().WelcomeText, "Hi %p");
    EXPECT_EQ(Poll().WelcomeEnabled, 0);

    // Once the file can be written, OK stores the same edits.
    Poll().ResultsFile = file;
    Click(form.Command3());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Poll().WelcomeText, "Welcome, %p");
    EXPECT_EQ(Poll().WelcomeEnabled, 1);
}

const FailCase kFailCases[] = {
    {"MissingFolder", "no such folder/results.txt", false},
    {"FileCannotGrow", "results.txt", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Form4SaveFailTest, ::testing::ValuesIn(kFailCases), CaseName());

}  // namespace
}  // namespace tally::testing
