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

class Form3 : public QDialog {
    Q_OBJECT

  public:
    explicit Form3(PollRows& rows, QWidget* parent = nullptr);

    // The controls, by their names (for the poll window's tests and screenshots).
    QLineEdit* Text6() const { return m_text6; }
    QListWidget* List1() const { return m_list1; }
    QLineEdit* Text1() const { return m_text1; }
    QPushButton* Command1() const { return m_command1; }
    QPushButton* Command2() const { return m_command2; }
    QPushButton* Command3() const { return m_command3; }
    QPushButton* Command4() const { return m_command4; }

    // The texts of List1's items, in list order.
    QStringList Items() const;

    // The [Choices] keys that OK would write now: "Question", then Choice1..ChoiceL.
    std::vector<std::pair<std::string, std::string>> ChoicesSection() const;

  public slots:
    void Add();     // Command1, or Enter in Text1
    void Remove();  // Command2
    void Save();    // Command3 (OK)

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Load();
    std::string QuestionText() const;
    std::string ItemText(int row) const;

    PollRows& m_rows;
    // The question as the record held it at opening, kept byte for byte while Text6 is not edited.
    std::string m_loadedQuestion;

    QLabel* m_label6 = nullptr;
    QLineEdit* m_text6 = nullptr;
    QLabel* m_label1 = nullptr;
    QListWidget* m_list1 = nullptr;
    QLineEdit* m_text1 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    QPushButton* m_command3 = nullptr;
    QPushButton* m_command4 = nullptr;
};

}  // namespace tally
