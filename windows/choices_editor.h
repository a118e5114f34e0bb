#pragma once
// The choices editor: the operator edits the poll's question, its numbered choices, its closing
// time and whether results are hidden and votes may be changed, while the bot runs. Opened modal
// from the poll window's Setup -> Choices; the event pump keeps running meanwhile, so votes may
// be recorded between two of its handlers.
//
// The edits live only in the controls until OK (Enter); Cancel or Escape drops them. OK is
// all-or-nothing: a closing time that does not parse refuses it before anything is written; then
// the [Choices] and [Poll] sections are written together in one atomic file write. Only after
// that write succeeded do the poll record and the display change (Bot::ChoicesChanged, the
// rebuild the poll window installs). A failed Save leaves file, memory and display as they were
// and keeps the editor open with its edits.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tally {

class Bot;

class ChoicesEditor : public QDialog {
    Q_OBJECT

  public:
    explicit ChoicesEditor(Bot& bot, QWidget* parent = nullptr);

    // The controls (for the poll window's tests and screenshots).
    QLineEdit* QuestionBox() const { return m_question; }
    QListWidget* ChoiceList() const { return m_choiceList; }
    QLineEdit* NewChoiceBox() const { return m_newChoice; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QLineEdit* ClosesBox() const { return m_closes; }
    QCheckBox* HideResultsCheck() const { return m_hideResults; }
    QCheckBox* AllowChangeCheck() const { return m_allowChange; }

    // The texts of ChoiceList's items, in list order.
    QStringList Items() const;

  public slots:
    void Add();     // AddButton, or Enter in NewChoiceBox
    void Remove();  // RemoveButton
    void Save();    // OkButton (OK)

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Load();
    std::string QuestionText() const;
    std::string ItemText(int row) const;
    // The closing time the boxes give: the record's while the text is the one shown at opening
    // (so a change made meanwhile by an owner's whisper stays), else the parsed text. False
    // when the text does not parse.
    bool ClosingTime(std::optional<int64_t>& closes) const;

    Bot& m_bot;
    // The question as the record held it at opening, kept byte for byte while QuestionBox is not
    // edited.
    std::string m_loadedQuestion;
    QString m_loadedCloses;

    QLabel* m_questionCaption = nullptr;
    QLineEdit* m_question = nullptr;
    QLabel* m_choicesCaption = nullptr;
    QListWidget* m_choiceList = nullptr;
    QLineEdit* m_newChoice = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_closesCaption = nullptr;
    QLineEdit* m_closes = nullptr;
    QCheckBox* m_hideResults = nullptr;
    QCheckBox* m_allowChange = nullptr;
};

}  // namespace tally
