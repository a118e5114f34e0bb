#pragma once
// The login window: the bot's seven login settings, kept between runs in config.ini next to the
// program (the privilege password in the desktop's secret store instead), and the Start button
// that takes the program from nothing running to a bot in its world with the poll shown.
//
// The window borrows the poll window's components (the SDK control and the file dialog), so
// the poll window is built, hidden, before it.

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tally {

class Form2;
class FileDialogUi;
class Sdk;
class SecretStore;

// The settings file's keys.
inline constexpr const char* kBotInfoSection = "BotInfo";
inline constexpr const char* kKeyCitnum = "Citnum";
inline constexpr const char* kKeyPpw = "PPW";
inline constexpr const char* kKeyWorld = "World";
inline constexpr const char* kKeyLocation = "Location";
inline constexpr const char* kKeyAvatar = "Avatar";
inline constexpr const char* kKeyFileName = "FileName";
inline constexpr const char* kKeyName = "Name";

// Where the privilege password is kept.
inline constexpr const char* kSecretService = "Tallyhand";

// The Start sequence's reports.
inline constexpr const char* kIncorrectLocationText =
    "You entered an incorrect location.  Check the information you entered and try again.";
inline constexpr const char* kInvalidFilenameText =
    "You specified an invalid filename.  Please choose a different filename for the results "
    "file.";
inline constexpr const char* kInvalidAvatarText =
    "Please enter a valid avatar value between 0 and 255 in the 'avatar' text box.";
inline constexpr const char* kPleaseEmailText =
    "Please email the following error message and what you were doing when it occurred to ";
inline constexpr const char* kPleaseEmailSeparator = ":  ";

// Browsing for the voting file.
inline constexpr int kVotingFileDialogFlags = 8196;
inline constexpr const char* kVotingFileDialogTitle = "Open Voting File";
inline constexpr const char* kVotingFileFilter = "Text Files|*.txt|All Files|*.*";
inline constexpr const char* kVotingFileDefaultExt = "*.txt";

class Form1 : public QDialog {
    Q_OBJECT

  public:
    // Builds the window and loads its settings. It deletes itself when closed.
    Form1(Form2& form2, SecretStore& secrets, QWidget* parent = nullptr);

    // The controls, by their names.
    QLineEdit* Text1() const { return m_text1; }
    QLineEdit* Text2() const { return m_text2; }
    QLineEdit* Text3() const { return m_text3; }
    QLineEdit* Text4() const { return m_text4; }
    QLineEdit* Text5() const { return m_text5; }
    QLineEdit* Text6() const { return m_text6; }
    QLineEdit* Text7() const { return m_text7; }
    QLabel* Label(int index) const;  // Label1 .. Label7
    QPushButton* Command1() const { return m_command1; }
    QPushButton* Command2() const { return m_command2; }
    QPushButton* Command3() const { return m_command3; }

    // The voting file's default: results.txt in the user's home folder, as a full path.
    static std::string DefaultVotingFile();
    // The name under which the privilege password is kept: tied to this program's config.ini,
    // so copies of the program in other folders keep their own.
    static std::string SecretKey();

  public slots:
    void Browse();  // Command3
    void Start();   // Command1
    void Quit();    // Command2

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape has no meaning in this window: it has no cancel button.
    void reject() override {}

  private:
    void BuildControls();
    void LoadSettings();
    // Long texts show their beginning, as a freshly filled box does.
    void ShowTextStarts();
    void SaveSettings();
    void RunStartSteps();
    // Ends the session of an earlier Start that logged in and then failed, so that logging in
    // again does not leave the bot in the world twice.
    void EndEarlierSession();
    void ReportFailure(int number, const std::string& description);

    Form2& m_form2;
    SecretStore& m_secrets;
    bool m_loggedIn = false;
    bool m_started = false;

    QLabel* m_labels[7] = {};
    QLineEdit* m_text1 = nullptr;
    QLineEdit* m_text2 = nullptr;
    QLineEdit* m_text3 = nullptr;
    QLineEdit* m_text4 = nullptr;
    QLineEdit* m_text5 = nullptr;
    QLineEdit* m_text6 = nullptr;
    QLineEdit* m_text7 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    QPushButton* m_command3 = nullptr;
};

// The windows as the program opens them: the poll window built hidden, then the login window
// loaded with it (not yet shown). The poll window lives until the program ends.
Form1* LoadLoginWindow(Sdk& aw, FileDialogUi& dialogUi, SecretStore& secrets);

}  // namespace tally
