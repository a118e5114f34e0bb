#include "windows/choices_editor.h"

#include <QByteArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <exception>

#include "bot/bot.h"
#include "common/failure.h"
#include "common/guard.h"
#include "common/ui.h"
#include "poll/poll_state.h"
#include "poll/voting_file.h"
#include "settings/ini.h"
#include "windows/twips.h"

namespace tally {
namespace {

constexpr const char* kCaption = "Edit Choices";
constexpr int kClientWidth = 7515;
constexpr int kClientHeight = 3870;

constexpr const char* kQuestionCaption = "&Question:";
constexpr const char* kChoicesCaption = "&Answer choices:";
constexpr const char* kAddCaption = "&Add";
constexpr const char* kRemoveCaption = "&Remove";
constexpr const char* kOkCaption = "&OK";
constexpr const char* kCancelCaption = "&Cancel";

constexpr const char* kNoSelection = "Please select an item to remove.";

// A choice item is its 1-based number, this separator, then its wording.
constexpr const char* kItemSeparator = ": ";

// The display rows that a Save rebuilds: one page of the poll window.
constexpr int kRowsRebuilt = 9;

// Where an item loaded from the record keeps its exact bytes, so that a Save without changes
// to it writes back what was read even when that is not valid UTF-8.
constexpr int kStoredTextRole = Qt::UserRole;

QString NumberedItem(int number, const QString& wording) {
    return QString::number(number) + QString::fromLatin1(kItemSeparator) + wording;
}

// What the renumbering walk keeps of an item: its text from the second character after its
// first colon on (the colon and the blank behind it are dropped); for an item without a colon,
// its text from its second character on.
QString Remainder(const QString& item) {
    const qsizetype colon = item.indexOf(QLatin1Char(':'));
    const qsizetype from = colon < 0 ? 1 : colon + 2;
    return from >= item.size() ? QString() : item.mid(from);
}

}  // namespace

ChoicesEditor::ChoicesEditor(PollRows& rows, Bot& bot, QWidget* parent)
    : QDialog(parent), m_rows(rows), m_bot(bot) {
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

    for (QLabel* label : {m_questionCaption, m_choicesCaption}) {
        label->setFont(labelFont);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    m_questionCaption->setBuddy(m_question);
    m_choicesCaption->setBuddy(m_choiceList);
    for (QWidget* box : {static_cast<QWidget*>(m_question), static_cast<QWidget*>(m_choiceList),
                         static_cast<QWidget*>(m_newChoice)}) {
        box->setFont(textFont);
    }
    m_choiceList->setSelectionMode(QAbstractItemView::SingleSelection);
    // No button is the default: Enter means nothing except in the add box.
    for (QPushButton* button : {m_add, m_remove, m_ok, m_cancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    setTabOrder(m_question, m_choiceList);
    setTabOrder(m_choiceList, m_newChoice);
    setTabOrder(m_newChoice, m_add);
    setTabOrder(m_add, m_remove);
    setTabOrder(m_remove, m_ok);
    setTabOrder(m_ok, m_cancel);

    Ui& ui = m_bot.ui();
    connect(m_add, &QPushButton::clicked, this, GuardedSlot(ui, [this] { Add(); }));
    connect(m_newChoice, &QLineEdit::returnPressed, this, GuardedSlot(ui, [this] { Add(); }));
    connect(m_remove, &QPushButton::clicked, this, GuardedSlot(ui, [this] { Remove(); }));
    connect(m_ok, &QPushButton::clicked, this, GuardedSlot(ui, [this] { Save(); }));
    connect(m_cancel, &QPushButton::clicked, this, &ChoicesEditor::reject);

    Load();
}

void ChoicesEditor::Load() {
    const PollState& poll = m_bot.Poll();
    for (int i = 1; i <= poll.ChoiceCount(); ++i) {
        const std::string& text = poll.Choices[i];
        auto* item = new QListWidgetItem(QString::fromStdString(text), m_choiceList);
        item->setData(kStoredTextRole, QByteArray::fromStdString(text));
    }
    m_loadedQuestion = poll.Question;
    m_question->setText(QString::fromStdString(poll.Question));
    m_choiceList->setCurrentRow(-1);
    m_newChoice->clear();
}

QStringList ChoicesEditor::Items() const {
    QStringList items;
    for (int row = 0; row < m_choiceList->count(); ++row) {
        items << m_choiceList->item(row)->text();
    }
    return items;
}

void ChoicesEditor::Add() {
    const int number = m_choiceList->count() + 1;
    new QListWidgetItem(NumberedItem(number, m_newChoice->text()), m_choiceList);
    m_newChoice->clear();
}

void ChoicesEditor::Remove() {
    const QList<QListWidgetItem*> selected = m_choiceList->selectedItems();
    if (selected.isEmpty()) {
        m_bot.ui().ErrorBox(kNoSelection);
        return;
    }
    const int s = m_choiceList->row(selected.front());
    // Every item behind the removed one moves up one place and takes the number of that place.
    for (int j = s + 1; j < m_choiceList->count(); ++j) {
        QListWidgetItem* item = m_choiceList->item(j);
        item->setText(NumberedItem(j, Remainder(item->text())));
        item->setData(kStoredTextRole, QVariant());
    }
    delete m_choiceList->takeItem(s);
    m_choiceList->clearSelection();
    m_choiceList->setCurrentRow(-1);
}

std::string ChoicesEditor::QuestionText() const {
    return m_question->isModified() ? m_question->text().toStdString() : m_loadedQuestion;
}

std::string ChoicesEditor::ItemText(int row) const {
    const QListWidgetItem* item = m_choiceList->item(row);
    const QVariant stored = item->data(kStoredTextRole);
    return stored.isValid() ? stored.toByteArray().toStdString() : item->text().toStdString();
}

std::vector<std::pair<std::string, std::string>> ChoicesEditor::ChoicesSection() const {
    std::vector<std::pair<std::string, std::string>> keys;
    keys.emplace_back(std::string(kKeyQuestion), QuestionText());
    for (int row = 0; row < m_choiceList->count(); ++row) {
        keys.emplace_back(ChoiceKey(row + 1), ItemText(row));
    }
    return keys;
}

void ChoicesEditor::Save() {
    PollState& poll = m_bot.Poll();
    const int count = m_choiceList->count();
    try {
        // The file first, in one atomic write: until it has succeeded nothing else changes, so a
        // failure or a crash never leaves the poll without its question and choices.
        m_bot.Ini().ReplaceSection(kSectionChoices, ChoicesSection(), poll.ResultsFile);

        poll.Question = QuestionText();
        std::vector<std::string> choices(static_cast<size_t>(count) + 1);
        for (int row = 0; row < count; ++row) {
            choices[static_cast<size_t>(row) + 1] = ItemText(row);
        }
        poll.Choices = std::move(choices);
        // Counts stay with their choice numbers: the tally grows for new numbers and never
        // shrinks, so votes for a removed number still count in the total.
        if (poll.Tally.size() < static_cast<size_t>(count) + 1) {
            poll.Tally.resize(static_cast<size_t>(count) + 1, 0.0f);
        }

        for (int r = 1; r <= kRowsRebuilt; ++r) {
            try {
                m_rows.DiscardRow(r);
            } catch (const RuntimeError& error) {
                // The poll window had fewer rows: nothing more to discard.
                if (error.number() != Failure::ControlArrayMissing) {
                    throw;
                }
                break;
            }
        }
        for (int r = 1; r <= kRowsRebuilt; ++r) {
            m_rows.CreateRow(r);
            m_rows.ShowRow(r);
        }
        m_bot.RefreshDisplay();
    } catch (const std::exception& error) {  // a RuntimeError's what() is its description
        m_bot.ui().MsgBox(error.what());
        return;
    }
    accept();
}

void ChoicesEditor::keyPressEvent(QKeyEvent* event) {
    // Escape does not close the editor; only Cancel does.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tally
