// The poll window: its display rows, RefreshDisplay with its nested redraw through the scroll
// bar, the window's height, the freeze toggle, Exit and the close confirmation.

#include "windows/poll_window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "common/failure.h"
#include "qtsupport/twips.h"
#include "tests/case_name.h"
#include "window_fixture.h"
#include "windows/choices_editor.h"
#include "windows/options_dialog.h"

namespace tally::testing {
namespace {

class PollWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        form = std::make_unique<PollWindow>(bot, dialog);
    }
    void TearDown() override {
        form.reset();
        WindowTest::TearDown();
    }

    // A poll of n choices "k: Choice k" with the given counts (missing counts are 0), and one
    // display row per choice, as the Start sequence builds them.
    void LoadChoices(int n, std::vector<float> counts = {}, const std::string& question = "Q?") {
        PollState& poll = Poll();
        poll.question = question;
        poll.choices.assign(1, std::string());
        for (int k = 1; k <= n; ++k) {
            poll.choices.push_back(ChoiceText(k));
        }
        poll.tally.assign(static_cast<size_t>(n) + 1, 0.0f);
        for (size_t k = 0; k < counts.size(); ++k) {
            if (k + 1 >= poll.tally.size()) {
                poll.tally.resize(k + 2, 0.0f);
            }
            poll.tally[k + 1] = counts[k];
        }
        for (int r = 1; r <= n; ++r) {
            form->CreateRow(r);
            form->ShowRow(r);
        }
    }
    // What the choices editor's Save does to the rows: rows 1 to 9 discarded as far as they
    // exist, then created anew and shown.
    void RebuildFirstNineRows() {
        for (int r = 1; r <= kRowsPerPage; ++r) {
            try {
                form->DiscardRow(r);
            } catch (const RuntimeError& failure) {
                ASSERT_EQ(failure.Number(), Failure::ControlArrayMissing);
                break;
            }
        }
        for (int r = 1; r <= kRowsPerPage; ++r) {
            form->CreateRow(r);
            form->ShowRow(r);
        }
    }
    static std::string ChoiceText(int k) {
        return std::to_string(k) + ": Choice " + std::to_string(k);
    }

    // Row r shows choice k with the given count, percentage and meter level, on one line below
    // the column headers and below row r - 1.
    void ExpectRow(int r, int k, const std::string& count, const std::string& percent, int level) {
        SCOPED_TRACE("row " + std::to_string(r));
        const int top = form->CountLabel(r)->y();
        EXPECT_EQ(form->Meter(r)->y(), top);
        EXPECT_EQ(form->PercentLabel(r)->y(), top);
        // The choice's text and the count stand on one baseline.
        EXPECT_EQ(form->ChoiceLabel(r)->y() + form->ChoiceLabel(r)->fontMetrics().ascent(),
                  top + form->CountLabel(r)->fontMetrics().ascent());
        const int above = r == 1 ? form->HeaderLabel(1)->geometry().bottom() - Px(kRowPitch) / 2
                                 : form->CountLabel(r - 1)->y();
        EXPECT_GT(top, above);
        EXPECT_EQ(form->ChoiceLabel(r)->text().toStdString(), ChoiceText(k));
        EXPECT_EQ(form->CountLabel(r)->text().toStdString(), count);
        EXPECT_EQ(form->PercentLabel(r)->text().toStdString(), percent);
        EXPECT_EQ(form->Meter(r)->Level(), level);
        // Wholly inside the client area.
        for (QWidget* control :
             {static_cast<QWidget*>(form->Meter(r)), static_cast<QWidget*>(form->ChoiceLabel(r)),
              static_cast<QWidget*>(form->CountLabel(r)),
              static_cast<QWidget*>(form->PercentLabel(r))}) {
            EXPECT_TRUE(control->isVisible());
            EXPECT_LE(control->geometry().bottom(), form->ClientArea()->height() - 1);
        }
    }

    // Asked once whether to exit, with icon, and answered No: nothing ended.
    void ExpectAskedToExitAndStillRunning(BoxIcon icon) {
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, "Are you sure you wish to exit?");
        EXPECT_EQ(ui.boxes[0].icon, icon);
        EXPECT_EQ(ui.boxes[0].title, "Confirm");
        EXPECT_EQ(ui.boxes[0].buttons, BoxButtons::YesNo);
        EXPECT_TRUE(sdk.Calls().empty());
        EXPECT_FALSE(ui.ended);
    }

    std::unique_ptr<PollWindow> form;
};

TEST_F(PollWindowTest, IsBuiltHiddenWithItsHeaderTemplateRowAndMenus) {
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "Quillmere Tallyhand");
    EXPECT_FALSE(form->windowIcon().isNull());
    EXPECT_FALSE(form->windowIcon().pixmap(32).toImage().pixelColor(32 / 2, 32 / 2).alpha() == 0);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->width(), Px(10095));
    EXPECT_EQ(form->height() - form->menuBar()->sizeHint().height(), Px(3885));

    const char* captions[] = {"Question:", "Choice", "Question:", "Votes", "Percent of vote"};
    const bool underlined[] = {false, true, false, true, true};
    const QColor colours[] = {{128, 0, 0}, {0, 0, 128}, {128, 0, 0}, {0, 0, 128}, {0, 0, 128}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("HeaderLabel(" + std::to_string(i) + ")");
        QLabel* label = form->HeaderLabel(i);
        EXPECT_EQ(label->text(), captions[i]);
        EXPECT_EQ(label->font().underline(), underlined[i]);
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), colours[i]);
    }
    // The question stands right of its caption on the first line; the column headers "Choice",
    // "Votes" and "Percent of vote" run left to right on the line below, all inside the window.
    EXPECT_EQ(form->HeaderLabel(2)->y(), form->HeaderLabel(0)->y());
    EXPECT_GT(form->HeaderLabel(2)->x(), form->HeaderLabel(0)->x());
    EXPECT_GT(form->HeaderLabel(1)->y(), form->HeaderLabel(0)->y());
    EXPECT_EQ(form->HeaderLabel(3)->y(), form->HeaderLabel(1)->y());
    EXPECT_EQ(form->HeaderLabel(4)->y(), form->HeaderLabel(1)->y());
    EXPECT_LT(form->HeaderLabel(1)->x(), form->HeaderLabel(3)->x());
    EXPECT_LT(form->HeaderLabel(3)->x(), form->HeaderLabel(4)->x());
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(QRect(0, 0, form->width(), Px(kPollClientHeight))
                        .contains(form->HeaderLabel(i)->geometry()))
            << "HeaderLabel(" << i << ")";
    }

    EXPECT_FALSE(form->RowExists(1));
    EXPECT_EQ(form->ChoiceLabel(0)->text(), "[No choices selected]");
    EXPECT_EQ(form->ChoiceLabel(0)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(form->CountLabel(0)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(form->PercentLabel(0)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // The template row waits hidden, out of the way of the rows.
    EXPECT_TRUE(form->Meter(0)->isHidden());
    EXPECT_TRUE(form->ChoiceLabel(0)->isHidden());

    QScrollBar* scroll = form->RowScrollBar();
    EXPECT_TRUE(scroll->isHidden());
    EXPECT_EQ(scroll->minimum(), 1);
    EXPECT_EQ(scroll->maximum(), 1);
    EXPECT_EQ(scroll->pageStep(), 9);
    EXPECT_EQ(scroll->value(), 1);

    EXPECT_EQ(form->VotingMenu()->title(), "&Voting");
    EXPECT_EQ(form->FreezeAction()->text(), "&Freeze Voting");
    EXPECT_EQ(form->FreezeAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(form->ExitAction()->text(), "E&xit");
    EXPECT_EQ(form->ExitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    EXPECT_EQ(form->SetupMenu()->title(), "&Setup");
    EXPECT_EQ(form->ChoicesAction()->text(), "&Choices");
    EXPECT_EQ(form->ChoicesAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(form->OptionsAction()->text(), "&Options");
    EXPECT_EQ(form->OptionsAction()->shortcut(), QKeySequence(Qt::Key_F1));

    EXPECT_FALSE(pump.Running());
    EXPECT_EQ(pump.IntervalMilliseconds(), 1000);
}

TEST_F(PollWindowTest, RowsAreHiddenCopiesOfTheTemplateAndAMissingOneFailsWith340) {
    form->CreateRow(1);
    EXPECT_TRUE(form->RowExists(1));
    EXPECT_TRUE(form->ChoiceLabel(1)->isHidden());
    EXPECT_EQ(form->ChoiceLabel(1)->text(), form->ChoiceLabel(0)->text());
    EXPECT_EQ(form->CountLabel(1)->font(), form->CountLabel(0)->font());
    EXPECT_EQ(form->PercentLabel(1)->geometry(), form->PercentLabel(0)->geometry());
    EXPECT_EQ(form->Meter(1)->geometry(), form->Meter(0)->geometry());

    form->DiscardRow(1);
    EXPECT_FALSE(form->RowExists(1));
    try {
        form->DiscardRow(1);
        ADD_FAILURE() << "discarding a missing row succeeded";
    } catch (const RuntimeError& failure) {
        EXPECT_EQ(failure.Number(), Failure::ControlArrayMissing);
    }
    EXPECT_THROW(form->ShowRow(2), RuntimeError);
}

// One RefreshDisplay after the Start sequence built one row per choice.
struct DrawCase : NamedCase {
    int choices;
    std::vector<float> counts;
    // Expected: rows drawn, each (choice, count, percent, level); the outer height asked for
    // (0: none); the scroll bar.
    struct Row {
        int choice;
        const char* count;
        const char* percent;
        int level;
    };
    std::vector<Row> rows;
    int outerHeight;
    bool scrollShown;
    int scrollMax;
};

class RefreshDisplayTest : public PollWindowTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(RefreshDisplayTest, DrawsRowsHeightAndScrollBar) {
    const DrawCase& c = GetParam();
    LoadChoices(c.choices, c.counts);
    form->show();
    form->RefreshDisplay();

    for (size_t i = 0; i < c.rows.size(); ++i) {
        const DrawCase::Row& row = c.rows[i];
        ExpectRow(static_cast<int>(i) + 1, row.choice, row.count, row.percent, row.level);
    }
    EXPECT_EQ(form->OuterHeightTwips(), c.outerHeight);
    EXPECT_EQ(form->RowScrollBar()->isVisible(), c.scrollShown);
    EXPECT_EQ(form->RowScrollBar()->maximum(), c.scrollMax);
    EXPECT_EQ(form->RowScrollBar()->value(), 1);
    EXPECT_EQ(form->HeaderLabel(2)->text(), "Q?");
}

std::vector<DrawCase::Row> NineRowsFrom(int first) {
    std::vector<DrawCase::Row> rows;
    for (int k = first; k < first + 9; ++k) {
        rows.push_back({k, "0", "0%", 0});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Choices, RefreshDisplayTest,
    ::testing::Values(
        DrawCase{"None", 0, {}, {}, 0, false, 1},
        DrawCase{"OneWithoutVotes", 1, {}, {{1, "0", "0%", 0}}, 1750, false, 1},
        DrawCase{
            "TwoOfThree", 2, {2, 1}, {{1, "2", "66%", 67}, {2, "1", "33%", 33}}, 2100, false, 1},
        DrawCase{"FiftyThreeOfHundred",
                 3,
                 {53, 47, 0},
                 {{1, "53", "52%", 53}, {2, "47", "47%", 47}, {3, "0", "0%", 0}},
                 2450,
                 false,
                 1},
        DrawCase{"EighthsRoundTheMeterNotThePercent",
                 9,
                 {1, 3, 4},
                 {{1, "1", "12%", 12},
                  {2, "3", "37%", 38},
                  {3, "4", "50%", 50},
                  {4, "0", "0%", 0},
                  {5, "0", "0%", 0},
                  {6, "0", "0%", 0},
                  {7, "0", "0%", 0},
                  {8, "0", "0%", 0},
                  {9, "0", "0%", 0}},
                 4550,
                 false,
                 1},
        // Counts left beyond the last choice still count in the total.
        DrawCase{"RemovedChoiceStillCounts",
                 2,
                 {1, 1, 2},
                 {{1, "1", "25%", 25}, {2, "1", "25%", 25}},
                 2100,
                 false,
                 1},
        DrawCase{"Ten", 10, {}, NineRowsFrom(1), 4550, true, 2},
        DrawCase{"Twenty", 20, {}, NineRowsFrom(1), 4550, true, 12}),
    CaseName());

TEST_F(PollWindowTest, NoChoicesShowsTheNoQuestionTextAndKeepsTheHeight) {
    LoadChoices(0, {}, "");
    form->show();
    const int heightBefore = form->height();
    form->RefreshDisplay();
    EXPECT_EQ(form->HeaderLabel(2)->text(), "[No question currently selected]");
    EXPECT_EQ(form->height(), heightBefore);
    EXPECT_FALSE(form->RowScrollBar()->isVisible());
    // A poll not set up at all says how to set it up, where its rows would be.
    EXPECT_TRUE(form->EmptyPollLabel()->isVisible());
    EXPECT_EQ(form->EmptyPollLabel()->text(),
              QString::fromUtf8("No poll has been set up yet.  Choose Setup \u2192 Choices to "
                                "write the question."));
    EXPECT_TRUE(form->ClientArea()->rect().contains(form->EmptyPollLabel()->geometry()));
    EXPECT_FALSE(form->TotalLabel()->isVisible());

    // A question alone is a poll being set up: no such text, and the total shows, truly 0.
    Poll().question = "Which colour?";
    form->RefreshDisplay();
    EXPECT_FALSE(form->EmptyPollLabel()->isVisible());
    EXPECT_TRUE(form->TotalLabel()->isVisible());
    EXPECT_EQ(form->TotalLabel()->text(), "Total votes: 0");
}

// A text too long for its place ends in an ellipsis, never cut mid-letter, and the whole text is
// its tooltip; a text that fits is shown as it is, without a tooltip.
TEST_F(PollWindowTest, LongTextsEndInAnEllipsisWithTheWholeTextAsTooltip) {
    const std::string longChoice =
        "1: " + std::string("A choice that goes on and on well past the votes column ") + "end";
    const std::string longQuestion =
        "Which of these many colours, shades and tints would you paint the town hall, the library "
        "and the old bridge with?";
    LoadChoices(2, {1, 0}, longQuestion);
    Poll().choices[1] = longChoice;
    form->show();
    form->RefreshDisplay();

    struct Shown {
        QLabel* label;
        std::string whole;
    };
    for (const Shown& shown :
         {Shown{form->ChoiceLabel(1), longChoice}, Shown{form->HeaderLabel(2), longQuestion}}) {
        const QString text = shown.label->text();
        EXPECT_TRUE(text.endsWith(QChar(0x2026))) << text.toStdString();
        EXPECT_TRUE(QString::fromStdString(shown.whole).startsWith(text.chopped(1)))
            << text.toStdString();
        EXPECT_LE(shown.label->fontMetrics().horizontalAdvance(text), shown.label->width());
        EXPECT_EQ(shown.label->toolTip().toStdString(), shown.whole);
    }
    EXPECT_EQ(form->ChoiceLabel(2)->text().toStdString(), ChoiceText(2));
    EXPECT_TRUE(form->ChoiceLabel(2)->toolTip().isEmpty());

    // A vote leaves the fitted texts as they were; a text made short again shows whole.
    Poll().tally[2] = 1;
    form->RefreshDisplay();
    EXPECT_TRUE(form->ChoiceLabel(1)->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(form->ChoiceLabel(1)->toolTip().toStdString(), longChoice);
    Poll().choices[1] = ChoiceText(1);
    Poll().question = "Which colour?";
    form->RefreshDisplay();
    EXPECT_EQ(form->ChoiceLabel(1)->text().toStdString(), ChoiceText(1));
    EXPECT_TRUE(form->ChoiceLabel(1)->toolTip().isEmpty());
    EXPECT_EQ(form->HeaderLabel(2)->text(), "Which colour?");
    EXPECT_TRUE(form->HeaderLabel(2)->toolTip().isEmpty());
}

// The mouse wheel over the rows scrolls them as the scroll bar does; with one page, nothing moves.
TEST_F(PollWindowTest, TheWheelScrollsTheRows) {
    LoadChoices(20);
    form->show();
    form->RefreshDisplay();
    // What reaches the window when the wheel turns over a row (the labels pass it on).
    auto wheel = [this](int notches) {
        const QPoint at = form->ChoiceLabel(3)->geometry().center();
        QWheelEvent event(QPointF(at), QPointF(form->ClientArea()->mapToGlobal(at)), QPoint(),
                          QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(form.get(), &event);
    };
    wheel(2);
    EXPECT_GT(form->RowScrollBar()->value(), 1);
    ExpectRow(1, form->RowScrollBar()->value(), "0", "0%", 0);
    wheel(-100);
    EXPECT_EQ(form->RowScrollBar()->value(), 1);
    ExpectRow(1, 1, "0", "0%", 0);
}

TEST_F(PollWindowTest, TheWheelLeavesOnePageAlone) {
    LoadChoices(3);
    form->show();
    form->RefreshDisplay();
    const QPoint at = form->ChoiceLabel(2)->geometry().center();
    QWheelEvent event(QPointF(at), QPointF(form->ClientArea()->mapToGlobal(at)), QPoint(),
                      QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.get(), &event);
    EXPECT_EQ(form->RowScrollBar()->value(), 1);
    ExpectRow(1, 1, "0", "0%", 0);
}

TEST_F(PollWindowTest, MovingTheScrollBarRedrawsTheRowsOfThatPage) {
    LoadChoices(10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 4});
    form->show();
    form->RefreshDisplay();
    form->RowScrollBar()->setValue(2);
    ExpectRow(1, 2, "0", "0%", 0);
    ExpectRow(9, 10, "4", "100%", 100);
}

TEST_F(PollWindowTest, AVoteBelowTheShownPageChangesOnlyPercentagesOnScreen) {
    LoadChoices(20, {1});
    form->show();
    form->RefreshDisplay();
    ExpectRow(1, 1, "1", "100%", 100);
    Poll().tally[11] += 1;
    form->RefreshDisplay();
    ExpectRow(1, 1, "1", "50%", 50);
    for (int r = 2; r <= 9; ++r) {
        EXPECT_EQ(form->CountLabel(r)->text(), "0");
    }
}

// The choices editor cuts the choices while the rows are scrolled down; the redraw after it
// shows the right page with the scroll bar and the height that fit the new count.
struct CutCase : NamedCase {
    int before;       // choices before the cut
    int scrolledTo;   // the scroll bar's value before the cut
    int lastRow;      // the row that shows ...
    int lastChoice;   // ... this choice before the cut
    int after;        // choices after the cut
    int rows;         // rows drawn after the cut, from row 1 ...
    int firstChoice;  // ... showing choices from this one on
    bool scrollShown;
    int scrollMax;  // looked at only when the bar shows
    int scrollValue;
    int outerHeight;
};

class PollWindowCutTest : public PollWindowTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(PollWindowCutTest, RedrawsThePageThatFits) {
    const CutCase& c = GetParam();
    LoadChoices(c.before);
    form->show();
    form->RefreshDisplay();
    form->RowScrollBar()->setValue(c.scrolledTo);
    ExpectRow(c.lastRow, c.lastChoice, "0", "0%", 0);

    Poll().choices.resize(static_cast<size_t>(c.after) + 1);
    RebuildFirstNineRows();
    form->RefreshDisplay();

    for (int r = 1; r <= c.rows; ++r) {
        ExpectRow(r, c.firstChoice + r - 1, "0", "0%", 0);
    }
    EXPECT_EQ(form->RowScrollBar()->isVisible(), c.scrollShown);
    if (c.scrollShown) {
        EXPECT_EQ(form->RowScrollBar()->maximum(), c.scrollMax);
    }
    EXPECT_EQ(form->RowScrollBar()->value(), c.scrollValue);
    EXPECT_EQ(form->OuterHeightTwips(), c.outerHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, PollWindowCutTest,
    ::testing::Values(
        // 15 choices scrolled to 7, cut to 3: the outer pass draws nothing, resetting the value
        // to 1 redraws choices 1 to 3 from inside it.
        CutCase{"FifteenChoicesToThreeRedrawFromTheTopThroughTheScrollBar", 15, 7, 1, 7, 3, 3, 1,
                false, 0, 1, 2450},
        // 20 choices on their last page (value 12) cut to 12: lowering the maximum moves the
        // value to 4, which redraws choices 4 to 12 from inside the outer pass.
        CutCase{"TwentyChoicesOnTheLastPageToTwelveShowTheNewLastPage", 20, 12, 9, 20, 12, 9, 4,
                true, 4, 4, 4550}),
    CaseName());

TEST_F(PollWindowTest, RedrawsThroughTheBotAsVotesDo) {
    LoadChoices(2);
    form->show();
    Poll().tally[2] = 3;
    bot.RefreshDisplay();
    ExpectRow(2, 2, "3", "100%", 100);
}

TEST_F(PollWindowTest, RedrawWhileMinimisedCountsNowAndSizesOnRestore) {
    LoadChoices(3);
    form->show();
    form->RefreshDisplay();
    form->showMinimized();
    ASSERT_TRUE(form->isMinimized());

    Poll().tally[1] = 1;
    for (int r = 4; r <= 9; ++r) {
        Poll().choices.push_back(ChoiceText(r));
        Poll().tally.push_back(0);
        form->CreateRow(r);
        form->ShowRow(r);
    }
    EXPECT_NO_THROW(form->RefreshDisplay());
    EXPECT_EQ(form->CountLabel(1)->text(), "1");
    EXPECT_EQ(form->OuterHeightTwips(), 4550);

    form->showNormal();
    ExpectRow(9, 9, "0", "0%", 0);
}

TEST_F(PollWindowTest, FreezeChosenTwiceClearsTheFlagAndTheMark) {
    Poll().resultsFile = PathIn("votes.txt");
    form->FreezeAction()->trigger();
    EXPECT_EQ(Poll().frozen, 1);
    EXPECT_TRUE(form->FreezeAction()->isChecked());
    form->FreezeAction()->trigger();
    EXPECT_EQ(Poll().frozen, 0);
    EXPECT_FALSE(form->FreezeAction()->isChecked());
}

// The two ways out, the close box and Exit, each ask first: No keeps the bot and the window,
// Yes shuts the bot down.
struct ExitCase : NamedCase {
    // Leaves that way; true when the window went (close() tells; after Exit, it is hidden).
    bool (*leave)(PollWindow& form);
    BoxIcon icon;  // of the question
};

class PollWindowExitTest : public PollWindowTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(PollWindowExitTest, AnsweredNoKeepsTheBotAndTheWindow) {
    form->show();
    ui.answers.push_back(BoxAnswer::No);
    EXPECT_FALSE(GetParam().leave(*form));
    EXPECT_TRUE(form->isVisible());
    ExpectAskedToExitAndStillRunning(GetParam().icon);
}

TEST_P(PollWindowExitTest, AnsweredYesShutsTheBotDown) {
    form->show();
    ui.answers.push_back(BoxAnswer::Yes);
    ReportTheEnd();
    EXPECT_EXIT(GetParam().leave(*form), ::testing::ExitedWithCode(0),
                "ended 0: calls SdkDestroy,SdkTerm boxes 1");
}

INSTANTIATE_TEST_SUITE_P(Ways, PollWindowExitTest,
                         ::testing::Values(ExitCase{"CloseBox",
                                                    [](PollWindow& form) { return form.close(); },
                                                    BoxIcon::Information},
                                           ExitCase{"ExitItem",
                                                    [](PollWindow& form) {
                                                        form.ExitAction()->trigger();
                                                        return !form.isVisible();
                                                    },
                                                    BoxIcon::Question}),
                         CaseName());

// The Setup items open their windows modal; each is closed again from inside its own loop.
TEST_F(PollWindowTest, SetupItemsOpenTheChoicesEditorAndTheOptionsModal) {
    form->show();
    std::vector<std::string> opened;
    auto closeWhenOpen = [&opened] {
        QTimer::singleShot(0, [&opened] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* modal = qobject_cast<QDialog*>(window);
                if (modal != nullptr && modal->isVisible() && modal->isModal()) {
                    opened.push_back(modal->metaObject()->className());
                    modal->done(QDialog::Rejected);
                }
            }
        });
    };
    closeWhenOpen();
    form->ChoicesAction()->trigger();
    closeWhenOpen();
    form->OptionsAction()->trigger();
    EXPECT_EQ(opened, (std::vector<std::string>{"tally::ChoicesEditor", "tally::OptionsDialog"}));
}

}  // namespace
}  // namespace tally::testing
