#include "windows/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <exception>

#include "common/failure.h"
#include "common/files.h"
#include "common/ui.h"
#include "poll/poll_state.h"
#include "settings/ini.h"
#include "windows/form2.h"
#include "windows/secret_store.h"
#include "windows/twips.h"
#include "windows/voting_file_open.h"
#include "world/aw.h"
#include "world/bot_session.h"
#include "world/sdk.h"

namespace tally {
namespace {

constexpr const char* kCaption = "Login";
constexpr int kClientWidth = 5700;
constexpr int kClientHeight = 2910;

// The seven rows: box top, label caption, default text. Label and box share the row.
constexpr int kLabelLeft = 60;
constexpr int kLabelBelowBoxTop = 60;
constexpr int kLabelWidth = 2235;
constexpr int kLabelHeight = 375;
constexpr int kBoxLeft = 2100;
constexpr int kBoxWidth = 2415;
constexpr int kBoxHeight = 375;

constexpr const char* kDefaultBotName = "Tallyhand";
constexpr const char* kDefaultCitnum = "0";
constexpr const char* kDefaultPpw = "";
constexpr const char* kDefaultWorld = "";
constexpr const char* kDefaultLocation = "0n 0w 0a 0";
constexpr const char* kDefaultAvatar = "0";
constexpr const char* kVotingFileName = "results.txt";

// Buttons: caption, place and size.
constexpr const char* kStartCaption = "&Start";
constexpr const char* kQuitCaption = "&Quit";
constexpr const char* kBrowseCaption = "--->";
constexpr int kStartLeft = 4560, kStartTop = 0, kStartWidth = 1095, kStartHeight = 435;
constexpr int kQuitLeft = 4560, kQuitTop = 480, kQuitWidth = 1095, kQuitHeight = 435;
constexpr int kBrowseLeft = 4560, kBrowseTop = 2520, kBrowseWidth = 375, kBrowseHeight = 375;

static_assert(kVotingFileDialogFlags == (kCdlOfnCreatePrompt | kCdlOfnHideReadOnly));

// The password box shows one "*" for every character.
class StarPasswordStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter) {
            return '*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}
std::string S(const QLineEdit* box) {
    return box->text().toStdString();
}

// The hourglass pointer while the login call blocks.
class BusyPointer {
  public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace

Form1::Form1(Form2& form2, SecretStore& secrets, QWidget* parent)
    : QDialog(parent), m_form2(form2), m_secrets(secrets) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowFlags(kFixedWindowFlags);
    setFixedSize(Px(kClientWidth), Px(kClientHeight));
    BuildControls();
    LoadSettings();
}

QLabel* Form1::Label(int index) const {
    return m_labels[index - 1];
}

void Form1::BuildControls() {
    struct Row {
        QLineEdit** box;
        int labelIndex;
        int boxTop;
        const char* caption;
    };
    const Row rows[] = {
        {&m_text6, 6, 0, "&Bot Name:"},
        {&m_text1, 1, 420, "Citizen &Number:"},
        {&m_text2, 2, 840, "Privilege &Password:"},
        {&m_text7, 7, 1260, "&World:"},
        {&m_text3, 3, 1680, "&Location:"},
        {&m_text4, 4, 2100, "&Avatar:"},
        {&m_text5, 5, 2520, "&Voting File:"},
    };
    for (const Row& row : rows) {
        auto* box = new QLineEdit(this);
        box->setFont(ArialFont(kTextPoints));
        box->setGeometry(TwipsRect(kBoxLeft, row.boxTop, kBoxWidth, kBoxHeight));
        *row.box = box;

        auto* label = new QLabel(QString::fromLatin1(row.caption), this);
        label->setFont(ArialFont(kTextPoints, true));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(
            TwipsRect(kLabelLeft, row.boxTop + kLabelBelowBoxTop, kLabelWidth, kLabelHeight));
        label->setAutoFillBackground(false);
        m_labels[row.labelIndex - 1] = label;
    }
    // The labels stand after every other control in the tab order, so each one's access key
    // moves the focus on to the first box.
    for (QLabel* label : m_labels) {
        label->setBuddy(m_text6);
        label->lower();
    }

    m_text6->setText(QString::fromLatin1(kDefaultBotName));
    m_text1->setText(QString::fromLatin1(kDefaultCitnum));
    m_text2->setText(QString::fromLatin1(kDefaultPpw));
    m_text7->setText(QString::fromLatin1(kDefaultWorld));
    m_text3->setText(QString::fromLatin1(kDefaultLocation));
    m_text4->setText(QString::fromLatin1(kDefaultAvatar));
    m_text5->setText(Q(DefaultVotingFile()));

    m_text2->setEchoMode(QLineEdit::Password);
    auto* stars = new StarPasswordStyle;
    stars->setParent(m_text2);
    m_text2->setStyle(stars);

    m_command1 =
        NewButton(this, kStartCaption, TwipsRect(kStartLeft, kStartTop, kStartWidth, kStartHeight));
    m_command2 =
        NewButton(this, kQuitCaption, TwipsRect(kQuitLeft, kQuitTop, kQuitWidth, kQuitHeight));
    m_command3 = NewButton(this, kBrowseCaption,
                           TwipsRect(kBrowseLeft, kBrowseTop, kBrowseWidth, kBrowseHeight));
    // Start is the default button: Enter in any box presses it.
    m_command1->setDefault(true);
    connect(m_command1, &QPushButton::clicked, this, &Form1::Start);
    connect(m_command2, &QPushButton::clicked, this, &Form1::Quit);
    connect(m_command3, &QPushButton::clicked, this, &Form1::Browse);

    QWidget* order[] = {m_text6, m_text1, m_text2,    m_text7,    m_text3,
                        m_text4, m_text5, m_command3, m_command1, m_command2};
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
    m_text6->setFocus();
}

std::string Form1::DefaultVotingFile() {
    return QDir(QDir::homePath()).filePath(QString::fromLatin1(kVotingFileName)).toStdString();
}

std::string Form1::SecretKey() {
    return std::string(kBotInfoSection) + "/" + kKeyPpw + "@" + ProgramDirFile(kConfigFileName);
}

void Form1::LoadSettings() {
    const std::string file = ProgramDirFile(kConfigFileName);
    try {
        if (IniReadSection(kBotInfoSection, file).empty()) {
            ShowTextStarts();
            return;
        }
        const std::string citnum = IniRead(kBotInfoSection, kKeyCitnum, file);
        const std::string ppw = IniRead(kBotInfoSection, kKeyPpw, file);
        const std::string world = IniRead(kBotInfoSection, kKeyWorld, file);
        const std::string location = IniRead(kBotInfoSection, kKeyLocation, file);
        const std::string avatar = IniRead(kBotInfoSection, kKeyAvatar, file);
        const std::string fileName = IniRead(kBotInfoSection, kKeyFileName, file);
        const std::string name = IniRead(kBotInfoSection, kKeyName, file);
        m_text1->setText(Q(citnum));
        // An empty key means the password lives in the secret store; a value in clear text
        // (from a file written before the store was used) is still taken as it stands, and
        // the next save moves it to the store.
        if (ppw.empty()) {
            m_text2->setText(Q(m_secrets.Read(SecretKey()).value_or(std::string())));
        } else {
            m_text2->setText(Q(ppw));
        }
        m_text7->setText(Q(world));
        m_text3->setText(Q(location));
        m_text4->setText(Q(avatar));
        m_text5->setText(Q(fileName));
        m_text6->setText(Q(name));
    } catch (const RuntimeError&) {
        // Loading reports nothing: an unreadable settings file leaves what was read so far.
    }
    ShowTextStarts();
}

void Form1::ShowTextStarts() {
    for (QLineEdit* box : {m_text1, m_text2, m_text3, m_text4, m_text5, m_text6, m_text7}) {
        box->setCursorPosition(0);
    }
}

void Form1::SaveSettings() {
    const std::string file = ProgramDirFile(kConfigFileName);
    const std::string password = S(m_text2);
    // The password never goes into the file. Where no secret store runs it is not kept at
    // all; an emptied box drops the one kept before.
    if (password.empty()) {
        m_secrets.Remove(SecretKey());
    } else {
        m_secrets.Write(SecretKey(), password);
    }
    // One durable write of the seven keys instead of seven.
    IniWriteKeys(kBotInfoSection,
                 {{kKeyCitnum, S(m_text1)},
                  {kKeyPpw, ""},
                  {kKeyWorld, S(m_text7)},
                  {kKeyLocation, S(m_text3)},
                  {kKeyAvatar, S(m_text4)},
                  {kKeyFileName, S(m_text5)},
                  {kKeyName, S(m_text6)}},
                 file, FileAccess::OwnerOnly);
}

void Form1::Browse() {
    CommonDialog& cd = m_form2.CD();
    cd.Flags = kVotingFileDialogFlags;
    cd.DialogTitle = kVotingFileDialogTitle;
    cd.Filter = kVotingFileFilter;
    cd.DefaultExt = kVotingFileDefaultExt;
    cd.ShowOpen();
    if (!cd.FileName.empty()) {
        m_text5->setText(Q(cd.FileName));
        m_text5->setCursorPosition(0);
    }
}

void Form1::Quit() {
    EndProgramNow(kEndExitCode);
}

void Form1::closeEvent(QCloseEvent* event) {
    // After a successful Start the window closes for good; before it, its close box ends the
    // program as Quit does (the hidden poll window would otherwise keep it running unseen).
    if (m_started) {
        event->accept();
        return;
    }
    EndProgramNow(kEndExitCode);
}

void Form1::Start() {
    m_command1->setEnabled(false);
    try {
        RunStartSteps();
    } catch (const RuntimeError& failure) {
        ReportFailure(failure.number(), failure.description());
    } catch (const std::exception& failure) {
        ReportFailure(0, failure.what());
    }
}

void Form1::RunStartSteps() {
    ResetPoll();

    const std::string votingFile = S(m_text5);
    TouchForAppend(votingFile);
    Poll().ResultsFile = votingFile;

    // Any failure of the parse, not only a refusal, stops here: the bot never logs in at a
    // position the operator did not type.
    ParseLocation(S(m_text3));
    if (Aw().LocationError != kLocationValid) {
        ErrorBox(kIncorrectLocationText);
        m_command1->setEnabled(true);
        return;
    }

    EndEarlierSession();
    bool inWorld = false;
    {
        BusyPointer busy;
        inWorld =
            LoginBot(m_form2.aw(), S(m_text1), S(m_text2), S(m_text6), S(m_text7), S(m_text4));
    }
    if (!inWorld) {
        m_command1->setEnabled(true);
        return;
    }
    m_loggedIn = true;

    m_form2.show();
    SaveSettings();
    LoadPoll(Poll().ResultsFile);

    const int n = Poll().ChoiceCount();
    for (int r = 1; r <= n; ++r) {
        m_form2.CreateRow(r);
        m_form2.ShowRow(r);
    }
    m_form2.RefreshDisplay();
    m_form2.Timer1().start();

    m_started = true;
    close();
}

void Form1::EndEarlierSession() {
    if (!m_loggedIn) {
        return;
    }
    m_loggedIn = false;
    m_form2.aw().SdkDestroy();
    m_form2.aw().SdkTerm();
    m_form2.hide();
    for (int r = 1; m_form2.RowExists(r); ++r) {
        m_form2.DiscardRow(r);
    }
}

void Form1::ReportFailure(int number, const std::string& description) {
    // By number: a failure found in the voting file names its place in the description.
    if (number == kErrFileNotFound || number == kErrPathFileAccess || number == kErrInvalidPath) {
        ErrorBox(kInvalidFilenameText);
        m_command1->setEnabled(true);
        return;
    }
    if (number == kErrTypeMismatch) {
        ErrorBox(kInvalidAvatarText);
        m_command1->setEnabled(true);
        return;
    }
    MsgBox(std::string(kPleaseEmailText) + kSupportEmail + kPleaseEmailSeparator + description);
}

Form1* LoadLoginWindow(Sdk& aw, FileDialogUi& dialogUi, SecretStore& secrets) {
    auto* form2 = new Form2(aw, dialogUi);
    return new Form1(*form2, secrets);
}

}  // namespace tally
