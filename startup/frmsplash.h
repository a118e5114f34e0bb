#pragma once
// The splash window, the program's first window. It shows who made the program and at once
// checks the update site: it fetches the update descriptor, keeps it as dwn.txt and shows one of
// four outcomes (must upgrade, upgrade offered, a news message, nothing to report). In the two
// upgrade outcomes it grows to show the release notes and offers the hand-over to the upgrade
// program. Nothing to report, Skip and Continue lead on to the login window, which the caller
// supplies as showLogin; Upgrade and Exit end the program. When the site cannot be reached only
// Exit is left. With no update site set there is no check: the login window follows at once.
//
// Controls carry their names as object names (Frame1, imgLogo, lblWarning, Label1, Command1,
// ...), so tests and tools can find them.

#include <QByteArray>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;

namespace tally {

class HttpDownload;

// Window measures (twips).
inline constexpr int kSplashWidth = 7260;         // outer measures, the border included
inline constexpr int kSplashBorder = 45;          // the fixed dialog border on each side
inline constexpr int kSplashHeightLogo = 4080;    // the logo frame alone
inline constexpr int kSplashHeightStatus = 5595;  // with the Status frame
inline constexpr int kSplashHeightNotes = 6960;   // with the What's New frame as well
inline constexpr int kSplashContinueLeft = 6000;  // Continue takes the Exit button's place
inline constexpr int kSplashTimerMs = 10;

class frmSplash : public QWidget {
    Q_OBJECT
  public:
    // showLogin makes the login window visible; it runs before the splash closes.
    explicit frmSplash(std::function<void()> showLogin, QWidget* parent = nullptr);
    ~frmSplash() override;

    // Centres the window on its screen; runs at load and after every change of height.
    void centerform();

    // The button handlers. Upgrade and Exit end the program through EndProgramNow.
    void Upgrade();   // Command1, "&Upgrade" or "&Retry"
    void Continue();  // Command2, "Skip" or "&Continue"
    void Exit();      // Command3, "&Exit"

    // The window's fields, for tests.
    const QByteArray& UpdateText() const { return m_updateText; }
    int NotesMode() const { return m_notesMode; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void buildControls();
    void Load();
    void Fetch();
    void Unreachable(const QString& description);
    void Evaluate();
    void FetchNotes();
    void ShowLoginAndClose();
    void setHeightTwips(int height);

    std::function<void()> m_showLogin;
    std::string m_site;

    QByteArray m_updateText;     // UpdateText: the text of the fetch in progress, as received
    std::string m_upgradeFiles;  // UpgradeFiles: the descriptor's "files2" value
    int m_notesMode = 0;         // NotesMode: 1 once the release-notes fetch has started

    QWidget* m_client = nullptr;  // the client area inside the border
    QGroupBox* m_frame1 = nullptr;
    QLabel* m_imgLogo = nullptr;
    QLabel* m_lblCompanyProduct = nullptr;
    QLabel* m_lblProductName = nullptr;
    QLabel* m_lblVersion = nullptr;
    QLabel* m_lblCopyright = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_lblWarning = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QLabel* m_label1 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    QPushButton* m_command3 = nullptr;
    QGroupBox* m_frame3 = nullptr;
    QLabel* m_label3 = nullptr;

    QTimer m_timer1;
    HttpDownload* m_http1 = nullptr;  // the update descriptor
    HttpDownload* m_http2 = nullptr;  // the release notes
};

}  // namespace tally
