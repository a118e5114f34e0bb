#include "windows/login_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <optional>

#include "bot/bot.h"
#include "bot/bot_session.h"
#include "common/guard.h"
#include "common/ui.h"
#include "qtsupport/secret_store.h"
#include "qtsupport/twips.h"
#include "settings/ini.h"
#include "windows/poll_window.h"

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

static_assert(kVotingFileDialogFlags == (kDialogCreatePrompt | kDialogHideReadOnly));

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

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}
std::string TextOf(const QLineEdit* box) {
    return box->text().toStdString();
}

}  // namespace

LoginWindow::LoginWindow(Bot& bot, PollWindow& pollWindow, const ProgramFolder& folder,
                         SecretStore& secrets, QWidget* parent)
    : QDialog(parent), m_bot(bot), m_pollWindow(pollWindow), m_folder(folder), m_secrets(secrets) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowFlags(kFixedWindowFlags);
    setFixedSize(Px(kClientWidth), Px(kClientHeight));
    BuildControls();
    LoadSettings();
    // The results board's address is in the same config.ini, already parsed for the boxes.
    m_pollWindow.SetBoardUrl(BoardUrlIn(m_config, ConfigFile()));
}

QLabel* LoginWindow::CaptionOf(const QLineEdit* box) const {
    for (const auto& [rowBox, caption] : m_captions) {
        if (rowBox == box) {
            return caption;
        }
    }
    return nullptr;
}

void LoginWindow::BuildControls() {
    struct Row {
        QLineEdit** box;
        int boxTop;
        const char* caption;
    };
    const Row rows[] = {
        {&m_botName, 0, "&Bot Name:"},
        {&m_citizen, 420, "Citizen &Number:"},
        {&m_password, 840, "Privilege &Password:"},
        {&m_world, 1260, "&World:"},
        {&m_location, 1680, "&Location:"},
        {&m_avatar, 2100, "&Avatar:"},
        {&m_votingFile, 2520, "&Voting File:"},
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
        m_captions.emplace_back(box, label);
    }
    // Each caption's access key moves the focus to its own box, so what is typed next lands
    // where the caption says (never the password in a box that shows it).
    for (const auto& [box, label] : m_captions) {
        label->setBuddy(box);
        label->lower();
    }

    m_botName->setText(QString::fromLatin1(kDefaultBotName));
    m_citizen->setText(QString::fromLatin1(kDefaultCitnum));
    m_password->setText(QString::fromLatin1(kDefaultPpw));
    m_world->setText(QString::fromLatin1(kDefaultWorld));
    m_location->setText(QString::fromLatin1(kDefaultLocation));
    m_avatar->setText(QString::fromLatin1(kDefaultAvatar));
    m_votingFile->setText(ToQString(DefaultVotingFile()));

    m_password->setEchoMode(QLineEdit::Password);
    auto* stars = new StarPasswordStyle;
    stars->setParent(m_password);
    m_password->setStyle(stars);

    m_start =
        NewButton(this, kStartCaption, TwipsRect(kStartLeft, kStartTop, kStartWidth, kStartHeight));
    m_quit = NewButton(this, kQuitCaption, TwipsRect(kQuitLeft, kQuitTop, kQuitWidth, kQuitHeight));
    m_browse = NewButton(this, kBrowseCaption,
                         TwipsRect(kBrowseLeft, kBrowseTop, kBrowseWidth, kBrowseHeight));
    // Start is the default button: Enter in any box presses it.
    m_start->setDefault(true);
    connect(m_start, &QPushButton::clicked, this,
            GuardedSlot(m_bot.OperatorUi(), [this] { Start(); }));
    connect(m_quit, &QPushButton::clicked, this,
            GuardedSlot(m_bot.OperatorUi(), [this] { Quit(); }));
    connect(m_browse, &QPushButton::clicked, this,
            GuardedSlot(m_bot.OperatorUi(), [this] { Browse(); }));

    QWidget* order[] = {m_botName, m_citizen,    m_password, m_world, m_location,
                        m_avatar,  m_votingFile, m_browse,   m_start, m_quit};
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
    m_botName->setFocus();
}

std::string LoginWindow::DefaultVotingFile() {
    return QDir(QDir::homePath()).filePath(QString::fromLatin1(kVotingFileName)).toStdString();
}

std::string LoginWindow::ConfigFile() const {
    return m_folder.SettingsFile(kConfigFileName);
}

std::string LoginWindow::SecretKey() const {
    return PasswordKey(ConfigFile());
}

void LoginWindow::LoadSettings() {
    const std::string file = ConfigFile();
    try {
        if (m_config.ReadSection(kBotInfoSection, file).empty()) {
            ShowTextStarts();
            return;
        }
        // A key that is missing is an empty box (and an empty password box asks the store).
        auto read = [&](std::string_view key) {
            std::string value = m_config.Read(kBotInfoSection, key, file);
            return value == kIniNotFound ? std::string() : value;
        };
        const std::string citnum = read(kKeyCitnum);
        const std::string ppw = read(kKeyPpw);
        const std::string world = read(kKeyWorld);
        const std::string location = read(kKeyLocation);
        const std::string avatar = read(kKeyAvatar);
        const std::string fileName = read(kKeyFileName);
        const std::string name = read(kKeyName);
        m_citizen->setText(ToQString(citnum));
        // An empty key means the password lives in the secret store; a value in clear text
        // (from a file written before the store was used) is still taken as it stands, and
        // the next save moves it to the store.
        if (ppw.empty()) {
            const std::optional<std::string> kept = m_secrets.Read(SecretKey());
            m_passwordMissing = !kept || kept->empty();
            m_password->setText(ToQString(kept.value_or(std::string())));
        } else {
            m_password->setText(ToQString(ppw));
        }
        m_world->setText(ToQString(world));
        m_location->setText(ToQString(location));
        m_avatar->setText(ToQString(avatar));
        m_votingFile->setText(ToQString(fileName));
        m_botName->setText(ToQString(name));
    } catch (const RuntimeError&) {
        // Loading reports nothing: an unreadable settings file leaves what was read so far.
    }
    ShowTextStarts();
}

std::string LoginWindow::ReadOwners() {
    // Not one of the boxes: kept only in the file, and the bot's own citizen when unreadable.
    try {
        return m_config.Find(kBotInfoSection, kKeyOwners, ConfigFile()).value_or(std::string());
    } catch (const RuntimeError&) {
        return {};
    }
}

void LoginWindow::ShowTextStarts() {
    for (QLineEdit* box :
         {m_citizen, m_password, m_location, m_avatar, m_votingFile, m_botName, m_world}) {
        box->setCursorPosition(0);
    }
}

void LoginWindow::SaveSettings() {
    const std::string file = ConfigFile();
    const std::string password = TextOf(m_password);
    // The password never goes into the file. Where no secret store runs it is not kept at
    // all; an emptied box drops the one kept before.
    if (password.empty()) {
        m_secrets.Remove(SecretKey());
    } else {
        m_passwordNotKept = !m_secrets.Write(SecretKey(), password);
    }
    // One durable write of the seven keys instead of seven.
    m_config.WriteKeys(kBotInfoSection,
                       {{kKeyCitnum, TextOf(m_citizen)},
                        {kKeyPpw, ""},
                        {kKeyWorld, TextOf(m_world)},
                        {kKeyLocation, TextOf(m_location)},
                        {kKeyAvatar, TextOf(m_avatar)},
                        {kKeyFileName, TextOf(m_votingFile)},
                        {kKeyName, TextOf(m_botName)}},
                       file, FileAccess::OwnerOnly);
}

void LoginWindow::Browse() {
    FileOpenDialog& dialog = m_pollWindow.FileDialog();
    m_pollWindow.BrowseVotingFile();
    if (!dialog.FileName.empty()) {
        m_votingFile->setText(ToQString(dialog.FileName));
        m_votingFile->setCursorPosition(0);
    }
}

void LoginWindow::Quit() {
    m_bot.OperatorUi().EndNow(kEndExitCode);
}

void LoginWindow::closeEvent(QCloseEvent* event) {
    // After a successful Start the window closes for good; before it, its close box ends the
    // program as Quit does (the hidden poll window would otherwise keep it running unseen).
    if (m_started) {
        event->accept();
        return;
    }
    event->ignore();
    Guarded(m_bot.OperatorUi(), [this] { Quit(); });
}

void LoginWindow::Start() {
    // The password could not be kept last time: an empty box means it was not typed again, and
    // an empty password would only be refused by the world.
    if (m_passwordMissing && m_password->text().isEmpty()) {
        m_bot.OperatorUi().ErrorBox(kEnterPasswordText);
        m_password->setFocus();
        return;
    }
    m_start->setEnabled(false);
    const LoginSettings settings{TextOf(m_botName),    TextOf(m_citizen),  TextOf(m_password),
                                 TextOf(m_world),      TextOf(m_location), TextOf(m_avatar),
                                 TextOf(m_votingFile), ReadOwners()};
    switch (RunStartSequence(m_bot, settings, *this)) {
        case StartOutcome::Started:
            m_started = true;
            // New Poll keeps its file as the voting file of config.ini (this window is gone
            // by then; the poll window holds the path).
            m_pollWindow.SetVotingFileKeeper([file = ConfigFile()](const std::string& path) {
                IniFiles().WriteKeys(kBotInfoSection, {{kKeyFileName, path}}, file,
                                     FileAccess::OwnerOnly);
            });
            if (m_passwordNotKept)
                m_bot.OperatorUi().Notify(
                    {kPasswordNotKeptText, BoxIcon::Information, kProgramTitle});
            close();
            return;
        case StartOutcome::TryAgain:
            m_start->setEnabled(true);
            return;
        case StartOutcome::Failed:
            return;
    }
}

void LoginWindow::BeginBusy() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void LoginWindow::EndBusy() {
    QApplication::restoreOverrideCursor();
}

void LoginWindow::DiscardEarlierStart() {
    m_pollWindow.hide();
    for (int r = 1; m_pollWindow.RowExists(r); ++r) {
        m_pollWindow.DiscardRow(r);
    }
}

void LoginWindow::ShowPoll() {
    m_pollWindow.show();
}

void LoginWindow::BuildRows(int choices) {
    CreateRows(m_pollWindow, choices);
}

LoginWindow* LoadLoginWindow(Bot& bot, const ProgramFolder& folder, FileDialogUi& dialogUi,
                             SecretStore& secrets) {
    auto* pollWindow = new PollWindow(bot, dialogUi);
    return new LoginWindow(bot, *pollWindow, folder, secrets);
}

}  // namespace tally
