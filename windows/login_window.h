#pragma once
// The login window: the bot's seven login settings, kept between runs in config.ini in the settings
// folder (the privilege password in the desktop's secret store instead), and the Start button
// that takes the program from nothing running to a bot in its world with the poll shown.
//
// The Start sequence itself (bot/start_sequence.h) is the bot's; the window does its own steps
// of it: the busy pointer, showing the poll window, saving the settings, building the rows. It
// borrows the poll window's file dialog, so the poll window is built, hidden, before it.

#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "bot/start_sequence.h"
#include "common/files.h"
#include "settings/ini.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tally {

class Bot;
class PollWindow;
class FileDialogUi;
class SecretStore;

// Where the desktop's password store could not keep the privilege password: said once the bot
// is in, and at the next start an empty password box is refused rather than sent.
inline constexpr const char* kPasswordNotKeptText =
    "The password store is not running; you will be asked for the password next time.";
inline constexpr const char* kEnterPasswordText = "Please enter the privilege password.";

// Browsing for the voting file.
inline constexpr int kVotingFileDialogFlags = 8196;
inline constexpr const char* kVotingFileDialogTitle = "Open Voting File";
inline constexpr const char* kVotingFileFilter = "Text Files|*.txt|All Files|*.*";
inline constexpr const char* kVotingFileDefaultExt = "*.txt";

class LoginWindow : public QDialog, private StartFrontEnd {
    Q_OBJECT

  public:
    // Builds the window and loads its settings from config.ini in folder's settings folder. It
    // deletes itself when closed.
    LoginWindow(Bot& bot, PollWindow& pollWindow, const ProgramFolder& folder, SecretStore& secrets,
                QWidget* parent = nullptr);

    // The controls.
    QLineEdit* CitizenBox() const { return m_citizen; }
    QLineEdit* PasswordBox() const { return m_password; }
    QLineEdit* LocationBox() const { return m_location; }
    QLineEdit* AvatarBox() const { return m_avatar; }
    QLineEdit* VotingFileBox() const { return m_votingFile; }
    QLineEdit* BotNameBox() const { return m_botName; }
    QLineEdit* WorldBox() const { return m_world; }
    // The caption beside a box.
    QLabel* CaptionOf(const QLineEdit* box) const;
    QPushButton* StartButton() const { return m_start; }
    QPushButton* QuitButton() const { return m_quit; }
    QPushButton* BrowseButton() const { return m_browse; }

    // The voting file's default: results.txt in the user's home folder, as a full path.
    static std::string DefaultVotingFile();
    // The name under which the privilege password is kept: tied to this program's config.ini,
    // so copies of the program in other folders keep their own.
    std::string SecretKey() const;

  public slots:
    void Browse();
    void Start();
    void Quit();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape has no meaning in this window: it has no cancel button.
    void reject() override {}

  private:
    void BuildControls();
    void LoadSettings();
    // Long texts show their beginning, as a freshly filled box does.
    void ShowTextStarts();
    std::string ConfigFile() const;
    // config.ini's Owners text, empty when it cannot be read.
    std::string ReadOwners();

    // StartFrontEnd: the window's own steps of the Start sequence.
    void BeginBusy() override;
    void EndBusy() override;
    void DiscardEarlierStart() override;
    void ShowPoll() override;
    void SaveSettings() override;
    void BuildRows(int choices) override;

    Bot& m_bot;
    PollWindow& m_pollWindow;
    const ProgramFolder m_folder;
    SecretStore& m_secrets;
    // config.ini, parsed once and read again only when the file changed.
    IniFiles m_config;
    bool m_started = false;
    // config.ini said the password is in the store, and the store had none.
    bool m_passwordMissing = false;
    // The last save could not hand the password to the store.
    bool m_passwordNotKept = false;

    // Each box with its caption, in the order of the rows.
    std::vector<std::pair<QLineEdit*, QLabel*>> m_captions;
    QLineEdit* m_citizen = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_location = nullptr;
    QLineEdit* m_avatar = nullptr;
    QLineEdit* m_votingFile = nullptr;
    QLineEdit* m_botName = nullptr;
    QLineEdit* m_world = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_quit = nullptr;
    QPushButton* m_browse = nullptr;
};

// The windows as the program opens them: the poll window built hidden, then the login window
// loaded with it (not yet shown). The poll window lives until the program ends.
LoginWindow* LoadLoginWindow(Bot& bot, const ProgramFolder& folder, FileDialogUi& dialogUi,
                             SecretStore& secrets);

}  // namespace tally
