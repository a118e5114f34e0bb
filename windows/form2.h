#pragma once
// The poll window: the question, one display row per choice (choice text, count, percentage,
// bar meter), a scroll bar through the choices nine rows at a time, the Voting and Setup menus
// and the one-second event pump. It also hosts the components the login window borrows: the
// SDK control aw and the file dialog CD.
//
// RefreshDisplay draws everything from the poll record. It may run nested inside itself, one
// level deep: changing the scroll bar's value (by the operator, or by RefreshDisplay lowering the
// maximum or resetting the value) redraws at once, inside the call that made the change.

#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <memory>

#include "windows/bar_meter.h"
#include "windows/control_array.h"
#include "windows/file_dialog.h"
#include "windows/poll_rows.h"

class QAction;
class QMenu;
class QScrollBar;

namespace tally {

class Sdk;

// Measures of the window, in twips.
inline constexpr int kForm2ClientWidth = 10095;
inline constexpr int kForm2ClientHeight = 3885;
inline constexpr int kRowTopBase = 300;
inline constexpr int kRowPitch = 350;
inline constexpr int kRowsPerPage = 9;
inline constexpr int kHeightWithScrollBar = 4550;
inline constexpr int kHeightPerRowBase = 1400;

inline constexpr const char* kForm2Caption = "Quillmere Tallyhand";
inline constexpr const char* kNoQuestionText = "[No question currently selected]";
inline constexpr const char* kExitQuestion = "Are you sure you wish to exit?";

class Form2 : public QMainWindow, public PollRows {
    Q_OBJECT

  public:
    // The SDK's events go to the program's router (the avatar roster, the whisper commands
    // and the disconnect handler); the SDK raises them only inside the pump's ticks.
    Form2(Sdk& aw, FileDialogUi& dialogUi, QWidget* parent = nullptr);
    ~Form2() override;

    // The hosted components.
    Sdk& aw() { return m_aw; }
    CommonDialog& CD() { return m_cd; }
    QTimer& Timer1() { return m_timer1; }

    // Draws the question, the rows, the scroll bar and the window's height from the poll record.
    void RefreshDisplay();

    // PollRows.
    void CreateRow(int r) override;
    void ShowRow(int r) override;
    void DiscardRow(int r) override;

    // The controls, by their names.
    QLabel* Label7(int index) const { return m_label7.at(index); }
    BarMeter* sm(int r) const { return m_sm(r); }
    QLabel* Label1(int r) const { return m_label1(r); }
    QLabel* Label2(int r) const { return m_label2(r); }
    QLabel* Label3(int r) const { return m_label3(r); }
    bool RowExists(int r) const;
    QScrollBar* VScroll1() const { return m_vscroll1; }
    QAction* mnufreeze() const { return m_mnufreeze; }
    QAction* mnuexut() const { return m_mnuexut; }
    QAction* mnuchoices() const { return m_mnuchoices; }
    QAction* mnuoptions() const { return m_mnuoptions; }
    QMenu* mnuvote() const { return m_mnuvote; }
    QMenu* mnusetup() const { return m_mnusetup; }
    QWidget* ClientArea() const { return m_client; }

    // The outer height (title bar, menu bar and borders included) that RefreshDisplay asked for
    // last, in twips; 0 before it asked for any.
    int OuterHeightTwips() const { return m_outerHeightTwips; }
    // The height in pixels allowed for the title bar and borders when the platform reports none.
    static constexpr int kDefaultDecorationPx = 26;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void BuildHeader();
    void BuildTemplateRow();
    void BuildMenus();
    void FreezeToggle();
    void OpenChoices();
    void OpenOptions();
    // Sets the outer height, keeping the first rowsShown rows wholly inside the client area.
    void SetOuterHeight(int twips, int rowsShown);
    void ApplyOuterHeight();
    int DecorationHeightPx() const;

    Sdk& m_aw;
    CommonDialog m_cd;
    QTimer m_timer1;

    QWidget* m_client = nullptr;
    std::array<QLabel*, 5> m_label7{};
    ControlArray<BarMeter> m_sm;
    ControlArray<QLabel> m_label1;
    ControlArray<QLabel> m_label2;
    ControlArray<QLabel> m_label3;
    QScrollBar* m_vscroll1 = nullptr;

    QMenu* m_mnuvote = nullptr;
    QMenu* m_mnusetup = nullptr;
    QAction* m_mnufreeze = nullptr;
    QAction* m_mnuexut = nullptr;
    QAction* m_mnuchoices = nullptr;
    QAction* m_mnuoptions = nullptr;

    int m_outerHeightTwips = 0;
    int m_rowsShownForHeight = 0;
    bool m_heightPending = false;
};

}  // namespace tally
