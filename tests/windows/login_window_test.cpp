// The login window: its settings file, browsing for the voting file, and the Start sequence to
// the poll window with each of its failure reports.

#include "windows/login_window.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "common/failure.h"
#include "qtsupport/twips.h"
#include "tests/case_name.h"
#include "window_fixture.h"
#include "windows/poll_window.h"

namespace tally::testing {
namespace {

constexpr const char* kCrLf = "\r\n";

// A voting file with three choices and three votes (two for choice 2).
const std::string kThreeChoices =
    "[Choices]\r\nQuestion=Which colour?\r\nChoice1=1: Red\r\nChoice2=2: Blue\r\n"
    "Choice3=3: Green\r\n[Results]\r\n812=2\r\n337=1\r\n90=2\r\n";

// Fixture for the login window's tests. Each test builds the poll window and then the login window
// over the base fixture's bot, dialog, program folder and secret store. The base fixture's sdk, ui
// and pump then show what the Start sequence did.
class LoginWindowTest : public WindowTest {
  protected:
    // The voting file's path is only named here and the file is not created. Tests that need a
    // poll write it themselves, and AMissingVotingFileIsCreatedAndThePollWindowOpensEmpty depends
    // on it being absent.
    void SetUp() override {
        WindowTest::SetUp();
        votingFile = PathIn("votes.txt");
    }
    void TearDown() override {
        // The login window holds a reference to the poll window, so it is destroyed first. If it
        // already closed and was deleted, the QPointer gives null and the delete does nothing.
        delete login.data();
        pollWindow.reset();
        WindowTest::TearDown();
    }

    // The poll window, then the login window loaded with it, shown.
    void Load() {
        // The poll window comes first because the LoginWindow constructor takes it by reference.
        pollWindow = std::make_unique<PollWindow>(bot, dialog);
        // The login window is created with new and watched through the QPointer, so LoginClosed
        // can tell when closing it has destroyed it.
        login = new LoginWindow(bot, *pollWindow, folder, secrets);
        login->show();
    }
    // Loaded, with boxes that make a successful Start.
    void LoadReady() {
        Load();
        // These values are the ones StartLogsInAndHandsOverToThePollWindow expects to see in the
        // SdkLoginEnter call and in config.ini.
        login->BotNameBox()->setText("Pollster");
        login->CitizenBox()->setText("1234");
        login->PasswordBox()->setText("s3cret");
        login->WorldBox()->setText("Quill");
        login->LocationBox()->setText("1n 2w 3a 90");
        login->AvatarBox()->setText("7");
        login->VotingFileBox()->setText(QString::fromStdString(votingFile));
    }
    // The file is read raw, so the CRLF line ends and the exact key layout can be compared.
    std::string Config() const { return ReadRaw(PathIn("config.ini")); }
    // Where the password is kept: tied to this program's config.ini.
    std::string SecretKey() const { return "BotInfo/PPW@" + PathIn("config.ini"); }
    // A closed window is destroyed once the deferred deletions have run.
    bool LoginClosed() const {
        // Closing only queues a deferred delete. Running the posted DeferredDelete events destroys
        // the window, which is what clears the QPointer; without this step a closed window would
        // still look alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return login.isNull();
    }
    // Only the call names are kept, so order and counts can be compared without the arguments.
    std::vector<std::string> SdkCallNames() const {
        std::vector<std::string> names;
        for (const SdkCall& call : sdk.Calls()) {
            names.push_back(call.name);
        }
        return names;
    }

    std::string votingFile;
    std::unique_ptr<PollWindow> pollWindow;
    // The QPointer turns null when the window is destroyed, so TearDown and LoginClosed never
    // touch a deleted widget.
    QPointer<LoginWindow> login;
};

// Returns each box's text in the order the arguments are given. LoadSettingsTest passes the boxes
// in the order of the config keys it checks.
std::vector<std::string> BoxTexts(const QLineEdit* text1, const QLineEdit* text2,
                                  const QLineEdit* text7, const QLineEdit* text3,
                                  const QLineEdit* text4, const QLineEdit* text5,
                                  const QLineEdit* text6) {
    std::vector<std::string> texts;
    for (const QLineEdit* box : {text1, text2, text7, text3, text4, text5, text6}) {
        texts.push_back(box->text().toStdString());
    }
    return texts;
}

TEST_F(LoginWindowTest, IsLaidOutWithItsCaptionsOrderAndDefaultButton) {
    Load();
    EXPECT_EQ(login->windowTitle(), "Login");
    // The window has a fixed size, and the maximize button is turned off on the next line.
    EXPECT_EQ(login->size(), QSize(Px(5700), Px(2910)));
    EXPECT_FALSE(login->windowFlags() & Qt::WindowMaximizeButtonHint);

    // Each box has its caption to its left on the same row; the rows run down the window in
    // this order, all of it inside the window and nothing overlapping.
    const std::pair<QLineEdit*, const char*> rows[] = {
        {login->BotNameBox(), "&Bot Name:"},
        {login->CitizenBox(), "Citizen &Number:"},
        {login->PasswordBox(), "Privilege &Password:"},
        {login->WorldBox(), "&World:"},
        {login->LocationBox(), "&Location:"},
        {login->AvatarBox(), "&Avatar:"},
        {login->VotingFileBox(), "&Voting File:"}};
    const QRect inside = login->rect();
    // The value starts at -1 so that the first box, whose top is at 0 or below, passes the "below
    // the row before" check.
    int rowBottom = -1;
    for (const auto& [box, caption] : rows) {
        QLabel* label = login->CaptionOf(box);
        ASSERT_NE(label, nullptr) << caption;
        EXPECT_EQ(label->text(), caption);
        EXPECT_EQ(label->buddy(), box) << caption;
        EXPECT_TRUE(label->font().bold());
        EXPECT_TRUE(inside.contains(box->geometry())) << caption;
        // The caption's text is what must show; its label may reach past the window's edge.
        const QRect text(
            label->pos(),
            QSize(label->fontMetrics().horizontalAdvance(label->text().remove(QLatin1Char('&'))),
                  label->fontMetrics().height()));
        // Only the caption's drawn text is measured, with the '&' removed because the mnemonic
        // marker is not drawn.
        EXPECT_TRUE(inside.contains(text)) << caption;
        EXPECT_LT(label->geometry().left(), box->geometry().left()) << caption;
        // A label counts as being on the box's row when its top falls between the box's top and
        // bottom.
        EXPECT_TRUE(label->geometry().top() >= box->geometry().top() &&
                    label->geometry().top() < box->geometry().bottom())
            << caption << ": on the box's row";
        // Each box must start strictly below the bottom of the previous box. This checks both the
        // order of the rows and that they do not overlap.
        EXPECT_GT(box->geometry().top(), rowBottom) << caption << ": below the row before";
        rowBottom = box->geometry().bottom();
    }
    // All three buttons must lie inside the window and must not cover any of the seven boxes.
    for (QPushButton* button : {login->StartButton(), login->QuitButton(), login->BrowseButton()}) {
        EXPECT_TRUE(inside.contains(button->geometry())) << button->text().toStdString();
        for (const auto& [box, caption] : rows) {
            EXPECT_FALSE(button->geometry().intersects(box->geometry()))
                << button->text().toStdString() << " over " << caption;
        }
    }
    // Browse stands at the end of the voting file's row.
    EXPECT_GT(login->BrowseButton()->geometry().left(), login->VotingFileBox()->geometry().right());
    EXPECT_EQ(login->BrowseButton()->geometry().top(), login->VotingFileBox()->geometry().top());
    EXPECT_EQ(login->StartButton()->text(), "&Start");
    EXPECT_EQ(login->QuitButton()->text(), "&Quit");
    EXPECT_EQ(login->BrowseButton()->text(), "--->");
    // As the default button, Start is pressed by Enter in any box, which EnterInABoxPressesStart
    // checks.
    EXPECT_TRUE(login->StartButton()->isDefault());

    EXPECT_EQ(login->PasswordBox()->echoMode(), QLineEdit::Password);
    // The password character is read through the style hint that QLineEdit uses for its Password
    // echo mode.
    EXPECT_EQ(login->PasswordBox()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter,
                                                       nullptr, login->PasswordBox()),
              '*');

    std::vector<QWidget*> order{login->BotNameBox(),    login->CitizenBox(),   login->PasswordBox(),
                                login->WorldBox(),      login->LocationBox(),  login->AvatarBox(),
                                login->VotingFileBox(), login->BrowseButton(), login->StartButton(),
                                login->QuitButton()};
    // The walk starts at the bot name box and follows nextInFocusChain. It skips widgets with
    // NoFocus, such as the captions, so each following focusable widget must be the next entry in
    // order.
    QWidget* at = order.front();
    for (size_t i = 1; i < order.size(); ++i) {
        do {
            at = at->nextInFocusChain();
        } while (at->focusPolicy() == Qt::NoFocus);
        EXPECT_EQ(at, order[i]) << "tab stop " << i;
    }
}

// Each caption's access key puts the focus in its own box, so that what is typed after it lands
// there: Alt+P and a password go to the password box, never in clear text into another.
TEST_F(LoginWindowTest, EachAccessKeyFocusesItsOwnBox) {
    Load();
    // Alt shortcuts only reach the buddies while the window is active, so the test waits for
    // activation before any key is sent.
    login->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(login));
    const std::pair<Qt::Key, QLineEdit*> keys[] = {
        {Qt::Key_B, login->BotNameBox()},   {Qt::Key_N, login->CitizenBox()},
        {Qt::Key_P, login->PasswordBox()},  {Qt::Key_W, login->WorldBox()},
        {Qt::Key_L, login->LocationBox()},  {Qt::Key_A, login->AvatarBox()},
        {Qt::Key_V, login->VotingFileBox()}};
    for (const auto& [key, box] : keys) {
        const QString before = box->text();
        // Focus is moved to Quit before each key, so the focus landing in the box shows the key's
        // own effect.
        login->QuitButton()->setFocus();
        QTest::keyClick(login, key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), box) << QKeySequence(key).toString().toStdString();
        // Focus set by a shortcut may select the whole text. The cursor is put at the end and the
        // selection cleared, so the typed 'x' is appended rather than replacing the text.
        box->setCursorPosition(static_cast<int>(before.size()));
        box->deselect();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        EXPECT_EQ(box->text(), before + QLatin1Char('x'))
            << QKeySequence(key).toString().toStdString();
    }
    // With no config.ini the bot name box holds its default "Tallyhand", and the one 'x' typed
    // after Alt+B is added to it.
    EXPECT_EQ(login->BotNameBox()->text(), "Tallyhandx");
}

// Loading the settings: the seven boxes in the order Citnum, PPW, World, Location, Avatar,
// FileName, Name.
// A password the secret store keeps for this config.ini fills the box when config.ini holds
// none (an empty or a missing PPW key).
struct LoadCase : NamedCase {
    const char* config;  // nullptr: no config.ini at all
    // The expected box texts, in the order of the struct's comment. "<home>" is replaced at run
    // time by LoginWindow::DefaultVotingFile(), because the home folder differs between machines.
    std::vector<std::string> boxes;
    const char* stored = nullptr;  // the secret store's password; nullptr: none kept
};

class LoadSettingsTest : public LoginWindowTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSettingsTest, FillsTheBoxes) {
    const LoadCase& c = GetParam();
    if (c.config != nullptr) {
        WriteRaw(PathIn("config.ini"), c.config);
    }
    if (c.stored != nullptr) {
        // The password is filed under SecretKey(), the key tied to this test's config.ini path,
        // which is where the window looks when PPW gives none.
        secrets.secrets[SecretKey()] = c.stored;
    }
    Load();
    std::vector<std::string> expected = c.boxes;
    for (std::string& text : expected) {
        // Each "<home>" placeholder is replaced by the real default path before comparing.
        if (text == "<home>") {
            text = LoginWindow::DefaultVotingFile();
        }
    }
    EXPECT_EQ(
        BoxTexts(login->CitizenBox(), login->PasswordBox(), login->WorldBox(), login->LocationBox(),
                 login->AvatarBox(), login->VotingFileBox(), login->BotNameBox()),
        expected);
    // Loading settings, whether they are complete or not, never shows a message box.
    EXPECT_TRUE(ui.boxes.empty());
}

// The box texts when there is no config.ini or no [BotInfo] section: Citnum, PPW, World, Location,
// Avatar, FileName, Name.
const std::vector<std::string> kDefaults{"0", "", "", "0n 0w 0a 0", "0", "<home>", "Tallyhand"};

// Defaults apply only when the whole [BotInfo] section is missing. Once the section exists, each
// missing key leaves its box empty (MissingKeys). A non-empty PPW is shown as it is, and an empty
// or absent PPW takes the stored password.
INSTANTIATE_TEST_SUITE_P(
    Config, LoadSettingsTest,
    ::testing::Values(LoadCase{"NoFile", nullptr, kDefaults},
                      LoadCase{"NoBotInfoSection", "[Universe]\r\nAddress=127.0.0.1:1\r\n",
                               kDefaults},
                      LoadCase{"AllKeys",
                               "[BotInfo]\r\nCitnum=42\r\nPPW=\r\nWorld=Quill\r\nLocation=5n 5w\r\n"
                               "Avatar=3\r\nFileName=/tmp/v.txt\r\nName=Pollster\r\n",
                               {"42", "", "Quill", "5n 5w", "3", "/tmp/v.txt", "Pollster"}},
                      LoadCase{"MissingKeys",
                               "[BotInfo]\r\nWorld=Quill\r\nName=Pollster\r\n",
                               {"", "", "Quill", "", "", "", "Pollster"}},
                      LoadCase{"ClearTextPasswordOfAnOlderFile",
                               "[BotInfo]\r\nCitnum=42\r\nPPW=hunter2\r\nWorld=W\r\nLocation=L\r\n"
                               "Avatar=1\r\nFileName=F\r\nName=N\r\n",
                               {"42", "hunter2", "W", "L", "1", "F", "N"}},
                      LoadCase{"EmptyPasswordKeyTakesThePasswordFromTheSecretStore",
                               "[BotInfo]\r\nCitnum=1\r\nPPW=\r\nWorld=W\r\nLocation=0n 0w\r\n"
                               "Avatar=1\r\nFileName=F\r\nName=N\r\n",
                               {"1", "kept", "W", "0n 0w", "1", "F", "N"},
                               "kept"},
                      LoadCase{"MissingPasswordKeyTakesThePasswordFromTheSecretStore",
                               "[BotInfo]\r\nName=N\r\n",
                               {"", "kept", "", "", "", "", "N"},
                               "kept"}),
    CaseName());

// The results board's address comes from the same config.ini as the boxes, login settings or
// not; without one, Open Results Board stays greyed.
TEST_F(LoginWindowTest, TheBoardAddressOfConfigIniReachesThePollWindow) {
    Load();
    // The fixture's config.ini has no [Board] Url yet, so the action starts disabled.
    EXPECT_FALSE(pollWindow->BoardAction()->isEnabled());
    // The old login window must be deleted before Load replaces the poll window it refers to. The
    // new windows then read the config.ini that now holds the board address.
    delete login.data();
    WriteRaw(PathIn("config.ini"), "[Board]\r\nUrl=http://127.0.0.1:6672/\r\n");
    Load();
    EXPECT_TRUE(pollWindow->BoardAction()->isEnabled());
}

TEST_F(LoginWindowTest, TheDefaultVotingFileIsResultsTxtInTheHomeFolder) {
    // The path must be absolute and sit directly in the home folder.
    const std::filesystem::path path(LoginWindow::DefaultVotingFile());
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), "results.txt");
    EXPECT_EQ(path.parent_path(), std::filesystem::path(QDir::homePath().toStdString()));
}

TEST_F(LoginWindowTest, BrowsingKeepsTheChosenNameAndCancelPutsItBack) {
    Load();
    const QString typed = login->VotingFileBox()->text();

    // Cancel at the first opening changes nothing.
    dialog.answers.push_back(std::nullopt);
    // A nullopt answer stands for Cancel in the file dialog.
    login->BrowseButton()->click();
    EXPECT_EQ(login->VotingFileBox()->text(), typed);
    ASSERT_EQ(dialog.requests.size(), 1u);
    // The request's flags, title, filter, default extension and starting name are compared exactly
    // as the window sends them.
    EXPECT_EQ(dialog.requests[0].flags, 8196);
    EXPECT_EQ(dialog.requests[0].title, "Open Voting File");
    EXPECT_EQ(dialog.requests[0].filter, "Text Files|*.txt|All Files|*.*");
    EXPECT_EQ(dialog.requests[0].defaultExt, "*.txt");
    // The first opening starts with an empty name, not with the box's text.
    EXPECT_EQ(dialog.requests[0].fileName, "");

    dialog.answers.push_back(PathIn("chosen.txt"));
    login->BrowseButton()->click();
    // Choosing a file puts its full path into the box.
    EXPECT_EQ(login->VotingFileBox()->text().toStdString(), PathIn("chosen.txt"));

    // The dialog keeps its name, not the box's: Cancel puts the earlier choice back.
    login->VotingFileBox()->setText("typed-over.txt");
    dialog.answers.push_back(std::nullopt);
    login->BrowseButton()->click();
    EXPECT_EQ(login->VotingFileBox()->text().toStdString(), PathIn("chosen.txt"));
    // The third request starts from the name chosen in the second, which shows the dialog keeps
    // its own name rather than reading the box.
    EXPECT_EQ(dialog.requests[2].fileName, PathIn("chosen.txt"));
}

TEST_F(LoginWindowTest, StartLogsInAndHandsOverToThePollWindow) {
    WriteRaw(votingFile, kThreeChoices);
    LoadReady();
    login->StartButton()->click();

    EXPECT_TRUE(ui.boxes.empty());
    // The first three recorded calls must be init, login and post-login, in that order.
    ASSERT_GE(sdk.Calls().size(), 3u);
    EXPECT_EQ(sdk.Calls()[0].Text(), "SdkInit(20)");
    EXPECT_EQ(sdk.Calls()[1].Text(),
              "SdkLoginEnter(1234, s3cret, Pollster, Odric's Tallyhand, Quill, 2000, 3000, 1000, "
              "900, 7)");
    EXPECT_EQ(sdk.Calls()[2].Text(), "SdkPostLogin()");
    // The fake SDK records the override cursor while the login runs. It must be the wait cursor
    // then, and removed again afterwards (next line).
    EXPECT_EQ(sdk.cursorDuringLogin, std::optional<Qt::CursorShape>(Qt::WaitCursor));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A successful Start closes and destroys the login window and shows the poll window. The
    // message pump keeps running, and the poll reads the typed voting file.
    EXPECT_TRUE(LoginClosed());
    EXPECT_TRUE(pollWindow->isVisible());
    EXPECT_TRUE(pump.Running());
    EXPECT_EQ(Poll().resultsFile, votingFile);
    EXPECT_EQ(pollWindow->HeaderLabel(2)->text(), "Which colour?");
    const char* expected[][3] = {
        {"1: Red", "1", "33%"}, {"2: Blue", "2", "66%"}, {"3: Green", "0", "0%"}};
    for (int r = 1; r <= 3; ++r) {
        EXPECT_TRUE(pollWindow->ChoiceLabel(r)->isVisible());
        EXPECT_EQ(pollWindow->ChoiceLabel(r)->text(), expected[r - 1][0]);
        EXPECT_EQ(pollWindow->CountLabel(r)->text(), expected[r - 1][1]);
        EXPECT_EQ(pollWindow->PercentLabel(r)->text(), expected[r - 1][2]);
    }
    EXPECT_EQ(pollWindow->Meter(2)->Level(), 67);
    // Only as many rows as choices are created, so there is no fourth row.
    EXPECT_FALSE(pollWindow->RowExists(4));
    EXPECT_EQ(pollWindow->OuterHeightTwips(), 2450);

    // The seven settings as typed, the password kept in the secret store instead.
    EXPECT_EQ(Lines(Config()),
              (std::vector<std::string>{"[BotInfo]", "Citnum=1234", "PPW=", "World=Quill",
                                        "Location=1n 2w 3a 90", "Avatar=7",
                                        "FileName=" + votingFile, "Name=Pollster"}));
    // config.ini keeps an empty PPW= and the typed password goes to the secret store under this
    // config.ini's key.
    EXPECT_EQ(secrets.secrets.at(SecretKey()), "s3cret");
}

TEST_F(LoginWindowTest, InstalledWhereNothingIsWritableItKeepsItsSettingsInTheUsersFolder) {
    // As for a program in /usr/bin: config.ini in the user's settings folder, none beside it.
    folder = ProgramFolder(PathIn("bin"), PathIn("settings/tallyhand"), PathIn("cache/tallyhand"));
    // The folders must exist before config.ini can be written into the settings folder.
    ASSERT_TRUE(folder.MakeFolders());
    WriteRaw(PathIn("settings/tallyhand/config.ini"),
             "[BotInfo]\r\nCitnum=1234\r\nWorld=Quill\r\nName=Pollster\r\n");
    WriteRaw(votingFile, kThreeChoices);
    Load();
    // The boxes are filled from the settings folder's config.ini, not from one beside the program.
    EXPECT_EQ(login->CitizenBox()->text(), "1234");
    EXPECT_EQ(login->WorldBox()->text(), "Quill");
    login->PasswordBox()->setText("s3cret");
    login->LocationBox()->setText("1n 2w 3a 90");
    login->AvatarBox()->setText("7");
    login->VotingFileBox()->setText(QString::fromStdString(votingFile));
    login->StartButton()->click();

    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(LoginClosed());
    // The keys that were there keep their places; which place is not what this test is about.
    std::vector<std::string> saved =
        SectionLines(ReadRaw(PathIn("settings/tallyhand/config.ini")), "BotInfo");
    // Lines are sorted before comparing because only the set of keys and values matters here.
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<std::string>{"Avatar=7", "Citnum=1234", "FileName=" + votingFile,
                                               "Location=1n 2w 3a 90", "Name=Pollster",
                                               "PPW=", "World=Quill"}));
    // Start writes nothing beside the program or in the test folder.
    EXPECT_FALSE(std::filesystem::exists(PathIn("bin/config.ini")));
    EXPECT_FALSE(std::filesystem::exists(PathIn("config.ini")));
    // The secret store's key follows the config.ini actually used, here the one in the settings
    // folder.
    EXPECT_EQ(secrets.secrets.at("BotInfo/PPW@" + PathIn("settings/tallyhand/config.ini")),
              "s3cret");
}

TEST_F(LoginWindowTest, EnterInABoxPressesStart) {
    WriteRaw(votingFile, kThreeChoices);
    LoadReady();
    // Return in the avatar box triggers the default Start button.
    QTest::keyClick(login->AvatarBox(), Qt::Key_Return);
    EXPECT_TRUE(LoginClosed());
    EXPECT_TRUE(pollWindow->isVisible());
}

TEST_F(LoginWindowTest, AMissingVotingFileIsCreatedAndThePollWindowOpensEmpty) {
    LoadReady();
    // The voting file was never written, so Start creates it empty.
    login->StartButton()->click();
    EXPECT_TRUE(LoginClosed());
    EXPECT_TRUE(std::filesystem::is_regular_file(votingFile));
    EXPECT_EQ(std::filesystem::file_size(votingFile), 0u);
    // An empty file gives no rows, the placeholder question and a hidden row scroll bar.
    EXPECT_FALSE(pollWindow->RowExists(1));
    EXPECT_EQ(pollWindow->HeaderLabel(2)->text(), "[No question currently selected]");
    EXPECT_FALSE(pollWindow->RowScrollBar()->isVisible());
}

TEST_F(LoginWindowTest, WithoutASecretStoreThePasswordIsNotKeptAnywhere) {
    // With the secret store unavailable, the password cannot be kept there.
    secrets.available = false;
    WriteRaw(PathIn("config.ini"),
             "[BotInfo]\r\nCitnum=1234\r\nPPW=hunter2\r\nWorld=Quill\r\nLocation=0n 0w\r\n"
             "Avatar=1\r\nFileName=" +
                 votingFile + "\r\nName=Pollster\r\n");
    Load();
    EXPECT_EQ(login->PasswordBox()->text(), "hunter2");
    login->StartButton()->click();
    ASSERT_TRUE(LoginClosed());
    // Even though the password could not be stored elsewhere, the clear-text password is removed
    // from config.ini and PPW= is left empty.
    EXPECT_EQ(Config().find("hunter2"), std::string::npos);
    EXPECT_NE(Config().find("PPW=\r\n"), std::string::npos);
    // The operator is told, once the bot is in.
    ASSERT_EQ(ui.boxes.size(), 1u);
    // Exactly one information box is shown, after the login.
    EXPECT_EQ(ui.boxes[0].text,
              "The password store is not running; you will be asked for the password next time.");
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Information);

    // Next time the box starts empty, and Start with it empty asks for the password instead of
    // sending an empty one.
    bot.LeaveWorld();
    ui.boxes.clear();
    sdk.ClearCalls();
    // This window is not tracked by the fixture's QPointer and is deleted at the end of the test.
    auto* again = new LoginWindow(bot, *pollWindow, folder, secrets);
    again->show();
    EXPECT_EQ(again->PasswordBox()->text(), "");
    again->StartButton()->click();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Please enter the privilege password.");
    // Because the password was left out last time, an empty box stops Start before any SDK call
    // and leaves Start enabled.
    EXPECT_TRUE(sdk.Calls().empty());
    EXPECT_TRUE(again->StartButton()->isEnabled());
    // Typed again, it is sent.
    again->PasswordBox()->setText("hunter2");
    again->StartButton()->click();
    // The size check guards the index, so a missing login call fails the comparison instead of
    // reading past the end. Argument 1 of SdkLoginEnter is the password, as in
    // "SdkLoginEnter(1234, s3cret, ...)".
    EXPECT_EQ(sdk.Calls().size() >= 2 ? sdk.Calls()[1].args.at(1) : std::string(), "hunter2");
    delete again;
}

// Where no password was left out before (a first start), an empty box is sent as it is: the
// world decides.
TEST_F(LoginWindowTest, AnEmptyPasswordAtAFirstStartIsSent) {
    WriteRaw(votingFile, kThreeChoices);
    LoadReady();
    // This is a first start, since nothing marked the password as left out, so the empty box is
    // sent as it is.
    login->PasswordBox()->clear();
    login->StartButton()->click();
    EXPECT_TRUE(LoginClosed());
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_GE(sdk.Calls().size(), 2u);
    // The password argument of the login call is the empty string.
    EXPECT_EQ(sdk.Calls()[1].args.at(1), "");
}

// After a Start, New Poll keeps its file as config.ini's voting file: a restart (and the bot
// without windows) runs the same poll.
TEST_F(LoginWindowTest, NewPollAfterStartBecomesTheVotingFileOfConfigIni) {
    WriteRaw(votingFile, kThreeChoices);
    LoadReady();
    login->StartButton()->click();
    ASSERT_TRUE(LoginClosed());
    const std::string next = PathIn("next.txt");
    // The file dialog answers New Poll with the new file.
    dialog.answers.push_back(next);
    pollWindow->NewPollAction()->trigger();
    EXPECT_EQ(Poll().resultsFile, next);
    const std::vector<std::string> lines = Lines(Config());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "FileName=" + next), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Citnum=1234"), lines.end());
    // Exactly one FileName= line remains, so the key is replaced rather than added again.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("FileName=", 0) == 0; }),
              1);
    // The window that opens next time offers it.
    LoginWindow again(bot, *pollWindow, folder, secrets);
    // A login window built afterwards reads the new voting file from config.ini.
    EXPECT_EQ(again.VotingFileBox()->text().toStdString(), next);
}

// config.ini can hold a privilege password in clear text (a first run of run.sh writes the
// sample's): whatever it was before, Start leaves it readable by its owner only.
struct ConfigModeCase : NamedCase {
    // The file's starting permission bits, applied with chmod.
    std::optional<mode_t> before;  // nullopt: no config.ini yet
};

class ConfigModeTest : public LoginWindowTest,
                       public ::testing::WithParamInterface<ConfigModeCase> {};

TEST_P(ConfigModeTest, StartLeavesConfigIniToItsOwner) {
    const std::string config = PathIn("config.ini");
    // The written file holds a clear-text password and an extra [Update] section, and is then
    // given the case's mode.
    if (GetParam().before) {
        WriteRaw(config,
                 "[BotInfo]\r\nName=Pollster\r\nCitnum=1234\r\nPPW=tally-bot-1001\r\n"
                 "World=Quill\r\nLocation=1n 2w 3a 90\r\nAvatar=7\r\nFileName=" +
                     votingFile + "\r\n[Update]\r\nSite=http://127.0.0.1:1\r\n");
        ASSERT_EQ(::chmod(config.c_str(), *GetParam().before), 0);
    }
    LoadReady();
    login->StartButton()->click();
    ASSERT_TRUE(LoginClosed());
    struct stat info {};
    ASSERT_EQ(::stat(config.c_str(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits. Whatever the starting mode, only the owner may read and write.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The clear-text password is gone from the file after Start.
    EXPECT_EQ(Config().find("tally-bot-1001"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigModeTest,
                         ::testing::Values(ConfigModeCase{"NewFile", std::nullopt},
                                           ConfigModeCase{"ReadableByAll", 0644},
                                           ConfigModeCase{"WritableByAll", 0666}),
                         CaseName());

// Stands for the voting file's path in a box's expected text.
constexpr const char* kVotingFileMark = "%VOTING_FILE%";

// One failure of the Start sequence: how it is set up, and what the operator is told.
struct FailureCase : NamedCase {
    // Runs after LoadReady and before Start is clicked, to break one part of the setup.
    std::function<void(LoginWindowTest&, LoginWindow&)> arrange;
    // The expected message text. kVotingFileMark in it is replaced by the voting file's path.
    std::string box;
    BoxIcon icon;
    std::string title;
    bool startEnabledAfter;
    // Whether the failure comes after the login, in which case SdkPostLogin and SdkDestroy each
    // appear once.
    bool loggedIn;
};

class StartFailureTest : public LoginWindowTest, public ::testing::WithParamInterface<FailureCase> {
  public:
    // This is public so the case lambdas, which receive a LoginWindowTest&, can cast to this class
    // and reach the protected votingFile.
    std::string VotingFile() const { return votingFile; }
    std::string In(const std::string& name) const { return PathIn(name); }
};

TEST_P(StartFailureTest, ReportsAndLeavesTheLoginWindow) {
    const FailureCase& c = GetParam();
    LoadReady();
    c.arrange(*this, *login);
    login->StartButton()->click();

    ASSERT_FALSE(LoginClosed());
    ASSERT_EQ(ui.boxes.size(), 1u);
    std::string box = c.box;
    // Only the first mark is replaced, by the real voting file's path.
    if (const size_t at = box.find(kVotingFileMark); at != std::string::npos)
        box.replace(at, std::string(kVotingFileMark).size(), votingFile);
    EXPECT_EQ(ui.boxes[0].text, box);
    EXPECT_EQ(ui.boxes[0].icon, c.icon);
    EXPECT_EQ(ui.boxes[0].title, c.title);
    // Each report offers only an OK button.
    EXPECT_EQ(ui.boxes[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(login->StartButton()->isEnabled(), c.startEnabledAfter);
    // A failure after the login leaves the world again; no half-built poll window stays.
    const std::vector<std::string> names = SdkCallNames();
    // A failure after the login leaves the world again, so post-login and destroy either both
    // appear once or neither does.
    EXPECT_EQ(std::count(names.begin(), names.end(), "SdkPostLogin"), c.loggedIn ? 1 : 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "SdkDestroy"), c.loggedIn ? 1 : 0);
    // No poll window is shown, no row stays built, and the pump is not left running.
    EXPECT_FALSE(pollWindow->isVisible());
    EXPECT_FALSE(pollWindow->RowExists(1));
    EXPECT_FALSE(pump.Running());
}

const char* kInvalidFilename =
    "You specified an invalid filename.  Please choose a different filename for the results file.";
std::string UnreadableVotingFile(const std::string& wrong) {
    return std::string("The voting file could not be read:\r") + kVotingFileMark + "\r" + wrong +
           "\rCorrect or remove that line, or choose another voting file, and press Start again.";
}

const char* kInvalidAvatar =
    "Please enter a valid avatar value between 0 and 255 in the 'avatar' text box.";

INSTANTIATE_TEST_SUITE_P(
    Rows, StartFailureTest,
    ::testing::Values(
        FailureCase{"MissingFolder",
                    [](LoginWindowTest&, LoginWindow& w) {
                        // The path leads through a folder that does not exist.
                        w.VotingFileBox()->setText(w.VotingFileBox()->text() +
                                                   "/../nowhere/x/votes.txt");
                    },
                    kInvalidFilename, BoxIcon::Critical, "Error", true, false},
        FailureCase{
            "FolderGivenAsTheFile",
            [](LoginWindowTest&, LoginWindow& w) { w.VotingFileBox()->setText(QDir::tempPath()); },
            kInvalidFilename, BoxIcon::Critical, "Error", true, false},
        FailureCase{"EmptyFileName",
                    [](LoginWindowTest&, LoginWindow& w) { w.VotingFileBox()->clear(); },
                    kInvalidFilename, BoxIcon::Critical, "Error", true, false},
        FailureCase{"LettersInTheCitizenNumber",
                    [](LoginWindowTest&, LoginWindow& w) { w.CitizenBox()->setText("abc"); },
                    kInvalidAvatar, BoxIcon::Critical, "Error", true, false},
        FailureCase{"EmptyAvatar", [](LoginWindowTest&, LoginWindow& w) { w.AvatarBox()->clear(); },
                    kInvalidAvatar, BoxIcon::Critical, "Error", true, false},
        FailureCase{"NotFoundLeftInTheAvatarBox",
                    [](LoginWindowTest&, LoginWindow& w) { w.AvatarBox()->setText("[NOT FOUND]"); },
                    kInvalidAvatar, BoxIcon::Critical, "Error", true, false},
        // A vote line that cannot be read names the file, the line and what is wrong.
        FailureCase{"ResultsLineThatIsNoNumber",
                    [](LoginWindowTest& test, LoginWindow&) {
                        WriteRaw(static_cast<StartFailureTest&>(test).VotingFile(),
                                 "[Choices]\r\nQuestion=Q\r\nChoice1=1: A\r\n[Results]\r\n"
                                 "555=abc\r\n");
                    },
                    UnreadableVotingFile("Type mismatch (votes.txt, line 5)"), BoxIcon::Critical,
                    "Error", true, true},
        FailureCase{"ResultsLineBelowChoiceZero",
                    [](LoginWindowTest& test, LoginWindow&) {
                        WriteRaw(static_cast<StartFailureTest&>(test).VotingFile(),
                                 "[Choices]\r\nQuestion=Q\r\nChoice1=1: A\r\n[Results]\r\n"
                                 "555=-1\r\n");
                    },
                    UnreadableVotingFile("Subscript out of range (votes.txt, line 5)"),
                    BoxIcon::Critical, "Error", true, true},
        FailureCase{"ResultsLineBeyond32Bits",
                    [](LoginWindowTest& test, LoginWindow&) {
                        WriteRaw(static_cast<StartFailureTest&>(test).VotingFile(),
                                 "[Choices]\r\nQuestion=Q\r\nChoice1=1: A\r\n[Results]\r\n"
                                 "812=1\r\n\r\n1002=" +
                                     std::string(100000, '9') + "\r\n");
                    },
                    UnreadableVotingFile("Overflow (votes.txt, line 7)"), BoxIcon::Critical,
                    "Error", true, true}),
    CaseName());

// A refused location is reported after the voting file was made sure of, before any SDK call;
// a location whose parse failed in any other way is refused the same way.
struct LocationCase : NamedCase {
    const char* location;
};

class RefusedLocationTest : public LoginWindowTest,
                            public ::testing::WithParamInterface<LocationCase> {};

// The location is checked after the voting file exists, before any SDK call, and before settings
// are saved.
TEST_P(RefusedLocationTest, IsReportedBeforeTheSdkIsTouched) {
    LoadReady();
    login->LocationBox()->setText(GetParam().location);
    login->StartButton()->click();

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "You entered an incorrect location.  Check the information you entered and try "
              "again.");
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Critical);
    EXPECT_EQ(ui.boxes[0].title, "Error");
    EXPECT_TRUE(login->StartButton()->isEnabled());
    EXPECT_TRUE(sdk.Calls().empty());
    // The voting file was already created and handed to the poll before the location was refused.
    EXPECT_TRUE(std::filesystem::is_regular_file(votingFile));
    EXPECT_EQ(Poll().resultsFile, votingFile);
    // Nothing is saved to config.ini when the location is refused.
    EXPECT_FALSE(std::filesystem::exists(PathIn("config.ini")));
}

INSTANTIATE_TEST_SUITE_P(Locations, RefusedLocationTest,
                         ::testing::Values(LocationCase{"YawWithoutAltitude", "1n 2w 90"},
                                           LocationCase{"NorthAndSouth", "1n 1s 2w"},
                                           LocationCase{"NoWestEast", "1n"},
                                           LocationCase{"OverflowingCoordinate", "1n 3000000w"}),
                         CaseName());

TEST_F(LoginWindowTest, ARefusedLoginLeavesSettingsAloneAndStartEnabled) {
    // The fake SDK is set to refuse the login.
    sdk.SetLoginReason(13);
    LoadReady();
    login->StartButton()->click();

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(
        ui.boxes[0].text,
        "The following error occurred while attempting to log in Pollster:\rInvalid password");
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Critical);
    EXPECT_EQ(ui.boxes[0].title, "Error");
    // The refusal stops the sequence after the login call, so no post-login, destroy or term call
    // follows.
    EXPECT_EQ(SdkCallNames(), (std::vector<std::string>{"SdkInit", "SdkLoginEnter"}));
    EXPECT_TRUE(login->StartButton()->isEnabled());
    EXPECT_FALSE(pollWindow->isVisible());
    // Settings are written only after a successful login, but the voting file was already created.
    EXPECT_FALSE(std::filesystem::exists(PathIn("config.ini")));
    EXPECT_TRUE(std::filesystem::is_regular_file(votingFile));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Quit now ends the program without terminating the SDK.
    sdk.ClearCalls();
    ReportTheEnd();
    // The click runs in a death-test child process. The matched output shows exit code 0, an empty
    // call list after ClearCalls, and the one error box shown earlier.
    EXPECT_EXIT(login->QuitButton()->click(), ::testing::ExitedWithCode(0),
                "ended 0: calls  boxes 1");
}

TEST_F(LoginWindowTest, ASecondStartAfterAFailureInTheWorldLogsTheFirstSessionOut) {
    // The vote line "555=abc" fails only after the login has succeeded.
    WriteRaw(votingFile, "[Choices]\r\nQuestion=Q\r\nChoice1=1: A\r\n[Results]\r\n555=abc\r\n");
    LoadReady();
    login->StartButton()->click();
    ASSERT_EQ(ui.boxes.size(), 1u);
    ASSERT_TRUE(login->StartButton()->isEnabled());

    // With the file corrected, the second Start must destroy and terminate the first session
    // before it initialises again.
    WriteRaw(votingFile, "[Choices]\r\nQuestion=Q\r\nChoice1=1: A\r\n[Results]\r\n555=1\r\n");
    login->StartButton()->click();
    EXPECT_TRUE(LoginClosed());
    EXPECT_EQ(SdkCallNames(),
              (std::vector<std::string>{"SdkInit", "SdkLoginEnter", "SdkPostLogin", "SdkDestroy",
                                        "SdkTerm", "SdkInit", "SdkLoginEnter", "SdkPostLogin"}));
    EXPECT_TRUE(pollWindow->isVisible());
    // The corrected vote gives choice 1 a count of 1.
    EXPECT_EQ(pollWindow->CountLabel(1)->text(), "1");
}

TEST_F(LoginWindowTest, TheCloseBoxBeforeStartEndsTheProgramAsQuitDoes) {
    Load();
    ReportTheEnd();
    // Closing before Start exits with code 0 and no SDK calls or boxes.
    EXPECT_EXIT(login->close(), ::testing::ExitedWithCode(0), "ended 0: calls  boxes 0");
}

TEST_F(LoginWindowTest, EscapeDoesNotCloseTheWindow) {
    Load();
    // Escape in a box neither closes the window nor ends the program.
    QTest::keyClick(login->CitizenBox(), Qt::Key_Escape);
    EXPECT_FALSE(LoginClosed());
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(ui.ended);
}

}  // namespace
}  // namespace tally::testing
