#pragma once
// The poll window: the question, one display row per choice (choice text, count, percentage,
// bar meter), a scroll bar through the choices nine rows at a time, the poll's state (closed, or
// when it closes), and the Voting and Setup menus. It shows the bot's poll; the bot's pump runs
// on its own, and owners' whispers may change the poll meanwhile. It also hosts the file dialog
// that the login window borrows.
//
// RefreshDisplay draws everything from the poll record. It may run nested inside itself, one
// level deep: changing the scroll bar's value (by the operator, or by RefreshDisplay lowering the
// maximum or resetting the value) redraws at once, inside the call that made the change.

#include <QLabel>
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "windows/bar_meter.h"
#include "windows/control_array.h"
#include "windows/file_dialog.h"
#include "windows/poll_rows.h"

class QAction;
class QMenu;
class QScrollBar;

namespace tally {

class Bot;
class IniFiles;

// Measures of the window, in twips.
inline constexpr int kPollClientWidth = 10095;
inline constexpr int kPollClientHeight = 3885;
inline constexpr int kRowTopBase = 300;
inline constexpr int kRowPitch = 350;
inline constexpr int kRowsPerPage = 9;
inline constexpr int kHeightWithScrollBar = 4550;
inline constexpr int kHeightPerRowBase = 1400;

inline constexpr const char* kPollWindowCaption = "Quillmere Tallyhand";
inline constexpr const char* kNoQuestionText = "[No question currently selected]";
inline constexpr const char* kExitQuestion = "Are you sure you wish to exit?";
// Asked before Voting -> Close Poll, which cannot be taken back without a Reopen.
inline constexpr const char* kClosePollQuestion =
    "Close the poll now?  Voting ends and the final results are announced.";

// A poll with neither a question nor choices, in place of the rows.
inline constexpr const char* kEmptyPollText =
    "No poll has been set up yet.  Choose Setup \u2192 Choices to write the question.";

// The poll's state beside the column headers, and its total at the end of the question's line.
inline constexpr const char* kVotingClosedText = "Voting is closed.";
inline constexpr const char* kVotingPausedText = "Voting is paused.";
inline constexpr const char* kTotalVotesPrefix = "Total votes: ";
inline constexpr const char* kVotingClosesPrefix = "Closes ";
// The closing time in the operator's local time, month names in English: "24 Dec 2026 18:00".
inline constexpr const char* kClosingTimeFormat = "d MMM yyyy HH:mm";

// The failures of the Voting menu's items, each followed by a line break and the description.
inline constexpr const char* kCloseFailedText = "The poll could not be closed:";
inline constexpr const char* kFreezeFailedText = "Voting could not be paused or resumed:";
// New Poll's file could not be kept as config.ini's voting file (the poll runs all the same).
inline constexpr const char* kVotingFileNotKeptText =
    "The new poll is running, but it could not be kept as the voting file for the next start:";
inline constexpr const char* kReopenFailedText = "The poll could not be reopened:";
inline constexpr const char* kNewPollFailedText = "The new poll could not be started:";
inline constexpr const char* kExportFailedText = "The results could not be exported:";

// Export Results' save dialog.
inline constexpr const char* kExportDialogTitle = "Export Results";
inline constexpr const char* kExportFilter = "CSV Files|*.csv|All Files|*.*";
inline constexpr const char* kExportSuffix = "csv";

// The results board's address in config.ini, which Voting → Open Results Board opens.
inline constexpr const char* kBoardSection = "Board";
inline constexpr const char* kBoardUrlKey = "Url";
// The address of the board in the settings file, read through config, or "" when none is set
// (no key, an unreadable file, or an address that is not http:// or https://, which the item
// never opens).
std::string BoardUrlIn(IniFiles& config, const std::string& configFile);

class PollWindow : public QMainWindow, public PollRows {
    Q_OBJECT

  public:
    // Installs itself as the bot's redraw and choices redraw for its lifetime.
    PollWindow(Bot& bot, FileDialogUi& dialogUi, QWidget* parent = nullptr);
    ~PollWindow() override;

    // The results board's address for Open Results Board; "" greys the item.
    void SetBoardUrl(const std::string& url);

    // The hosted file dialog.
    FileOpenDialog& FileDialog() { return m_fileDialog; }
    // The hosted file dialog set up for a voting file, shown; false for Cancel.
    bool BrowseVotingFile();

    // Called with the new voting file after New Poll switched to it, to keep it for the next
    // start; a failure is shown to the operator. Nothing is called while it is unset.
    void SetVotingFileKeeper(std::function<void(const std::string&)> keeper) {
        m_keepVotingFile = std::move(keeper);
    }

    // The rows rebuilt (poll_rows.h) and drawn, after the question or the choices changed.
    void RebuildAndRefresh();

    // Draws the question, the rows, the scroll bar and the window's height from the poll record.
    void RefreshDisplay();

    // PollRows.
    void CreateRow(int r) override;
    void ShowRow(int r) override;
    void DiscardRow(int r) override;

    // The controls.
    QLabel* HeaderLabel(int index) const { return m_headerLabels.at(index); }
    BarMeter* Meter(int r) const { return m_meters(r); }
    QLabel* ChoiceLabel(int r) const { return m_choiceLabels(r); }
    QLabel* CountLabel(int r) const { return m_countLabels(r); }
    QLabel* PercentLabel(int r) const { return m_percentLabels(r); }
    bool RowExists(int r) const;
    QScrollBar* RowScrollBar() const { return m_rowScrollBar; }
    QLabel* StateLabel() const { return m_stateLabel; }
    QLabel* TotalLabel() const { return m_totalLabel; }
    QLabel* EmptyPollLabel() const { return m_emptyPollLabel; }
    QAction* FreezeAction() const { return m_freezeAction; }
    QAction* CloseAction() const { return m_closeAction; }
    QAction* ReopenAction() const { return m_reopenAction; }
    QAction* NewPollAction() const { return m_newPollAction; }
    QAction* ExportAction() const { return m_exportAction; }
    QAction* BoardAction() const { return m_boardAction; }
    QAction* ExitAction() const { return m_exitAction; }
    QAction* ChoicesAction() const { return m_choicesAction; }
    QAction* OptionsAction() const { return m_optionsAction; }
    QMenu* VotingMenu() const { return m_votingMenu; }
    QMenu* SetupMenu() const { return m_setupMenu; }
    QWidget* ClientArea() const { return m_client; }

    // The outer height (title bar, menu bar and borders included) that RefreshDisplay asked for
    // last, in twips; 0 before it asked for any.
    int OuterHeightTwips() const { return m_outerHeightTwips; }
    // The height in pixels allowed for the title bar and borders when the platform reports none.
    static constexpr int kDefaultDecorationPx = 26;

  protected:
    void closeEvent(QCloseEvent* event) override;
    // The wheel anywhere over the rows scrolls them, as the scroll bar does.
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void BuildHeader();
    void BuildTemplateRow();
    void BuildMenus();
    void BuildStateLabel();
    void ShowPollState();
    // A text too long for its label ends in an ellipsis; the whole text is its tooltip.
    static void SetFittedText(QLabel* label, const QString& text, int width);
    void FreezeToggle();
    void ClosePollNow();
    // Voting -> Exit and Close Poll ask first; true for Yes.
    bool Confirmed(const char* question);
    void ReopenPollNow();
    void NewPoll();
    void ExportResults();
    void OpenBoard();
    // Runs a change of the poll; a failure is shown as an error box, after the words of `what`.
    template <typename Change>
    void TryChange(const char* what, Change change);
    void OpenChoices();
    void OpenOptions();
    // Sets the outer height, keeping the first rowsShown rows wholly inside the client area.
    void SetOuterHeight(int twips, int rowsShown);
    void ApplyOuterHeight();
    int DecorationHeightPx() const;

    Bot& m_bot;
    FileDialogUi& m_dialogUi;
    FileOpenDialog m_fileDialog;

    QWidget* m_client = nullptr;
    std::array<QLabel*, 5> m_headerLabels{};
    ControlArray<BarMeter> m_meters;
    ControlArray<QLabel> m_choiceLabels;
    ControlArray<QLabel> m_countLabels;
    ControlArray<QLabel> m_percentLabels;
    QScrollBar* m_rowScrollBar = nullptr;
    QLabel* m_stateLabel = nullptr;
    // The closing time the state label's "Closes ..." text was made for, and that text.
    std::optional<int64_t> m_closesShown;
    QString m_closesText;
    QLabel* m_totalLabel = nullptr;
    QLabel* m_emptyPollLabel = nullptr;
    // How much lower a choice's label stands than its count, so both share one baseline.
    int m_choiceBaselineShiftPx = 0;
    std::function<void(const std::string&)> m_keepVotingFile;

    QMenu* m_votingMenu = nullptr;
    QMenu* m_setupMenu = nullptr;
    QAction* m_freezeAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_reopenAction = nullptr;
    QAction* m_newPollAction = nullptr;
    QAction* m_exportAction = nullptr;
    QAction* m_boardAction = nullptr;
    std::string m_boardUrl;
    QAction* m_exitAction = nullptr;
    QAction* m_choicesAction = nullptr;
    QAction* m_optionsAction = nullptr;

    int m_outerHeightTwips = 0;
    int m_rowsShownForHeight = 0;
    bool m_heightPending = false;
};

}  // namespace tally
