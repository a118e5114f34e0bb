#pragma once
// The choices editor: the operator edits the poll's question and its numbered choices while the
// bot runs. Opened modal from the poll window's Setup -> Choices; the event pump keeps running
// meanwhile, so votes may be recorded between two of its handlers.
//
// The edits live only in the controls until OK. OK is all-or-nothing: the new [Choices] section
// replaces the old one in one atomic file write, and only after that write succeeded do the poll
// record and the poll window's display rows change. A failed write leaves file, memory and
// display as they were and keeps the editor open with its list.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "windows/poll_rows.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tally {

class Bot;

class ChoicesEditor : public QDialog {
    Q_OBJECT

  public:
    ChoicesEditor(PollRows& rows, Bot& bot, QWidget* parent = nullptr);

    // The controls (for the poll window's tests and screenshots).
    QLineEdit* QuestionBox() const { return m_question; }
    QListWidget* ChoiceList() const { return m_choiceList; }
    QLineEdit* NewChoiceBox() const { return m_newChoice; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    // The texts of ChoiceList's items, in list order.
    QStringList Items() const;

    // The [Choices] keys that OK would write now: "Question", then Choice1..ChoiceL.
    std::vector<std::pair<std::string, std::string>> ChoicesSection() const;

  public slots:
    void Add();     // AddButton, or Enter in NewChoiceBox
    void Remove();  // RemoveButton
    void Save();    // OkButton (OK)

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Load();
    std::string QuestionText() const;
    std::string ItemText(int row) const;

    PollRows& m_rows;
    Bot& m_bot;
    // The question as the record held it at opening, kept byte for byte while QuestionBox is not
    // edited.
    std::string m_loadedQuestion;

    QLabel* m_questionCaption = nullptr;
    QLineEdit* m_question = nullptr;
    QLabel* m_choicesCaption = nullptr;
    QListWidget* m_choiceList = nullptr;
    QLineEdit* m_newChoice = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace tally
