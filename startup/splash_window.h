#pragma once
// The splash window, the program's first window. It shows who made the program and at once
// checks the update site: it fetches the update descriptor, keeps it as dwn.txt and shows one of
// four outcomes (must upgrade, upgrade offered, a news message, nothing to report). In the two
// upgrade outcomes it grows to show the release notes and offers the hand-over to the upgrade
// program. Nothing to report, Skip and Continue lead on to the login window, which the caller
// supplies as showLogin; Upgrade and Exit end the program. When the site cannot be reached only
// Exit is left. With no update site set there is no check: the login window follows at once.
//
// Controls carry object names by their roles (logoFrame, progressLabel, statusLabel,
// upgradeButton, ...), so tests and tools can find them.

#include <QByteArray>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "common/files.h"
#include "common/ui.h"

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

class SplashWindow : public QWidget {
    Q_OBJECT
  public:
    // The program's files are found through folder (config.ini in its settings folder, dwn.txt
    // in its cache folder, the logo and the upgrade program next to the executable);
    // showLogin makes the login window visible; it runs before the splash closes.
    SplashWindow(const ProgramFolder& folder, Ui& ui, std::function<void()> showLogin,
                 QWidget* parent = nullptr);
    ~SplashWindow() override;

    // Centres the window on its screen; runs at load and after every change of height.
    void CenterOnScreen();

    // The button handlers. Upgrade and Exit end the program at once.
    void Upgrade();   // "&Upgrade" or "&Retry"
    void Continue();  // "Skip" or "&Continue"
    void Exit();      // "&Exit"

    // The window's fields, for tests.
    const QByteArray& UpdateText() const { return m_updateText; }
    bool FetchingNotes() const { return m_fetchingNotes; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void BuildControls();
    void Load();
    void Fetch();
    // The descriptor could not be fetched; networkError is a QNetworkReply error code.
    void Unreachable(int networkError);
    void Evaluate();
    void FetchNotes();
    void ShowLoginAndClose();
    void setHeightTwips(int height);

    const ProgramFolder m_folder;
    Ui& m_ui;
    std::function<void()> m_showLogin;
    std::string m_site;

    QByteArray m_updateText;       // UpdateText: the text of the fetch in progress, as received
    std::string m_upgradeFiles;    // UpgradeFiles: the descriptor's "files2" value
    bool m_fetchingNotes = false;  // once the release-notes fetch has started

    QWidget* m_client = nullptr;  // the client area inside the border
    QGroupBox* m_logoFrame = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_makerLabel = nullptr;
    QLabel* m_productLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_copyrightLabel = nullptr;
    QLabel* m_emailLabel = nullptr;
    QLabel* m_progressLabel = nullptr;
    QGroupBox* m_statusFrame = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_upgradeButton = nullptr;
    QPushButton* m_continueButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QGroupBox* m_notesFrame = nullptr;
    QLabel* m_notesLabel = nullptr;

    QTimer m_fetchTimer;
    HttpDownload* m_descriptorDownload = nullptr;  // the update descriptor
    HttpDownload* m_notesDownload = nullptr;       // the release notes
};

}  // namespace tally
