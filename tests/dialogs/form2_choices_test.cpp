// The choices editor opened from the real poll window: the editor runs modal while the pump keeps
// delivering the world's events, a vote recorded meanwhile survives the Save, and the rebuilt
// rows are drawn through the scroll bar's nested redraw.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "poll/poll_state.h"
#include "bot/whisper_commands.h"
#include "tests/case_name.h"
#include "tests/dialogs/dialog_fixture.h"
#include "windows/bar_meter.h"
#include "windows/form2.h"
#include "windows/form3.h"
#include "windows/twips.h"
#include "bot/bot_session.h"
#include "world/sdk_double.h"

namespace tally::testing {
namespace {

using Strings = std::vector<std::string>;

class NoFileDialog : public FileDialogUi {
  public:
    std::optional<std::string> ShowOpen(const OpenFileRequest&) override { return std::nullopt; }
};

struct ScrollCase {
    const char* name;
    int choicesBefore;
    int scrolledTo;                    // the scroll bar's value when the editor opens
    std::function<void(Form3&)> edit;  // done in the open editor
    int choicesAfter;
    bool scrollBarShown;
    int valueAfter;   // the choice shown in row 1
    int heightAfter;  // the window's outer height, twips

    friend void PrintTo(const ScrollCase& c, std::ostream* os) { PrintCaseName(c, os); }
};

void RemoveFrom(Form3& editor, int row, int count) {
    for (int i = 0; i < count; ++i) {
        editor.List1()->item(row)->setSelected(true);
        editor.Remove();
    }
}

void AddCount(Form3& editor, int count) {
    for (int i = 0; i < count; ++i) {
        editor.Add();
    }
}

class Form2ChoicesTest : public DialogFixture, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(Form2ChoicesTest, VoteDuringTheEditorSurvivesAndRowsAreRedrawn) {
    const ScrollCase& c = GetParam();
    PollState& poll = Poll();
    poll.Question = "Which colour?";
    for (int k = 1; k <= c.choicesBefore; ++k) {
        poll.Choices.push_back(std::to_string(k) + ": Choice " + std::to_string(k));
    }
    poll.Tally.assign(poll.Choices.size(), 0.0f);
    WriteBytes(file, CrLfLines({"[Choices]", "Question=Which colour?"}));

    SdkDouble aw;
    NoFileDialog files;
    Form2 form2(aw, files);
    form2.show();
    // As the Start sequence leaves the window: one row per choice, drawn.
    for (int r = 1; r <= c.choicesBefore; ++r) {
        form2.CreateRow(r);
        form2.ShowRow(r);
    }
    form2.RefreshDisplay();
    form2.VScroll1()->setValue(c.scrolledTo);
    ASSERT_EQ(form2.VScroll1()->value(), c.scrolledTo);
    // A voter comes into view before the editor opens.
    aw.QueueAvatar(SdkEventKind::AvatarAdded, "Ann", 5, 812);
    PumpTick(aw);

    // The pump runs on the window's own timer, kept short so the test does not wait long.
    form2.Timer1().setInterval(1);
    form2.Timer1().start();
    bool editorSeen = false;
    QTimer::singleShot(0, &form2, [&] {
        auto* editor = qobject_cast<Form3*>(QApplication::activeModalWidget());
        if (editor == nullptr) {
            ADD_FAILURE() << "Setup -> Choices did not open the choices editor";
            if (QWidget* other = QApplication::activeModalWidget()) {
                other->close();
            }
            return;
        }
        editorSeen = true;
        c.edit(*editor);
        aw.QueueWhisper("Ann", 5, "vote 2");
        // OK once the pump has delivered the vote; a deadline keeps a broken pump from hanging.
        auto* waitForVote = new QTimer(editor);
        QObject::connect(waitForVote, &QTimer::timeout, editor, [editor, waitForVote] {
            if (Poll().VoteCount() >= 1) {
                waitForVote->stop();
                editor->Command3()->click();
            }
        });
        waitForVote->start(1);
        QTimer::singleShot(20000, editor, [editor] {
            ADD_FAILURE() << "the vote never arrived through the pump";
            editor->Command4()->click();
        });
    });
    form2.mnuchoices()->trigger();
    form2.Timer1().stop();
    ASSERT_TRUE(editorSeen);

    // The vote recorded while the editor was open is kept, in memory and in the file.
    EXPECT_EQ(poll.ChoiceCount(), c.choicesAfter);
    ASSERT_GE(poll.Tally.size(), 3u);
    EXPECT_EQ(poll.Tally[2], 1.0f);
    ASSERT_EQ(poll.VoteCount(), 1);
    EXPECT_EQ(poll.Votes[1].Citizen, 812);
    EXPECT_EQ(SectionLines(*ReadBytes(file), "Results"), Strings{"812=2"});
    EXPECT_EQ(aw.Whispers().back(), std::string(kThanks));
    EXPECT_TRUE(ui.boxes.empty());

    // The rebuilt rows show the page that the nested redraw settled on.
    EXPECT_EQ(form2.VScroll1()->isVisible(), c.scrollBarShown);
    EXPECT_EQ(form2.VScroll1()->value(), c.valueAfter);
    if (c.scrollBarShown) {
        EXPECT_EQ(form2.VScroll1()->maximum(), c.choicesAfter - 8);
    }
    const int shown = std::min(9, c.choicesAfter - c.valueAfter + 1);
    for (int r = 1; r <= 9; ++r) {
        ASSERT_TRUE(form2.RowExists(r)) << "row " << r;
        EXPECT_TRUE(form2.Label1(r)->isVisible()) << "row " << r;
    }
    for (int r = 1; r <= shown; ++r) {
        const int k = c.valueAfter + r - 1;
        EXPECT_EQ(form2.Label1(r)->text().toStdString(), poll.Choices[k]) << "row " << r;
        EXPECT_EQ(form2.Label2(r)->text(), k == 2 ? QStringLiteral("1") : QStringLiteral("0"))
            << "row " << r;
        EXPECT_EQ(form2.Label1(r)->y(), Px(300 + 350 * r)) << "row " << r;
    }
    EXPECT_EQ(form2.OuterHeightTwips(), c.heightAfter);
}

const ScrollCase kScrollCases[] = {
    {"FifteenCutToThreeAtSeven", 15, 7, [](Form3& e) { RemoveFrom(e, 3, 12); }, 3, false, 1, 2450},
    {"TwentyCutToTwelveOnTheLastPage", 20, 12, [](Form3& e) { RemoveFrom(e, 12, 8); }, 12, true, 4,
     4550},
    {"ThreeGrownPastNine", 3, 1, [](Form3& e) { AddCount(e, 9); }, 12, true, 1, 4550},
};

INSTANTIATE_TEST_SUITE_P(Cases, Form2ChoicesTest, ::testing::ValuesIn(kScrollCases), CaseName());

}  // namespace
}  // namespace tally::testing
