#pragma once
// The options dialog: switches the welcome whisper on or off and edits its template. Opened modal
// from the poll window's Setup -> Options. OK (or Enter) stores; Escape or closing the window
// leaves it without storing anything. OK always stores: both settings go to the voting file's
// [WelcomeMessage] section in one atomic write, and the poll record takes them only after that
// write succeeded. A failed write is reported in a box and the dialog stays open with its edits.

#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tally {

class Bot;

class OptionsDialog : public QDialog {
    Q_OBJECT

  public:
    explicit OptionsDialog(Bot& bot, QWidget* parent = nullptr);

    // The controls (for the poll window's tests and screenshots).
    QCheckBox* WelcomeCheck() const { return m_welcomeCheck; }
    QPlainTextEdit* TemplateBox() const { return m_template; }
    QLabel* HintLabel() const { return m_hint; }
    QPushButton* OkButton() const { return m_ok; }

    // The check box's value as the record keeps it: 0 unchecked, 1 checked; while it still shows
    // the greyed state of a hand-edited file, the value that was read.
    int16_t CheckValue() const;
    // The template as OK would store it.
    std::string TemplateText() const;

  public slots:
    void Save();  // OkButton (OK), or Enter

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Load();
    void ApplyEnableRule();

    Bot& m_bot;
    // What the record held at opening; the template is kept byte for byte while it is not edited.
    int16_t m_loadedEnabled = 0;
    std::string m_loadedText;

    QCheckBox* m_welcomeCheck = nullptr;
    QPlainTextEdit* m_template = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace tally
