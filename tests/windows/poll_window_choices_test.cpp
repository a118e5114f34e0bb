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

#include "bot/bot_session.h"
#include "bot/whisper_commands.h"
#include "poll/poll_state.h"
#include "pump/timer_pump.h"
#include "qtsupport/twips.h"
#include "tests/case_name.h"
#include "tests/windows/dialog_fixture.h"
#include "windows/bar_meter.h"
#include "windows/choices_editor.h"
#include "windows/poll_window.h"
#include "world/sdk_double.h"

namespace tally::testing {
namespace {

using Strings = std::vector<std::string>;

class NoFileDialog : public FileDialogUi {
  public:
    std::optional<std::string> ShowOpen(const OpenFileRequest&) override { return std::nullopt; }
    std::optional<std::string> ShowSave(const SaveFileRequest&) override { return std::nullopt; }
};

struct ScrollCase : NamedCase {
    int choicesBefore;
    int scrolledTo;                            // the scroll bar's value when the editor opens
    std::function<void(ChoicesEditor&)> edit;  // done in the open editor
    int choicesAfter;
    bool scrollBarShown;
    int valueAfter;   // the choice shown in row 1
    int heightAfter;  // the window's outer height, twips
};

void RemoveFrom(ChoicesEditor& editor, int row, int count) {
    for (int i = 0; i < count; ++i) {
        editor.ChoiceList()->item(row)->setSelected(true);
        editor.Remove();
    }
}

void AddCount(ChoicesEditor& editor, int count) {
    for (int i = 0; i < count; ++i) {
        editor.Add();
    }
}

class PollWindowChoicesTest : public DialogFixture,
                              public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(PollWindowChoicesTest, VoteDuringTheEditorSurvivesAndRowsAreRedrawn) {
    const ScrollCase& c = GetParam();
    PollState& poll = Poll();
    poll.question = "Which colour?";
    for (int k = 1; k <= c.choicesBefore; ++k) {
        poll.choices.push_back(std::to_string(k) + ": Choice " + std::to_string(k));
    }
    poll.tally.assign(poll.choices.size(), 0.0f);
    WriteRaw(file, CrLfLines({"[Choices]", "Question=Which colour?"}));

    NoFileDialog files;
    PollWindow pollWindow(bot, files);
    pollWindow.show();
    // As the Start sequence leaves the window: one row per choice, drawn.
    for (int r = 1; r <= c.choicesBefore; ++r) {
        pollWindow.CreateRow(r);
        pollWindow.ShowRow(r);
    }
    pollWindow.RefreshDisplay();
    pollWindow.RowScrollBar()->setValue(c.scrolledTo);
    ASSERT_EQ(pollWindow.RowScrollBar()->value(), c.scrolledTo);
    // A voter comes into view before the editor opens.
    sdk.QueueAvatar(SdkEventKind::AvatarAdded, "Ann", 5, 812);
    bot.PumpTurn();

    // The bot's pump, kept short so the test does not wait long.
    TimerPump pump(bot);
    pump.SetInterval(1);
    pump.StartPump();
    bool editorSeen = false;
    QTimer::singleShot(0, &pollWindow, [&] {
        auto* editor = qobject_cast<ChoicesEditor*>(QApplication::activeModalWidget());
        if (editor == nullptr) {
            ADD_FAILURE() << "Setup -> Choices did not open the choices editor";
            if (QWidget* other = QApplication::activeModalWidget()) {
                other->close();
            }
            return;
        }
        editorSeen = true;
        c.edit(*editor);
        sdk.QueueWhisper("Ann", 5, "vote 2");
        // OK once the pump has delivered the vote; a deadline keeps a broken pump from hanging.
        auto* waitForVote = new QTimer(editor);
        QObject::connect(waitForVote, &QTimer::timeout, editor, [this, editor, waitForVote] {
            if (Poll().VoteCount() >= 1) {
                waitForVote->stop();
                editor->OkButton()->click();
            }
        });
        waitForVote->start(1);
        QTimer::singleShot(20000, editor, [editor] {
            ADD_FAILURE() << "the vote never arrived through the pump";
            editor->CancelButton()->click();
        });
    });
    pollWindow.ChoicesAction()->trigger();
    pump.StopPump();
    ASSERT_TRUE(editorSeen);

    // The vote recorded while the editor was open is kept, in memory and in the file.
    EXPECT_EQ(poll.ChoiceCount(), c.choicesAfter);
    ASSERT_GE(poll.tally.size(), 3u);
    EXPECT_EQ(poll.tally[2], 1.0f);
    ASSERT_EQ(poll.VoteCount(), 1);
    EXPECT_EQ(poll.votes[1].citizen, 812);
    EXPECT_EQ(SectionLines(*ReadIfFile(file), "Results"), Strings{"812=2"});
    EXPECT_EQ(sdk.Whispers().back(), std::string(kThanks));
    EXPECT_TRUE(ui.boxes.empty());

    // The rebuilt rows show the page that the nested redraw settled on.
    EXPECT_EQ(pollWindow.RowScrollBar()->isVisible(), c.scrollBarShown);
    EXPECT_EQ(pollWindow.RowScrollBar()->value(), c.valueAfter);
    if (c.scrollBarShown) {
        EXPECT_EQ(pollWindow.RowScrollBar()->maximum(), c.choicesAfter - 8);
    }
    const int shown = std::min(9, c.choicesAfter - c.valueAfter + 1);
    for (int r = 1; r <= 9; ++r) {
        ASSERT_TRUE(pollWindow.RowExists(r)) << "row " << r;
        EXPECT_TRUE(pollWindow.ChoiceLabel(r)->isVisible()) << "row " << r;
    }
    for (int r = 1; r <= shown; ++r) {
        const int k = c.valueAfter + r - 1;
        EXPECT_EQ(pollWindow.ChoiceLabel(r)->text().toStdString(), poll.choices[k]) << "row " << r;
        EXPECT_EQ(pollWindow.CountLabel(r)->text(),
                  k == 2 ? QStringLiteral("1") : QStringLiteral("0"))
            << "row " << r;
        EXPECT_EQ(pollWindow.CountLabel(r)->y(), Px(300 + 350 * r)) << "row " << r;
    }
    EXPECT_EQ(pollWindow.OuterHeightTwips(), c.heightAfter);
}

const ScrollCase kScrollCases[] = {
    {"FifteenCutToThreeAtSeven", 15, 7, [](ChoicesEditor& e) { RemoveFrom(e, 3, 12); }, 3, false, 1,
     2450},
    {"TwentyCutToTwelveOnTheLastPage", 20, 12, [](ChoicesEditor& e) { RemoveFrom(e, 12, 8); }, 12,
     true, 4, 4550},
    {"ThreeGrownPastNine", 3, 1, [](ChoicesEditor& e) { AddCount(e, 9); }, 12, true, 1, 4550},
};

INSTANTIATE_TEST_SUITE_P(Cases, PollWindowChoicesTest, ::testing::ValuesIn(kScrollCases),
                         CaseName());

}  // namespace
}  // namespace tally::testing
