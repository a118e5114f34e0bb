#include "windows/form3.h"

#include <QByteArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <exception>

#include "common/failure.h"
#include "common/ui.h"
#include "poll/display.h"
#include "poll/poll_state.h"
#include "poll/voting_file.h"
#include "settings/ini.h"
#include "windows/twips.h"

namespace tally {
namespace {

constexpr const char* kCaption = "Edit Choices";
constexpr int kClientWidth = 7515;
constexpr int kClientHeight = 3870;

constexpr const char* kLabel6Caption = "&Question:";
constexpr const char* kLabel1Caption = "&Answer choices:";
constexpr const char* kCommand1Caption = "&Add";
constexpr const char* kCommand2Caption = "&Remove";
constexpr const char* kCommand3Caption = "&OK";
constexpr const char* kCommand4Caption = "&Cancel";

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

Form3::Form3(PollRows& rows, QWidget* parent) : QDialog(parent), m_rows(rows) {
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowFlags(kTitleOnlyDialogFlags);
    setFixedSize(Px(kClientWidth), Px(kClientHeight));

    const QFont textFont = ArialFont(kTextPoints);
    const QFont labelFont = ArialFont(kTextPoints, /*bold=*/true);

    // Created in the layout table's order; a later control lies above an earlier one where they
    // overlap, as the labels' transparent backgrounds expect.
    m_label6 = new QLabel(QString::fromLatin1(kLabel6Caption), this);
    m_label6->setGeometry(TwipsRect(120, 120, 2235, 375));
    m_text6 = new QLineEdit(this);
    m_text6->setGeometry(TwipsRect(1140, 60, 5175, 375));
    m_label1 = new QLabel(QString::fromLatin1(kLabel1Caption), this);
    m_label1->setGeometry(TwipsRect(120, 480, 2235, 375));
    m_list1 = new QListWidget(this);
    m_list1->setGeometry(TwipsRect(60, 780, 6255, 2205));
    m_text1 = new QLineEdit(this);
    m_text1->setGeometry(TwipsRect(60, 3060, 6255, 375));
    m_command1 = NewButton(this, kCommand1Caption, TwipsRect(6420, 3060, 1035, 375));
    m_command2 = NewButton(this, kCommand2Caption, TwipsRect(6420, 3480, 1035, 375));
    m_command3 = NewButton(this, kCommand3Caption, TwipsRect(6420, 60, 1035, 375));
    m_command4 = NewButton(this, kCommand4Caption, TwipsRect(6420, 480, 1035, 375));

    for (QLabel* label : {m_label6, m_label1}) {
        label->setFont(labelFont);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    m_label6->setBuddy(m_text6);
    m_label1->setBuddy(m_list1);
    for (QWidget* box : {static_cast<QWidget*>(m_text6), static_cast<QWidget*>(m_list1),
                         static_cast<QWidget*>(m_text1)}) {
        box->setFont(textFont);
    }
    m_list1->setSelectionMode(QAbstractItemView::SingleSelection);
    // No button is the default: Enter means nothing except in the add box.
    for (QPushButton* button : {m_command1, m_command2, m_command3, m_command4}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    setTabOrder(m_text6, m_list1);
    setTabOrder(m_list1, m_text1);
    setTabOrder(m_text1, m_command1);
    setTabOrder(m_command1, m_command2);
    setTabOrder(m_command2, m_command3);
    setTabOrder(m_command3, m_command4);

    connect(m_command1, &QPushButton::clicked, this, &Form3::Add);
    connect(m_text1, &QLineEdit::returnPressed, this, &Form3::Add);
    connect(m_command2, &QPushButton::clicked, this, &Form3::Remove);
    connect(m_command3, &QPushButton::clicked, this, &Form3::Save);
    connect(m_command4, &QPushButton::clicked, this, &Form3::reject);

    Load();
}

void Form3::Load() {
    const PollState& poll = Poll();
    for (int i = 1; i <= poll.ChoiceCount(); ++i) {
        const std::string& text = poll.Choices[i];
        auto* item = new QListWidgetItem(QString::fromStdString(text), m_list1);
        item->setData(kStoredTextRole, QByteArray::fromStdString(text));
    }
    m_loadedQuestion = poll.Question;
    m_text6->setText(QString::fromStdString(poll.Question));
    m_list1->setCurrentRow(-1);
    m_text1->clear();
}

QStringList Form3::Items() const {
    QStringList items;
    for (int row = 0; row < m_list1->count(); ++row) {
        items << m_list1->item(row)->text();
    }
    return items;
}

void Form3::Add() {
    const int number = m_list1->count() + 1;
    new QListWidgetItem(NumberedItem(number, m_text1->text()), m_list1);
    m_text1->clear();
}

void Form3::Remove() {
    const QList<QListWidgetItem*> selected = m_list1->selectedItems();
    if (selected.isEmpty()) {
        ErrorBox(kNoSelection);
        return;
    }
    const int s = m_list1->row(selected.front());
    // Every item behind the removed one moves up one place and takes the number of that place.
    for (int j = s + 1; j < m_list1->count(); ++j) {
        QListWidgetItem* item = m_list1->item(j);
        item->setText(NumberedItem(j, Remainder(item->text())));
        item->setData(kStoredTextRole, QVariant());
    }
    delete m_list1->takeItem(s);
    m_list1->clearSelection();
    m_list1->setCurrentRow(-1);
}

std::string Form3::QuestionText() const {
    return m_text6->isModified() ? m_text6->text().toStdString() : m_loadedQuestion;
}

std::string Form3::ItemText(int row) const {
    const QListWidgetItem* item = m_list1->item(row);
    const QVariant stored = item->data(kStoredTextRole);
    return stored.isValid() ? stored.toByteArray().toStdString() : item->text().toStdString();
}

std::vector<std::pair<std::string, std::string>> Form3::ChoicesSection() const {
    std::vector<std::pair<std::string, std::string>> keys;
    keys.emplace_back(std::string(kKeyQuestion), QuestionText());
    for (int row = 0; row < m_list1->count(); ++row) {
        keys.emplace_back(ChoiceKey(row + 1), ItemText(row));
    }
    return keys;
}

void Form3::Save() {
    PollState& poll = Poll();
    const int count = m_list1->count();
    try {
        // The file first, in one atomic write: until it has succeeded nothing else changes, so a
        // failure or a crash never leaves the poll without its question and choices.
        IniReplaceSection(kSectionChoices, ChoicesSection(), poll.ResultsFile);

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
        RefreshDisplay();
    } catch (const std::exception& error) {  // a RuntimeError's what() is its description
        MsgBox(error.what());
        return;
    }
    accept();
}

void Form3::keyPressEvent(QKeyEvent* event) {
    // Escape does not close the editor; only Cancel does.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tally
