/*
 * Shows the current poll and offers its menus. A hidden template row 0 (meter, choice, count,
 * percent) is copied into display rows 1..kRowsPerPage through the PollRows interface, and
 * RefreshDisplay fills one page of them from the bot's poll record, moving a scroll bar, the
 * total, the state line and the window height to match. The bot calls back through SetRedraw after
 * a change and through SetChoicesRedraw after the choices changed, which rebuilds the rows first;
 * the destructor clears both. Menu items run inside GuardedSlot, and the ones that change the poll
 * report failures through TryChange. The window also owns the file dialog that the login window
 * borrows.
 */
#include "windows/poll_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QUrl>
#include <QVariant>
#include <QWheelEvent>
#include <algorithm>
#include <exception>
#include <string>

#include "bot/bot.h"
#include "bot/bot_session.h"
#include "common/failure.h"
#include "common/guard.h"
#include "common/numbers.h"
#include "common/result.h"
#include "common/ui.h"
#include "poll/poll_state.h"
#include "qtsupport/twips.h"
#include "settings/ini.h"
#include "windows/choices_editor.h"
#include "windows/login_window.h"
#include "windows/options_dialog.h"
#include "windows/program_icon.h"

namespace tally {
namespace {

// Header labels, HeaderLabel(0..4): caption, colour, underline, place and size.
struct HeaderSpec {
    const char* caption;
    QColor colour;
    bool underlined;
    int left, top, width, height;
};
const QColor kDarkRed(128, 0, 0);
const QColor kDarkBlue(0, 0, 128);
// Entries 0 and 2 both read "Question:"; entry 2, at kQuestionLabel, is the one RefreshDisplay
// overwrites with the question itself, so its width reaches across the window. Places are in twips
// and turned into pixels by TwipsRect.
const std::array<HeaderSpec, 5> kHeaderLabels{{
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
// The design texts live only in the template row; each copy starts with them and keeps them until
// RefreshDisplay writes the real choice, count and percent.
constexpr const char* kChoiceDesign = "[No choices selected]";
constexpr double kChoicePoints = 9;
constexpr int kChoiceLeft = 120, kChoiceTop = 4440, kChoiceWidth = 4395, kChoiceHeight = 435;
constexpr const char* kCountDesign = "0";
constexpr double kCountPoints = 12;
constexpr int kCountLeft = 4140, kCountTop = 4440, kCountWidth = 1815, kCountHeight = 375;
constexpr const char* kPercentDesign = "0%";
constexpr double kPercentPoints = 12;
constexpr int kPercentLeft = 4320, kPercentTop = 4440, kPercentWidth = 1815, kPercentHeight = 375;
constexpr const char* kPercentSuffix = "%";

// RowScrollBar.
constexpr int kScrollLeft = 9840, kScrollTop = 0, kScrollWidth = 255, kScrollHeight = 3855;
// The range starts at 1..1; RefreshDisplay raises the maximum once there are more choices than a
// page, and the value is then the number of the first choice shown.
constexpr int kScrollMin = 1;
constexpr int kScrollMax = 1;
constexpr int kScrollLargeChange = 9;
constexpr int kScrollSmallChange = 1;

// RebuildRows creates kRowsRebuilt rows and RefreshDisplay indexes rows 1..kRowsPerPage; if the
// two differed, a redraw would reach rows that were never created or leave created rows unfilled.
static_assert(kRowsRebuilt == kRowsPerPage, "a change of the choices rebuilds one page of rows");

// The poll's state, right of "Percent of vote" and left of the scroll bar, on the headers' line;
// a little lower than they are, so that its smaller letters stand on the same line as theirs.
constexpr int kStateLeft = 7380, kStateTop = 330, kStateWidth = 2400, kStateHeight = 375;
constexpr double kStatePoints = 8.25;
// The total, at the right end of the question's line; a long question ends before it.
constexpr int kTotalLeft = 7380, kTotalTop = 0, kTotalWidth = 2400, kTotalHeight = 375;
// Pixels kept free between the end of the question and the start of the total's text.
constexpr int kQuestionGapPx = 8;
// Where a label fitted to its width keeps the whole text and the width it was fitted to.
constexpr const char* kFittedTextProperty = "fittedText";
constexpr const char* kFittedWidthProperty = "fittedWidth";
// The empty poll's text, where the first rows would stand.
constexpr int kEmptyLeft = 120, kEmptyTop = 700, kEmptyWidth = 9600, kEmptyHeight = 900;

// Menus.
constexpr const char* kVotingMenu = "&Voting";
constexpr const char* kFreezeItem = "&Freeze Voting";
constexpr const char* kCloseItem = "&Close Poll";
constexpr const char* kReopenItem = "&Reopen Poll";
constexpr const char* kNewPollItem = "&New Poll\u2026";
constexpr const char* kExportItem = "&Export Results\u2026";
constexpr const char* kBoardItem = "Open Results &Board";
// The schemes of a board's address: the item opens a web page, nothing else.
constexpr const char* kBoardSchemes[] = {"http", "https"};
constexpr const char* kExitItem = "E&xit";
constexpr const char* kSetupMenu = "&Setup";
constexpr const char* kChoicesItem = "&Choices";
constexpr const char* kOptionsItem = "&Options";

// Plain text format makes a choice or question shown letter for letter, never read as markup; no
// background fill keeps labels from painting over overlapping controls.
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

// The copy takes the template's text, font, alignment, place and palette; RefreshDisplay moves it
// to its row's height and gives it its text.
QLabel* CopyLabel(const QLabel& element0) {
    QLabel* label = NewLabel(element0.parentWidget(), element0.text(), element0.font(),
                             element0.alignment(), element0.geometry());
    label->setPalette(element0.palette());
    return label;
}

// Only the top changes; the left edge stays where the template put it.
void MoveTop(QWidget* control, int topTwips) {
    control->move(control->x(), Px(topTwips));
}

}  // namespace

// The four arrays copy their element 0 when a row is loaded; BuildTemplateRow supplies element 0,
// so it has to run before any CreateRow.
PollWindow::PollWindow(Bot& bot, FileDialogUi& dialogUi, QWidget* parent)
    : QMainWindow(parent),
      m_bot(bot),
      m_dialogUi(dialogUi),
      m_fileDialog(dialogUi),
      m_meters([](const BarMeter& element0) { return element0.Copy(); }),
      m_choiceLabels(CopyLabel),
      m_countLabels(CopyLabel),
      m_percentLabels(CopyLabel) {
    setWindowTitle(QString::fromLatin1(kPollWindowCaption));
    setWindowIcon(ProgramIcon());
    setWindowFlags(kFixedWindowFlags);

    m_client = new QWidget(this);
    setCentralWidget(m_client);
    BuildHeader();
    BuildStateLabel();
    BuildTemplateRow();

    // Created after the template row, so it starts above it; CreateRow raises it again for each
    // new row.
    m_rowScrollBar = new QScrollBar(Qt::Vertical, m_client);
    m_rowScrollBar->setGeometry(TwipsRect(kScrollLeft, kScrollTop, kScrollWidth, kScrollHeight));
    m_rowScrollBar->setRange(kScrollMin, kScrollMax);
    m_rowScrollBar->setPageStep(kScrollLargeChange);
    m_rowScrollBar->setSingleStep(kScrollSmallChange);
    m_rowScrollBar->setValue(kScrollMin);
    m_rowScrollBar->hide();
    // Every change of the value redraws at once, also those RefreshDisplay makes itself.
    connect(m_rowScrollBar, &QScrollBar::valueChanged, this,
            GuardedSlot(m_bot.OperatorUi(), [this] { RefreshDisplay(); }));

    BuildMenus();

    // kPollClientHeight measures only the area under the menu bar, so the menu bar's height is
    // added to it.
    const int menuPx = menuBar()->sizeHint().height();
    setFixedSize(Px(kPollClientWidth), menuPx + Px(kPollClientHeight));

    // Hooked up last, so the bot never redraws a window whose controls are not built yet; the
    // destructor unhooks both so it never reaches a destroyed one.
    m_bot.SetRedraw([this] { RefreshDisplay(); });
    m_bot.SetChoicesRedraw([this] { RebuildAndRefresh(); });
}

PollWindow::~PollWindow() {
    m_bot.SetChoicesRedraw(nullptr);
    m_bot.SetRedraw(nullptr);
}

// The rows must exist before RefreshDisplay indexes them, hence rebuild first and fill second.
void PollWindow::RebuildAndRefresh() {
    RebuildRows(*this);
    RefreshDisplay();
}

// Every field is set on each call, so the dialog shows the voting-file settings whatever was set
// before; after a true result FileName holds the chosen path, which NewPoll reads.
bool PollWindow::BrowseVotingFile() {
    m_fileDialog.Flags = kVotingFileDialogFlags;
    m_fileDialog.DialogTitle = kVotingFileDialogTitle;
    m_fileDialog.Filter = kVotingFileFilter;
    m_fileDialog.DefaultExt = kVotingFileDefaultExt;
    return m_fileDialog.ShowOpen();
}

void PollWindow::BuildHeader() {
    for (size_t i = 0; i < kHeaderLabels.size(); ++i) {
        const HeaderSpec& header = kHeaderLabels[i];
        QLabel* label = NewLabel(m_client, QString::fromLatin1(header.caption),
                                 ArialFont(kHeaderPoints, true, header.underlined),
                                 Qt::AlignLeft | Qt::AlignTop,
                                 TwipsRect(header.left, header.top, header.width, header.height));
        // The colour goes through the palette's WindowText, the role a label draws its text with.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, header.colour);
        label->setPalette(palette);
        m_headerLabels[i] = label;
    }
}

// The state and the total start hidden: ShowPollState shows the state only when it has text,
// RefreshDisplay shows the total only when the poll is not empty. The empty poll's text wraps over
// several lines.
void PollWindow::BuildStateLabel() {
    m_stateLabel =
        NewLabel(m_client, QString(), ArialFont(kStatePoints, true), Qt::AlignRight | Qt::AlignTop,
                 TwipsRect(kStateLeft, kStateTop, kStateWidth, kStateHeight));
    QPalette palette = m_stateLabel->palette();
    palette.setColor(QPalette::WindowText, kDarkRed);
    m_stateLabel->setPalette(palette);
    m_stateLabel->hide();

    m_totalLabel =
        NewLabel(m_client, QString(), ArialFont(kHeaderPoints, true), Qt::AlignRight | Qt::AlignTop,
                 TwipsRect(kTotalLeft, kTotalTop, kTotalWidth, kTotalHeight));
    palette = m_totalLabel->palette();
    palette.setColor(QPalette::WindowText, kDarkBlue);
    m_totalLabel->setPalette(palette);
    m_totalLabel->hide();

    m_emptyPollLabel = NewLabel(m_client, QString::fromUtf8(kEmptyPollText),
                                ArialFont(kChoicePoints, true), Qt::AlignLeft | Qt::AlignTop,
                                TwipsRect(kEmptyLeft, kEmptyTop, kEmptyWidth, kEmptyHeight));
    m_emptyPollLabel->setWordWrap(true);
    m_emptyPollLabel->hide();
}

// Row 0 is never shown; it only serves as the pattern that CreateRow copies.
void PollWindow::BuildTemplateRow() {
    auto* meter = new BarMeter(m_client);
    meter->setGeometry(TwipsRect(kMeterLeft, kMeterTop, kMeterWidth, kMeterHeight));
    meter->hide();
    m_meters.SetTemplate(meter);

    QLabel* label1 = NewLabel(m_client, QString::fromLatin1(kChoiceDesign),
                              ArialFont(kChoicePoints, true), Qt::AlignLeft | Qt::AlignTop,
                              TwipsRect(kChoiceLeft, kChoiceTop, kChoiceWidth, kChoiceHeight));
    QLabel* label2 = NewLabel(m_client, QString::fromLatin1(kCountDesign),
                              ArialFont(kCountPoints, true), Qt::AlignHCenter | Qt::AlignTop,
                              TwipsRect(kCountLeft, kCountTop, kCountWidth, kCountHeight));
    QLabel* label3 = NewLabel(m_client, QString::fromLatin1(kPercentDesign),
                              ArialFont(kPercentPoints, true), Qt::AlignRight | Qt::AlignTop,
                              TwipsRect(kPercentLeft, kPercentTop, kPercentWidth, kPercentHeight));
    for (QLabel* label : {label1, label2, label3}) {
        label->hide();
    }
    // Labels are drawn from their top; the choice's smaller letters go lower by the difference
    // of the two fonts' ascents, so that its text and the count stand on one line.
    m_choiceBaselineShiftPx = label2->fontMetrics().ascent() - label1->fontMetrics().ascent();
    m_choiceLabels.SetTemplate(label1);
    m_countLabels.SetTemplate(label2);
    m_percentLabels.SetTemplate(label3);
}

// Reopen stays disabled until ShowPollState finds the poll closed, and the board item until
// SetBoardUrl gets an address. Exit, like closing the window, asks first and leaves the shutting
// down to the bot.
void PollWindow::BuildMenus() {
    m_votingMenu = menuBar()->addMenu(QString::fromLatin1(kVotingMenu));
    m_freezeAction = m_votingMenu->addAction(QString::fromLatin1(kFreezeItem));
    m_freezeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    m_freezeAction->setCheckable(true);
    m_freezeAction->setChecked(false);
    connect(m_freezeAction, &QAction::triggered, this,
            GuardedSlot(m_bot.OperatorUi(), [this] { FreezeToggle(); }));
    m_votingMenu->addSeparator();
    m_closeAction = m_votingMenu->addAction(QString::fromUtf8(kCloseItem));
    connect(m_closeAction, &QAction::triggered, this,
            GuardedSlot(m_bot.OperatorUi(), [this] { ClosePollNow(); }));
    m_reopenAction = m_votingMenu->addAction(QString::fromUtf8(kReopenItem));
    m_reopenAction->setEnabled(false);
    connect(m_reopenAction, &QAction::triggered, this,
            GuardedSlot(m_bot.OperatorUi(), [this] { ReopenPollNow(); }));
    m_votingMenu->addSeparator();
    m_newPollAction = m_votingMenu->addAction(QString::fromUtf8(kNewPollItem));
    m_newPollAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_newPollAction, &QAction::triggered, this,
            GuardedSlot(m_bot.OperatorUi(), [this] { NewPoll(); }));
    m_exportAction = m_votingMenu->addAction(QString::fromUtf8(kExportItem));
    connect(m_exportAction, &QAction::triggered, this,
            GuardedSlot(m_bot.OperatorUi(), [this] { ExportResults(); }));
    m_boardAction = m_votingMenu->addAction(QString::fromLatin1(kBoardItem));
    m_boardAction->setEnabled(false);
    connect(m_boardAction, &QAction::triggered, this,
            GuardedSlot(m_bot.OperatorUi(), [this] { OpenBoard(); }));
    m_votingMenu->addSeparator();
    m_exitAction = m_votingMenu->addAction(QString::fromLatin1(kExitItem));
    m_exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(m_exitAction, &QAction::triggered, this, GuardedSlot(m_bot.OperatorUi(), [this] {
                if (Confirmed(kExitQuestion))
                    m_bot.ShutDown();
            }));

    m_setupMenu = menuBar()->addMenu(QString::fromLatin1(kSetupMenu));
    m_choicesAction = m_setupMenu->addAction(QString::fromLatin1(kChoicesItem));
    m_choicesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(m_choicesAction, &QAction::triggered, this,
            GuardedSlot(m_bot.OperatorUi(), [this] { OpenChoices(); }));
    m_optionsAction = m_setupMenu->addAction(QString::fromLatin1(kOptionsItem));
    m_optionsAction->setShortcut(QKeySequence(Qt::Key_F1));
    connect(m_optionsAction, &QAction::triggered, this,
            GuardedSlot(m_bot.OperatorUi(), [this] { OpenOptions(); }));

    // The shortcuts work while the window is active, whether or not a menu is open.
    for (QAction* action :
         {m_freezeAction, m_newPollAction, m_exitAction, m_choicesAction, m_optionsAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
}

// A row counts as present while any of its four controls exists, so a half-discarded row still
// counts.
bool PollWindow::RowExists(int r) const {
    return m_meters.Exists(r) || m_choiceLabels.Exists(r) || m_countLabels.Exists(r) ||
           m_percentLabels.Exists(r);
}

// Loaded in the row's order; if a load fails partway, the controls already loaded stay.
void PollWindow::CreateRow(int r) {
    m_meters.Load(r);
    m_choiceLabels.Load(r);
    m_countLabels.Load(r);
    m_percentLabels.Load(r);
    // The meters reach under the scroll bar's left edge; the scroll bar stays on top.
    m_rowScrollBar->raise();
}

void PollWindow::ShowRow(int r) {
    m_meters(r)->show();
    m_choiceLabels(r)->show();
    m_countLabels(r)->show();
    m_percentLabels(r)->show();
}

// Unloaded in the row's order, the order PollRows asks DiscardRow to keep.
void PollWindow::DiscardRow(int r) {
    m_meters.Unload(r);
    m_choiceLabels.Unload(r);
    m_countLabels.Unload(r);
    m_percentLabels.Unload(r);
}

// Choice k is drawn in row r = k - first + 1. With 12 choices and 9 rows a page, the maximum
// becomes 12 - 8 = 4, and at value 4 choices 4..12 fill rows 1..9. With no choices the loop does
// not run and r stays 0, so the height is left as it was.
void PollWindow::RefreshDisplay() {
    const PollState& poll = m_bot.Poll();
    const float total = VoteTotal(poll);
    const int n = poll.ChoiceCount();
    const int first = m_rowScrollBar->value();
    const int last = std::min(first + kRowsPerPage - 1, n);

    int r = 0;
    for (int k = first; k <= last; ++k) {
        ++r;
        const int top = kRowTopBase + kRowPitch * r;
        QLabel* choiceLabel = m_choiceLabels(r);
        MoveTop(m_meters(r), top);
        choiceLabel->move(choiceLabel->x(), Px(top) + m_choiceBaselineShiftPx);
        MoveTop(m_countLabels(r), top);
        MoveTop(m_percentLabels(r), top);
        SetFittedText(choiceLabel, QString::fromStdString(poll.choices.at(k)),
                      choiceLabel->width());
        // The tally is kept as float; the count shows its whole part only.
        const float count = poll.tally.at(k);
        m_countLabels(r)->setText(
            QString::fromStdString(DecimalText(static_cast<long long>(count))));
        m_percentLabels(r)->setText(
            QString::fromStdString(DecimalText(VotePercent(poll, k, total)) + kPercentSuffix));
        m_meters(r)->SetLevel(static_cast<int16_t>(MeterLevel(poll, k, total)));
    }

    const std::string& question = poll.question;
    // An empty poll has neither question nor choices: the total is hidden, the question label
    // keeps its own width, and the empty poll's text stands where the rows would.
    const bool emptyPoll = question.empty() && n == 0;
    QLabel* questionLabel = m_headerLabels[kQuestionLabel];
    // The true number of votes (VoteTotal is the percentages' divisor, at least 1).
    m_totalLabel->setText(
        QString::fromLatin1(kTotalVotesPrefix) +
        QString::fromStdString(DecimalText(static_cast<long long>(CountedVotes(poll)))));
    m_totalLabel->setVisible(!emptyPoll);
    // The question ends before the total's text.
    const int totalLeft = m_totalLabel->x() + m_totalLabel->width() -
                          m_totalLabel->fontMetrics().horizontalAdvance(m_totalLabel->text());
    const int questionWidth =
        emptyPoll ? questionLabel->width() : totalLeft - kQuestionGapPx - questionLabel->x();
    SetFittedText(
        questionLabel,
        QString::fromStdString(question.empty() ? std::string(kNoQuestionText) : question),
        questionWidth);
    m_emptyPollLabel->setVisible(emptyPoll);

    // More choices than a page: the scroll bar appears and the height is the full page's. From 1
    // to 9 choices the height fits exactly r rows, and the scroll bar is hidden and set back to
    // the first choice.
    if (n > kRowsPerPage) {
        m_rowScrollBar->show();
        m_rowScrollBar->setMaximum(n - (kRowsPerPage - 1));  // may redraw, nested
        SetOuterHeight(kHeightWithScrollBar, kRowsPerPage);
    }
    if (r >= 1 && n < kRowsPerPage + 1) {
        SetOuterHeight(kRowPitch * r + kHeightPerRowBase, r);
    }
    ShowPollState();
    if (n <= kRowsPerPage) {
        m_rowScrollBar->hide();
        m_rowScrollBar->setValue(kScrollMin);  // may redraw, nested
    }
}

// Closed outranks paused, which outranks a closing time; with none of these the label is hidden. A
// frozen value other than kPollFrozen counts as not frozen here.
void PollWindow::ShowPollState() {
    const PollState& poll = m_bot.Poll();
    const PollSettings& settings = poll.settings;
    // An owner may freeze, close or reopen by whisper: the menu follows the record.
    m_freezeAction->setChecked(poll.frozen == kPollFrozen);
    m_closeAction->setEnabled(!settings.closed);
    m_reopenAction->setEnabled(settings.closed);

    QString state;
    if (settings.closed) {
        state = QString::fromLatin1(kVotingClosedText);
    } else if (poll.frozen == kPollFrozen) {
        state = QString::fromLatin1(kVotingPausedText);
    } else if (settings.closes) {
        // Formatted when the closing time changes, not again on every vote's redraw.
        if (m_closesShown != settings.closes) {
            const QDateTime closes = QDateTime::fromSecsSinceEpoch(*settings.closes).toLocalTime();
            m_closesText = QString::fromLatin1(kVotingClosesPrefix) +
                           QLocale::c().toString(closes, QString::fromLatin1(kClosingTimeFormat));
            m_closesShown = settings.closes;
        }
        state = m_closesText;
    }
    m_stateLabel->setText(state);
    m_stateLabel->setVisible(!state.isEmpty());
}

// The whole text and the width it was fitted to are kept as properties on the label. When the text
// is cut short with an ellipsis, the tool tip shows it in full; otherwise the tool tip is cleared.
void PollWindow::SetFittedText(QLabel* label, const QString& text, int width) {
    // Most redraws are votes, which change neither a choice nor the question: the label keeps
    // what it was fitted from, and only a new text or width is measured again.
    const QVariant fittedWidth = label->property(kFittedWidthProperty);
    if (fittedWidth.isValid() && fittedWidth.toInt() == width &&
        label->property(kFittedTextProperty).toString() == text) {
        return;
    }
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, width);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
    label->setProperty(kFittedTextProperty, text);
    label->setProperty(kFittedWidthProperty, width);
}

// While the scroll bar shows, a wheel turn anywhere in the window scrolls the rows; otherwise the
// window handles the wheel as usual.
void PollWindow::wheelEvent(QWheelEvent* event) {
    if (!m_rowScrollBar->isVisible()) {
        QMainWindow::wheelEvent(event);
        return;
    }
    QCoreApplication::sendEvent(m_rowScrollBar, event);
}

// The target is stored even while minimised, so the latest one is the one applied at restore.
void PollWindow::SetOuterHeight(int twips, int rowsShown) {
    m_outerHeightTwips = twips;
    m_rowsShownForHeight = rowsShown;
    // A minimised window takes its new height when it is restored.
    if (isMinimized()) {
        m_heightPending = true;
        return;
    }
    ApplyOuterHeight();
}

// The frame's extra height is known only once the window is shown and the platform reports a
// positive value; until then the fixed default is used.
int PollWindow::DecorationHeightPx() const {
    if (isVisible()) {
        const int reported = frameGeometry().height() - geometry().height();
        if (reported > 0) {
            return reported;
        }
    }
    return kDefaultDecorationPx;
}

// The outer height in twips, less the frame and the menu bar, gives the client height; it is then
// raised if needed so the lowest row's top plus its tallest control fits. The choice label counts
// with its baseline shift, because it is drawn that much lower.
void PollWindow::ApplyOuterHeight() {
    m_heightPending = false;
    const int menuPx = menuBar()->sizeHint().height();
    int clientPx = Px(m_outerHeightTwips) - DecorationHeightPx() - menuPx;
    if (m_rowsShownForHeight > 0) {
        // The lowest drawn row, with its tallest control, stays wholly visible.
        const int rowTop = Px(kRowTopBase + kRowPitch * m_rowsShownForHeight);
        const int tallest =
            std::max({m_meters(0)->height(), m_choiceLabels(0)->height() + m_choiceBaselineShiftPx,
                      m_countLabels(0)->height(), m_percentLabels(0)->height()});
        clientPx = std::max(clientPx, rowTop + tallest);
    }
    setFixedSize(Px(kPollClientWidth), menuPx + clientPx);
}

// A height set while the window was minimised is applied once a state change leaves it no longer
// minimised.
void PollWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_heightPending && !isMinimized()) {
        ApplyOuterHeight();
    }
}

// The action toggles its own check mark before this runs, so the mark is always reset from the
// record afterwards. The record's frozen value may also hold neither 0 nor kPollFrozen, from a
// hand-edited file; then nothing is changed.
void PollWindow::FreezeToggle() {
    const PollState& poll = m_bot.Poll();
    if (poll.frozen == kPollFrozen || poll.frozen == 0) {
        const bool freeze = poll.frozen != kPollFrozen;
        TryChange(kFreezeFailedText, [&] { m_bot.SetFrozen(freeze); });
        // The redraw set the mark; after a failure it goes back to the record's state.
        m_freezeAction->setChecked(m_bot.Poll().frozen == kPollFrozen);
    } else {
        // Neither state: nothing changes, so undo the mark the action toggled by itself.
        m_freezeAction->setChecked(!m_freezeAction->isChecked());
    }
}

// The failure is reported under the what text and not thrown on, so the caller carries on, as
// FreezeToggle does to resync its mark.
template <typename Change>
void PollWindow::TryChange(const char* what, Change change) {
    try {
        change();
    } catch (const std::exception& error) {
        m_bot.OperatorUi().ErrorBox(std::string(what) + kBoxLineBreak + DescriptionOf(error));
    }
}

// Only a Yes answer counts; No or any other answer returns false.
bool PollWindow::Confirmed(const char* question) {
    return m_bot.OperatorUi().MsgBox(question, BoxIcon::Question, kConfirmTitle,
                                     BoxButtons::YesNo) == BoxAnswer::Yes;
}

void PollWindow::ClosePollNow() {
    if (!Confirmed(kClosePollQuestion))
        return;
    TryChange(kCloseFailedText, [this] { m_bot.ClosePoll(); });
}

void PollWindow::ReopenPollNow() {
    TryChange(kReopenFailedText, [this] { m_bot.ReopenPoll(); });
}

// switched turns true only when SwitchPoll returned without throwing, so the voting file is kept
// only for a poll that really changed, and only when a keeper is set. The notice is shown even
// when keeping the file failed and was reported.
void PollWindow::NewPoll() {
    if (!BrowseVotingFile()) {
        return;
    }
    Notice notice;
    bool switched = false;
    TryChange(kNewPollFailedText, [this, &notice, &switched] {
        notice = m_bot.SwitchPoll(m_fileDialog.FileName);
        switched = true;
    });
    // The next start, of the program or of the bot without windows, runs the same poll.
    if (switched && m_keepVotingFile) {
        TryChange(kVotingFileNotKeptText, [this] { m_keepVotingFile(m_bot.Poll().resultsFile); });
    }
    if (notice) {
        m_bot.OperatorUi().Notify({notice.Text(), BoxIcon::Information, kProgramTitle});
    }
}

// Any RuntimeError while reading config.ini gives an empty address, while other exceptions pass
// on. An address counts only if it parses strictly, has the scheme http or https, and has a host;
// anything else gives an empty string, which leaves the board item disabled through SetBoardUrl.
std::string BoardUrlIn(IniFiles& config, const std::string& configFile) {
    std::string url;
    try {
        url = config.Find(kBoardSection, kBoardUrlKey, configFile).value_or(std::string());
    } catch (const RuntimeError&) {
        return {};
    }
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    for (const char* scheme : kBoardSchemes)
        if (parsed.isValid() && parsed.scheme() == QLatin1String(scheme) &&
            !parsed.host().isEmpty())
            return url;
    return {};
}

void PollWindow::SetBoardUrl(const std::string& url) {
    m_boardUrl = url;
    m_boardAction->setEnabled(!m_boardUrl.empty());
}

// An empty address does nothing, so triggering a disabled item is harmless.
void PollWindow::OpenBoard() {
    if (!m_boardUrl.empty())
        QDesktopServices::openUrl(QUrl(QString::fromStdString(m_boardUrl)));
}

// A cancelled save dialog returns no path, and nothing is written.
void PollWindow::ExportResults() {
    const PollState& poll = m_bot.Poll();
    // Offered beside the voting file, under its name: "votes.txt" gives "votes.csv".
    const QFileInfo votingFile(QString::fromStdString(poll.resultsFile));
    const QString offered = votingFile.dir().filePath(
        votingFile.completeBaseName() + QLatin1Char('.') + QString::fromLatin1(kExportSuffix));
    const std::optional<std::string> path = m_dialogUi.ShowSave(
        {kExportDialogTitle, kExportFilter, kExportSuffix, offered.toStdString()});
    if (!path) {
        return;
    }
    TryChange(kExportFailedText, [&] { m_bot.ExportResults(*path); });
}

// Both dialogs are modal and live on the stack, destroyed as soon as exec returns.
void PollWindow::OpenChoices() {
    ChoicesEditor editor(m_bot, this);
    editor.exec();
}

void PollWindow::OpenOptions() {
    OptionsDialog options(m_bot, this);
    options.exec();
}

// The close is always ignored here; only the bot's ShutDown, after a Yes answer, ends the program,
// and any failure in between goes to the operator through Guarded.
void PollWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    Guarded(m_bot.OperatorUi(), [this] {
        const BoxAnswer answer = m_bot.OperatorUi().MsgBox(kExitQuestion, BoxIcon::Information,
                                                           kConfirmTitle, BoxButtons::YesNo);
        if (answer == BoxAnswer::Yes)
            m_bot.ShutDown();
    });
}

}  // namespace tally
