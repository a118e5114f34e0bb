/*
 * A modal dialog in which the operator edits the poll's question, numbered choices, closing time
 * and the hide-results and allow-change flags. The constructor places every control at fixed twips
 * positions, wires the buttons and ends with Load, which fills the controls from the bot's poll
 * record and remembers the loaded question, closing-time text and each choice's exact bytes. Add
 * and Remove change only the list, keeping its numbering continuous. Save checks the closing time,
 * builds the choices from the list, keeping the remembered bytes where nothing was edited, and
 * hands question, choices and settings to Bot::SaveChoices in one call, closing the dialog only if
 * that call succeeds.
 */
#include "windows/choices_editor.h"

#include <QByteArray>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <exception>
#include <iterator>
#include <optional>

#include "bot/bot.h"
#include "common/failure.h"
#include "common/guard.h"
#include "common/ui.h"
#include "poll/poll_settings.h"
#include "poll/poll_state.h"
#include "qtsupport/twips.h"

namespace tally {
namespace {

constexpr const char* kCaption = "Edit Choices";
constexpr int kClientWidth = 7515;
// In the same twips units as the TwipsRect placements below; Px converts them for the fixed size.
constexpr int kClientHeight = 4770;

constexpr const char* kQuestionCaption = "&Question:";
constexpr const char* kChoicesCaption = "&Answer choices:";
constexpr const char* kAddCaption = "A&dd";
constexpr const char* kRemoveCaption = "&Remove";
constexpr const char* kOkCaption = "&OK";
constexpr const char* kCancelCaption = "&Cancel";
constexpr const char* kClosesCaption = "C&loses at:";
constexpr const char* kClosesPlaceholder =
    "such as 2026-12-24T18:00:00Z; empty for no closing time";
constexpr const char* kClosesTip =
    "The date and time the poll closes, with Z for UTC or an offset from UTC such as +01:00. "
    "At that time the bot says the final results in public chat.";
constexpr const char* kHideResultsCaption = "&Hide results until the poll closes";
constexpr const char* kAllowChangeCaption = "Allow voters to change their &vote";

constexpr const char* kBadClosingTime =
    "The closing time must be a date and time with Z or an offset from UTC, such as "
    "2026-12-24T18:00:00Z or 2026-12-24T19:00+01:00, or nothing for no closing time.  Nothing "
    "was saved.";

constexpr const char* kNoSelection = "Please select an item to remove.";

// Where an item loaded from the record keeps its exact bytes, so that a Save without changes
// to it writes back what was read even when that is not valid UTF-8.
constexpr int kStoredTextRole = Qt::UserRole;

// A choice item is numbered as every choice is (NumberedChoice: "2: Blue").
QString NumberedItem(int number, const QString& wording) {
    // Going through NumberedChoice gives added and renumbered items the same form as the choices
    // the record holds.
    return QString::fromStdString(NumberedChoice(number, wording.toStdString()));
}

// What the renumbering walk keeps of an item: its wording (ChoiceWording).
QString Remainder(const QString& item) {
    // Used with NumberedItem in Remove: the old number is stripped and the wording renumbered.
    return QString::fromStdString(ChoiceWording(item.toStdString()));
}

}  // namespace

ChoicesEditor::ChoicesEditor(Bot& bot, QWidget* parent) : QDialog(parent), m_bot(bot) {
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowFlags(kTitleOnlyDialogFlags);
    setFixedSize(Px(kClientWidth), Px(kClientHeight));

    const QFont textFont = ArialFont(kTextPoints);
    const QFont labelFont = ArialFont(kTextPoints, /*bold=*/true);

    // Created in the layout table's order; a later control lies above an earlier one where they
    // overlap, as the labels' transparent backgrounds expect.
    m_questionCaption = new QLabel(QString::fromLatin1(kQuestionCaption), this);
    m_questionCaption->setGeometry(TwipsRect(120, 120, 2235, 375));
    m_question = new QLineEdit(this);
    m_question->setGeometry(TwipsRect(1140, 60, 5175, 375));
    m_choicesCaption = new QLabel(QString::fromLatin1(kChoicesCaption), this);
    m_choicesCaption->setGeometry(TwipsRect(120, 480, 2235, 375));
    m_choiceList = new QListWidget(this);
    m_choiceList->setGeometry(TwipsRect(60, 780, 6255, 2205));
    m_newChoice = new QLineEdit(this);
    m_newChoice->setGeometry(TwipsRect(60, 3060, 6255, 375));
    m_add = NewButton(this, kAddCaption, TwipsRect(6420, 3060, 1035, 375));
    m_remove = NewButton(this, kRemoveCaption, TwipsRect(6420, 3480, 1035, 375));
    m_ok = NewButton(this, kOkCaption, TwipsRect(6420, 60, 1035, 375));
    m_cancel = NewButton(this, kCancelCaption, TwipsRect(6420, 480, 1035, 375));
    m_closesCaption = new QLabel(QString::fromLatin1(kClosesCaption), this);
    m_closesCaption->setGeometry(TwipsRect(120, 3600, 2235, 375));
    m_closes = new QLineEdit(this);
    m_closes->setGeometry(TwipsRect(1140, 3540, 5175, 375));
    m_closes->setPlaceholderText(QString::fromLatin1(kClosesPlaceholder));
    m_closes->setToolTip(QString::fromLatin1(kClosesTip));
    m_hideResults = new QCheckBox(QString::fromLatin1(kHideResultsCaption), this);
    m_hideResults->setGeometry(TwipsRect(60, 3990, 6255, 315));
    m_allowChange = new QCheckBox(QString::fromLatin1(kAllowChangeCaption), this);
    m_allowChange->setGeometry(TwipsRect(60, 4350, 6255, 315));
    // The check boxes use the button point size, not the text size of the edit boxes.
    for (QCheckBox* check : {m_hideResults, m_allowChange}) {
        check->setFont(ArialFont(kButtonPoints));
    }

    for (QLabel* label : {m_questionCaption, m_choicesCaption, m_closesCaption}) {
        label->setFont(labelFont);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // With a buddy, each caption's & mnemonic moves the focus to its box: Alt+Q goes to the
    // question.
    m_questionCaption->setBuddy(m_question);
    m_choicesCaption->setBuddy(m_choiceList);
    m_closesCaption->setBuddy(m_closes);
    for (QWidget* box : {static_cast<QWidget*>(m_question), static_cast<QWidget*>(m_choiceList),
                         static_cast<QWidget*>(m_newChoice), static_cast<QWidget*>(m_closes)}) {
        box->setFont(textFont);
    }
    m_choiceList->setSelectionMode(QAbstractItemView::SingleSelection);
    // OK is the default: Enter saves, except in the add box (where it adds) and on a button
    // that has the focus (which it presses). Escape cancels, as Cancel does.
    for (QPushButton* button : {m_add, m_remove, m_ok, m_cancel}) {
        // An auto-default button takes Enter while it has the focus; OK takes it otherwise.
        button->setAutoDefault(true);
    }
    m_ok->setDefault(true);

    // Top to bottom; Add and Remove right after the box they act on, OK and Cancel last.
    QWidget* order[] = {m_question, m_choiceList,  m_newChoice,   m_add, m_remove,
                        m_closes,   m_hideResults, m_allowChange, m_ok,  m_cancel};
    // Linking each control to the next sets the whole chain; the loop stops one short so order[i +
    // 1] stays in range.
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }

    Ui& ui = m_bot.OperatorUi();
    connect(m_add, &QPushButton::clicked, this, GuardedSlot(ui, [this] { Add(); }));
    // The filter catches Enter in the add box before the dialog's default button can take it.
    m_newChoice->installEventFilter(this);
    connect(m_remove, &QPushButton::clicked, this, GuardedSlot(ui, [this] { Remove(); }));
    connect(m_ok, &QPushButton::clicked, this, GuardedSlot(ui, [this] { Save(); }));
    connect(m_cancel, &QPushButton::clicked, this, &ChoicesEditor::reject);

    // Load comes last, once every control it fills exists.
    Load();
}

void ChoicesEditor::Load() {
    const PollState& poll = m_bot.Poll();
    // Choices are numbered from 1; Save builds its vector the same way, leaving index 0 empty.
    for (int i = 1; i <= poll.ChoiceCount(); ++i) {
        const std::string& text = poll.choices[i];
        auto* item = new QListWidgetItem(QString::fromStdString(text), m_choiceList);
        // Display text is decoded as UTF-8 and may not give back the same bytes, so the raw record
        // text is kept beside it for ItemText.
        item->setData(kStoredTextRole, QByteArray::fromStdString(text));
    }
    m_loadedQuestion = poll.question;
    m_question->setText(QString::fromStdString(poll.question));
    // No row is current after loading, so Remove needs a selection first.
    m_choiceList->setCurrentRow(-1);
    m_newChoice->clear();

    const PollSettings& settings = poll.settings;
    // The text shown at opening is kept so ClosingTime can tell whether the operator changed it.
    m_loadedCloses =
        settings.closes ? QString::fromStdString(ClosingTimeText(*settings.closes)) : QString();
    m_closes->setText(m_loadedCloses);
    m_hideResults->setChecked(settings.hideResults);
    m_allowChange->setChecked(settings.allowChange);
}

QStringList ChoicesEditor::Items() const {
    QStringList items;
    for (int row = 0; row < m_choiceList->count(); ++row) {
        items << m_choiceList->item(row)->text();
    }
    return items;
}

void ChoicesEditor::Add() {
    // With three items the new one becomes "4: ..."; an empty add box still adds an item.
    const int number = m_choiceList->count() + 1;
    // A new item has no stored bytes, so Save writes its shown text.
    new QListWidgetItem(NumberedItem(number, m_newChoice->text()), m_choiceList);
    m_newChoice->clear();
}

void ChoicesEditor::Remove() {
    const QList<QListWidgetItem*> selected = m_choiceList->selectedItems();
    if (selected.isEmpty()) {
        m_bot.OperatorUi().ErrorBox(kNoSelection);
        return;
    }
    // The list allows single selection only, so the first selected item is the one to remove.
    const int s = m_choiceList->row(selected.front());
    // Every item behind the removed one moves up one place and takes the number of that place.
    for (int j = s + 1; j < m_choiceList->count(); ++j) {
        QListWidgetItem* item = m_choiceList->item(j);
        item->setText(NumberedItem(j, Remainder(item->text())));
        // The stored bytes still carry the old number, so they are dropped and Save writes the new
        // text.
        item->setData(kStoredTextRole, QVariant());
    }
    // takeItem only detaches the item from the list; delete frees it.
    delete m_choiceList->takeItem(s);
    m_choiceList->clearSelection();
    m_choiceList->setCurrentRow(-1);
}

std::string ChoicesEditor::QuestionText() const {
    // isModified is set by typing, not by setText, so a question the operator never edited is
    // saved with its loaded bytes.
    return m_question->isModified() ? m_question->text().toStdString() : m_loadedQuestion;
}

std::string ChoicesEditor::ItemText(int row) const {
    const QListWidgetItem* item = m_choiceList->item(row);
    const QVariant stored = item->data(kStoredTextRole);
    // Items added, or renumbered by Remove, have no stored bytes and are saved as shown.
    return stored.isValid() ? stored.toByteArray().toStdString() : item->text().toStdString();
}

bool ChoicesEditor::ClosingTime(std::optional<int64_t>& closes) const {
    // Trimming means spaces alone around the loaded text do not count as a change.
    const QString text = m_closes->text().trimmed();
    if (text == m_loadedCloses) {
        // The record's current value is used, not the one loaded, so a change made while the
        // dialog was open survives.
        closes = m_bot.Poll().settings.closes;
        return true;
    }
    // Clearing the box removes the closing time.
    if (text.isEmpty()) {
        closes.reset();
        return true;
    }
    closes = ParseClosingTime(text.toStdString());
    // A text that does not parse leaves closes empty and returns false, and Save refuses before
    // writing.
    return closes.has_value();
}

void ChoicesEditor::Save() {
    // Starting from a copy keeps every setting the dialog does not show.
    PollSettings settings = m_bot.Poll().settings;  // closed or open stays as the poll is now
    if (!ClosingTime(settings.closes)) {
        m_bot.OperatorUi().ErrorBox(kBadClosingTime);
        // The bad text is focused and selected so the operator can type over it.
        m_closes->setFocus();
        m_closes->selectAll();
        return;
    }
    settings.hideResults = m_hideResults->isChecked();
    settings.allowChange = m_allowChange->isChecked();

    // Slot 0 stays empty; row r of the list goes to index r + 1, as Load read them.
    std::vector<std::string> choices(static_cast<size_t>(m_choiceList->count()) + 1);
    for (int row = 0; row < m_choiceList->count(); ++row) {
        choices[static_cast<size_t>(row) + 1] = ItemText(row);
    }
    try {
        // One atomic write of both sections: until it has succeeded nothing else changes.
        m_bot.SaveChoices(QuestionText(), std::move(choices), settings);
    } catch (const std::exception& error) {
        // The failure is shown and the dialog stays open with its edits, so OK can be tried again.
        m_bot.OperatorUi().MsgBox(DescriptionOf(error));
        return;
    }
    // The dialog closes only after the write succeeded.
    accept();
}

bool ChoicesEditor::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the add box adds its text, and goes no further: it does not save the editor.
    if (watched == m_newChoice && event->type() == QEvent::KeyPress) {
        // The cast holds because the event type was checked as KeyPress just above.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guarded(m_bot.OperatorUi(), [this] { Add(); });
            // Returning true consumes the key, so the default OK button never sees it and the
            // dialog is not saved.
            return true;
        }
    }
    // Every other event, and every other key, goes on as usual.
    return QDialog::eventFilter(watched, event);
}

}  // namespace tally
