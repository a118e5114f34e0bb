/*
 * Builds and runs the poll window. The constructor makes five header labels, a hidden template row
 * (a bar meter and three labels), a hidden scroll bar, two menus and a stopped pump timer, then
 * hands RefreshDisplay to the poll code as its redraw callback. CreateRow, ShowRow and DiscardRow
 * copy the template into numbered rows or remove them; RefreshDisplay then fills row slots 1 to 9
 * with the choices from the scroll bar's value onward. It also sizes the window to the rows shown,
 * and that height waits while the window is minimised until changeEvent sees it restored.
 */
#include "windows/form2.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <algorithm>

#include "common/numbers.h"
#include "common/ui.h"
#include "poll/display.h"
#include "poll/poll_state.h"
#include "windows/form3.h"
#include "windows/form4.h"
#include "windows/twips.h"
#include "bot/bot.h"
#include "bot/bot_session.h"
#include "world/sdk.h"

namespace tally {
namespace {

// Header labels, Label7(0..4): caption, colour, underline, place and size.
struct HeaderLabel {
    const char* caption;
    QColor colour;
    bool underlined;
    int left, top, width, height;
};
const QColor kDarkRed(128, 0, 0);
const QColor kDarkBlue(0, 0, 128);
// The order is fixed: element kQuestionLabel (2) is the only one RefreshDisplay rewrites, swapping
// its "Question:" design text for the poll's question.
const std::array<HeaderLabel, 5> kHeaderLabels{{
    {"Question:", kDarkRed, false, 60, 0, 2055, 375},
    {"Choice", kDarkBlue, true, 60, 300, 2055, 375},
    {"Question:", kDarkRed, false, 1680, 0, 8115, 375},
    {"Votes", kDarkBlue, true, 4560, 300, 2055, 375},
    {"Percent of vote", kDarkBlue, true, 5760, 300, 2055, 375},
}};
constexpr double kHeaderPoints = 9.75;
constexpr int kQuestionLabel = 2;

// The template row 0.
constexpr int kMeterLeft = 6300, kMeterTop = 4380, kMeterWidth = 3615, kMeterHeight = 375;
// The template row lies below the 3885-twip client area and stays hidden; copied rows take its
// geometry and are then moved to their slot tops by RefreshDisplay.
constexpr const char* kLabel1Design = "[No choices selected]";
constexpr double kLabel1Points = 9;
constexpr int kLabel1Left = 120, kLabel1Top = 4440, kLabel1Width = 4395, kLabel1Height = 435;
constexpr const char* kLabel2Design = "0";
constexpr double kLabel2Points = 12;
constexpr int kLabel2Left = 4140, kLabel2Top = 4440, kLabel2Width = 1815, kLabel2Height = 375;
constexpr const char* kLabel3Design = "0%";
constexpr double kLabel3Points = 12;
constexpr int kLabel3Left = 4320, kLabel3Top = 4440, kLabel3Width = 1815, kLabel3Height = 375;
constexpr const char* kPercentSuffix = "%";

// VScroll1.
constexpr int kScrollLeft = 9840, kScrollTop = 0, kScrollWidth = 255, kScrollHeight = 3855;
// Minimum and maximum both 1 means one page: the value is the number of the first choice drawn,
// and RefreshDisplay raises the maximum only when there are more than nine choices.
constexpr int kScrollMin = 1;
constexpr int kScrollMax = 1;
constexpr int kScrollLargeChange = 9;
constexpr int kScrollSmallChange = 1;

// Menus.
constexpr const char* kMnuVote = "&Voting";
constexpr const char* kMnuFreeze = "&Freeze Voting";
constexpr const char* kMnuExit = "E&xit";
constexpr const char* kMnuSetup = "&Setup";
constexpr const char* kMnuChoices = "&Choices";
constexpr const char* kMnuOptions = "&Options";

// Plain text format makes a choice's text show literally, even if it looks like rich text.
QLabel* NewLabel(QWidget* parent, const QString& text, const QFont& font, Qt::Alignment alignment,
                 const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setGeometry(place);
    label->setAutoFillBackground(false);
    return label;
}

// The control arrays use this to make element r from element 0. It copies text, font, alignment,
// geometry and palette but not visibility, so ShowRow shows each new row itself.
QLabel* CopyLabel(const QLabel& element0) {
    QLabel* label = NewLabel(element0.parentWidget(), element0.text(), element0.font(),
                             element0.alignment(), element0.geometry());
    label->setPalette(element0.palette());
    return label;
}

// Keeps x and sets only the top, converting twips to pixels.
void MoveTop(QWidget* control, int topTwips) {
    control->move(control->x(), Px(topTwips));
}

}  // namespace

// The bar meters are copied with BarMeter::Copy and the labels with CopyLabel, each from its
// array's element 0.
Form2::Form2(Sdk& aw, FileDialogUi& dialogUi, QWidget* parent)
    : QMainWindow(parent),
      m_aw(aw),
      m_cd(dialogUi),
      m_sm([](const BarMeter& element0) { return element0.Copy(); }),
      m_label1(CopyLabel),
      m_label2(CopyLabel),
      m_label3(CopyLabel) {
    setWindowTitle(QString::fromLatin1(kForm2Caption));
    setWindowFlags(kFixedWindowFlags);

    // Every control is parented here, so twip positions are measured from below the menu bar.
    m_client = new QWidget(this);
    setCentralWidget(m_client);
    BuildHeader();
    BuildTemplateRow();

    m_vscroll1 = new QScrollBar(Qt::Vertical, m_client);
    m_vscroll1->setGeometry(TwipsRect(kScrollLeft, kScrollTop, kScrollWidth, kScrollHeight));
    m_vscroll1->setRange(kScrollMin, kScrollMax);
    m_vscroll1->setPageStep(kScrollLargeChange);
    m_vscroll1->setSingleStep(kScrollSmallChange);
    m_vscroll1->setValue(kScrollMin);
    m_vscroll1->hide();
    // Every change of the value redraws at once, also those RefreshDisplay makes itself.
    connect(m_vscroll1, &QScrollBar::valueChanged, this, [this] { RefreshDisplay(); });

    BuildMenus();

    // The twip client height leaves out the menu bar, so its pixel height is added on.
    const int menuPx = menuBar()->sizeHint().height();
    setFixedSize(Px(kForm2ClientWidth), menuPx + Px(kForm2ClientHeight));

    // The pump: off until the Start sequence switches it on.
    m_timer1.setInterval(kPumpIntervalMilliseconds);
    // Each tick passes the SDK control to PumpTick; the timer does nothing until Timer1().start()
    // is called.
    connect(&m_timer1, &QTimer::timeout, this, [this] { PumpTick(m_aw); });

    // The destructor undoes this registration and clears the SDK's events, so callbacks never
    // reach a destroyed window.
    AttachBot(m_aw);
    SetRefreshDisplay([this] { RefreshDisplay(); });
}

Form2::~Form2() {
    SetRefreshDisplay(nullptr);
    m_aw.SetEvents(nullptr);
}

void Form2::BuildHeader() {
    for (size_t i = 0; i < kHeaderLabels.size(); ++i) {
        const HeaderLabel& header = kHeaderLabels[i];
        QLabel* label = NewLabel(m_client, QString::fromLatin1(header.caption),
                                 ArialFont(kHeaderPoints, true, header.underlined),
                                 Qt::AlignLeft | Qt::AlignTop,
                                 TwipsRect(header.left, header.top, header.width, header.height));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, header.colour);
        label->setPalette(palette);
        m_label7[i] = label;
    }
}

void Form2::BuildTemplateRow() {
    // Element 0 of m_sm, hidden; only copies of it are ever shown.
    auto* meter = new BarMeter(m_client);
    meter->setGeometry(TwipsRect(kMeterLeft, kMeterTop, kMeterWidth, kMeterHeight));
    meter->hide();
    m_sm.SetTemplate(meter);

    QLabel* label1 = NewLabel(m_client, QString::fromLatin1(kLabel1Design),
                              ArialFont(kLabel1Points, true), Qt::AlignLeft | Qt::AlignTop,
                              TwipsRect(kLabel1Left, kLabel1Top, kLabel1Width, kLabel1Height));
    QLabel* label2 = NewLabel(m_client, QString::fromLatin1(kLabel2Design),
                              ArialFont(kLabel2Points, true), Qt::AlignHCenter | Qt::AlignTop,
                              TwipsRect(kLabel2Left, kLabel2Top, kLabel2Width, kLabel2Height));
    QLabel* label3 = NewLabel(m_client, QString::fromLatin1(kLabel3Design),
                              ArialFont(kLabel3Points, true), Qt::AlignRight | Qt::AlignTop,
                              TwipsRect(kLabel3Left, kLabel3Top, kLabel3Width, kLabel3Height));
    for (QLabel* label : {label1, label2, label3}) {
        label->hide();
    }
    m_label1.SetTemplate(label1);
    m_label2.SetTemplate(label2);
    m_label3.SetTemplate(label3);
}

void Form2::BuildMenus() {
    m_mnuvote = menuBar()->addMenu(QString::fromLatin1(kMnuVote));
    m_mnufreeze = m_mnuvote->addAction(QString::fromLatin1(kMnuFreeze));
    m_mnufreeze->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    m_mnufreeze->setCheckable(true);
    m_mnufreeze->setChecked(false);
    connect(m_mnufreeze, &QAction::triggered, this, &Form2::FreezeToggle);
    m_mnuexut = m_mnuvote->addAction(QString::fromLatin1(kMnuExit));
    m_mnuexut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(m_mnuexut, &QAction::triggered, this, [this] { ShutDownBot(m_aw); });

    m_mnusetup = menuBar()->addMenu(QString::fromLatin1(kMnuSetup));
    m_mnuchoices = m_mnusetup->addAction(QString::fromLatin1(kMnuChoices));
    m_mnuchoices->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(m_mnuchoices, &QAction::triggered, this, &Form2::OpenChoices);
    m_mnuoptions = m_mnusetup->addAction(QString::fromLatin1(kMnuOptions));
    m_mnuoptions->setShortcut(QKeySequence(Qt::Key_F1));
    connect(m_mnuoptions, &QAction::triggered, this, &Form2::OpenOptions);

    // The shortcuts work while the window is active, whether or not a menu is open.
    for (QAction* action : {m_mnufreeze, m_mnuexut, m_mnuchoices, m_mnuoptions}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
}

// True if any of the four arrays has element r, so a loop that discards rows until this fails also
// removes rows that were only partly created.
bool Form2::RowExists(int r) const {
    return m_sm.Exists(r) || m_label1.Exists(r) || m_label2.Exists(r) || m_label3.Exists(r);
}

void Form2::CreateRow(int r) {
    m_sm.Load(r);
    m_label1.Load(r);
    m_label2.Load(r);
    m_label3.Load(r);
    // The meters reach under the scroll bar's left edge; the scroll bar stays on top.
    m_vscroll1->raise();
}

// Row r must already exist through CreateRow; the arrays are indexed by display slot, not choice
// number.
void Form2::ShowRow(int r) {
    m_sm(r)->show();
    m_label1(r)->show();
    m_label2(r)->show();
    m_label3(r)->show();
}

void Form2::DiscardRow(int r) {
    m_sm.Unload(r);
    m_label1.Unload(r);
    m_label2.Unload(r);
    m_label3.Unload(r);
}

// Example with 12 choices and scroll value 4: first is 4, last is min(4+8, 12) = 12, so slots 1 to
// 9 show choices 4 to 12, and slot r's top is 300 + 350·r twips (slot 1 at 650). Slots 1 to min(n,
// 9) must exist; Choices and Tally are read from index 1 with at, which throws past their ends.
void Form2::RefreshDisplay() {
    const PollState& poll = Poll();
    const float total = VoteTotal(poll);
    const int n = poll.ChoiceCount();
    const int first = m_vscroll1->value();
    const int last = std::min(first + kRowsPerPage - 1, n);

    int r = 0;
    for (int k = first; k <= last; ++k) {
        ++r;
        const int top = kRowTopBase + kRowPitch * r;
        MoveTop(m_sm(r), top);
        MoveTop(m_label1(r), top);
        MoveTop(m_label2(r), top);
        MoveTop(m_label3(r), top);
        m_label1(r)->setText(QString::fromStdString(poll.Choices.at(k)));
        const float count = poll.Tally.at(k);
        // The count is cut to a whole number before it is shown.
        m_label2(r)->setText(QString::fromStdString(DecimalText(static_cast<long long>(count))));
        m_label3(r)->setText(
            QString::fromStdString(DecimalText(VotePercent(poll, k, total)) + kPercentSuffix));
        m_sm(r)->SetLevel(static_cast<int16_t>(MeterLevel(poll, k, total)));
    }

    const std::string& question = poll.Question;
    m_label7[kQuestionLabel]->setText(
        QString::fromStdString(question.empty() ? std::string(kNoQuestionText) : question));

    // With 12 choices the maximum becomes 12 − 8 = 4, so the last page ends on choice 12; the
    // height is the fixed 4550 twips with nine rows kept visible.
    if (n > kRowsPerPage) {
        m_vscroll1->show();
        m_vscroll1->setMaximum(n - (kRowsPerPage - 1));  // may redraw, nested
        SetOuterHeight(kHeightWithScrollBar, kRowsPerPage);
    }
    // Same as n ≤ 9 with at least one row drawn: 3 rows give 350·3 + 1400 = 2450 twips. With no
    // choices r stays 0 and the height is left as it was.
    if (r >= 1 && n < kRowsPerPage + 1) {
        SetOuterHeight(kRowPitch * r + kHeightPerRowBase, r);
    }
    if (n <= kRowsPerPage) {
        m_vscroll1->hide();
        m_vscroll1->setValue(kScrollMin);  // may redraw, nested
    }
}

// The request is stored first, so a deferred apply later uses the newest values.
void Form2::SetOuterHeight(int twips, int rowsShown) {
    m_outerHeightTwips = twips;
    m_rowsShownForHeight = rowsShown;
    // A minimised window takes its new height when it is restored.
    if (isMinimized()) {
        m_heightPending = true;
        return;
    }
    ApplyOuterHeight();
}

// Frame height minus client height; before the window is shown, or when the platform reports none,
// the fixed allowance is used.
int Form2::DecorationHeightPx() const {
    if (isVisible()) {
        const int reported = frameGeometry().height() - geometry().height();
        if (reported > 0) {
            return reported;
        }
    }
    return kDefaultDecorationPx;
}

// Client pixels are the requested outer height minus decoration and menu bar, raised if needed to
// reach the lowest drawn row's top plus the tallest template control.
void Form2::ApplyOuterHeight() {
    m_heightPending = false;
    const int menuPx = menuBar()->sizeHint().height();
    int clientPx = Px(m_outerHeightTwips) - DecorationHeightPx() - menuPx;
    if (m_rowsShownForHeight > 0) {
        // The lowest drawn row, with its tallest control, stays wholly visible.
        const int rowTop = Px(kRowTopBase + kRowPitch * m_rowsShownForHeight);
        const int tallest = std::max({m_sm(0)->height(), m_label1(0)->height(),
                                      m_label2(0)->height(), m_label3(0)->height()});
        clientPx = std::max(clientPx, rowTop + tallest);
    }
    setFixedSize(Px(kForm2ClientWidth), menuPx + clientPx);
}

void Form2::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A height asked for while minimised is applied here, once the window is no longer minimised.
    if (event->type() == QEvent::WindowStateChange && m_heightPending && !isMinimized()) {
        ApplyOuterHeight();
    }
}

// The checkable action has already flipped its own mark before this runs; each branch sets the
// mark from Frozen so the two stay in step.
void Form2::FreezeToggle() {
    PollState& poll = Poll();
    if (poll.Frozen == 1) {
        poll.Frozen = 0;
        m_mnufreeze->setChecked(false);
    } else if (poll.Frozen == 0) {
        poll.Frozen = 1;
        m_mnufreeze->setChecked(true);
    } else {
        // Neither state: nothing changes, so undo the mark the action toggled by itself.
        m_mnufreeze->setChecked(!m_mnufreeze->isChecked());
    }
}

// Modal: the poll window is blocked until the choices editor closes; the editor is given this
// window.
void Form2::OpenChoices() {
    Form3 editor(*this, this);
    editor.exec();
}

void Form2::OpenOptions() {
    Form4 options(this);
    options.exec();
}

// Answering No keeps the window open; Yes shuts the bot down through the same call as the Exit
// menu item.
void Form2::closeEvent(QCloseEvent* event) {
    const BoxAnswer answer =
        MsgBox(kExitQuestion, BoxIcon::Information, kConfirmTitle, BoxButtons::YesNo);
    if (answer != BoxAnswer::Yes) {
        event->ignore();
        return;
    }
    ShutDownBot(m_aw);
}

}  // namespace tally
