// The splash window against a loopback update site: each outcome of the update check, the
// release notes, dwn.txt, the hand-over to the upgrade program and the way on to the login
// window.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/files.h"
#include "qtsupport/twips.h"
#include "startup/http_download.h"
#include "startup/splash_window.h"
#include "tests/case_name.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/qt_gtest_print.h"
#include "tests/support/ui_recorder.h"

namespace tally {
namespace {

using namespace std::chrono_literals;

// Upper bound, in milliseconds, for every poll in this file; it also sizes the drip-fed bodies
// below.
constexpr int kWaitMs = 10000;

// The window's own texts, spelled out here so a slip in the program's wording shows.
const QString kTimeoutText =
    "Unable to contact server.  Check your Internet connection and try again.";
const QString kUnknownText = "There was an unknown error while attempting to contact the server.";
const QString kMustUpgradeText =
    "You are using an outdated version of the program and must upgrade.  Click Upgrade to "
    "upgrade or Exit to quit.";
const QString kOfferedText =
    "An upgrade is available for this program.  Click Upgrade to upgrade now, Skip to upgrade "
    "later, or Exit to quit.";
// The notes label shows this until the notes fetch ends; WaitForNotes waits for it to change.
const QString kRetrievingText = "Retrieving update information...";
const QString kNotesFailedText =
    "The program encountered an error while attempting to download this information.";
// Progress text once descriptor data has begun to arrive but the fetch has not finished.
const QString kSearchingText = "Searching for updates...";
// Progress text once the descriptor has been fetched in full.
const QString kCompleteText = "Download complete.";

// ASSERT_* here leaves only this helper on failure, not the calling test. Truncate keeps a longer
// old file from leaving its tail behind.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The stand-in upgrade program: records its folder and its arguments, one a line, then moves
// the record into place so a reader never sees half of it.
const QByteArray kStandInUpgrade =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$dir/upgrade-args.tmp\"\n"
    "mv \"$dir/upgrade-args.tmp\" \"$dir/upgrade-args.txt\"\n";

// Each test gets its own temporary program folder whose config.ini names the loopback server as
// update site. It also gets a UiRecorder standing in for the user interface and a counter of
// login-window hand-overs. m_splash is the window under test.
class SplashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_server.isListening());
        // The update check makes the program folder the current directory; TearDown restores the
        // saved one so the temporary folder can be removed and later tests start clean.
        m_startDir = QDir::currentPath();
        // The time-out is a global setting: 10 s lets only the cases that shorten it time out, and
        // TearDown puts back kDefaultFetchTimeout for the next test.
        HttpDownload::SetDefaultTimeout(10000ms);
        WriteFile(Path("config.ini"), "[Update]\r\nSite=" + m_server.baseUrl().toLatin1() + "\r\n");
    }
    void TearDown() override {
        // The window may already have deleted itself after handing over to the login window, in
        // which case the QPointer is null.
        if (m_splash)
            delete m_splash.data();
        QDir::setCurrent(m_startDir);
        HttpDownload::SetDefaultTimeout(kDefaultFetchTimeout);
    }

    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    SplashWindow* Open() {
        // The login callback only counts calls, so tests can tell whether and how often the
        // hand-over happened.
        m_splash = new SplashWindow(m_folder, m_ui, [this] { ++m_loginShown; });
        m_splash->show();
        return m_splash;
    }

    template <typename T = QLabel>
    T* Control(const char* name) const {
        // A missing control records a failure through EXPECT_NE but still returns null to the
        // caller.
        T* control = m_splash->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QString TextOf(const char* name) const { return Control(name)->text(); }

    // Waits until the descriptor fetch has ended one way or the other.
    bool WaitForCheck() {
        return QTest::qWaitFor(
            [this] {
                // The fetch has ended when the window is gone (hand-over to login), when it has
                // grown or shrunk from the logo-only height, or when the progress label reports
                // completion.
                return !m_splash || m_splash->height() != Px(kSplashHeightLogo) ||
                       TextOf("progressLabel") == kCompleteText;
            },
            kWaitMs);
    }
    bool WaitForNotes() {
        return QTest::qWaitFor(
            [this] { return m_splash && TextOf("notesLabel") != kRetrievingText; }, kWaitMs);
    }
    bool SplashClosed() {
        // Runs pending deferred deletions first, so a window that scheduled its own deletion is
        // really gone and the QPointer reads null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m_splash.isNull();
    }

    // The captions of the buttons the operator can see: not hidden, and inside the window.
    std::set<QString> ShownButtons() const {
        std::set<QString> shown;
        for (const char* name : {"upgradeButton", "continueButton", "exitButton"}) {
            QPushButton* button = Control<QPushButton>(name);
            // Only the top-left corner is checked: a button moved outside the window's rectangle
            // counts as not shown even when isVisible is true.
            const QPoint place = button->mapTo(m_splash.data(), QPoint(0, 0));
            if (button->isVisible() && m_splash->rect().contains(place))
                shown.insert(button->text());
        }
        return shown;
    }

    void ExpectCentered() const {
        // Expected x is half the screen width minus half the window width, rounded; a 1024-wide
        // screen and a 501-wide window give 261.5, so x must be 262.
        const QRect screen = m_splash->screen()->geometry();
        EXPECT_EQ(m_splash->x(), qRound(screen.width() / 2.0 - m_splash->width() / 2.0));
        EXPECT_EQ(m_splash->y(), qRound(screen.height() / 2.0 - m_splash->height() / 2.0));
    }

    void InstallUpgradeProgram(QFile::Permissions permissions) {
        // The script written as "upgrade" writes the folder it runs in and its arguments to a
        // temporary file, then renames that file to upgrade-args.txt.
        WriteFile(Path("upgrade"), kStandInUpgrade);
        // The permissions vary so that the retry tests can install a file that is present but
        // cannot be executed.
        ASSERT_TRUE(QFile::setPermissions(Path("upgrade"), permissions));
    }
    // The stand-in's record: its working folder, then its arguments.
    std::optional<QStringList> WaitForUpgradeRecord() {
        // The script renames the record into place, so once upgrade-args.txt exists it is
        // complete; a time-out or an unreadable file yields nullopt.
        if (!QTest::qWaitFor([this] { return QFile::exists(Path("upgrade-args.txt")); }, kWaitMs))
            return std::nullopt;
        QFile file(Path("upgrade-args.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return lines;
    }

    QTemporaryDir m_dir;
    // Built from m_dir, so it must be declared after m_dir: members are constructed in declaration
    // order.
    ProgramFolder m_folder{m_dir.path().toStdString()};
    // Listens from construction; SetUp checks isListening before any test uses it.
    LoopbackHttpServer m_server;
    UiRecorder m_ui;
    QPointer<SplashWindow> m_splash;
    int m_loginShown = 0;
    QString m_startDir;
};

// Owner read, write and execute, which is what lets the script be started.
const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

TEST_F(SplashTest, LoadsTheLogoFrameAndStartsOneFetch) {
    // The descriptor request never gets an answer, so the window stays in its first, logo-only
    // state while the test inspects it.
    m_server.setRoute("/current.txt", {200, "", HttpRoute::Mode::NoAnswer});
    Open();
    EXPECT_TRUE(m_splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(m_splash->windowType(), Qt::SplashScreen);  // no task bar entry
    EXPECT_EQ(m_splash->width(), Px(kSplashWidth));
    EXPECT_EQ(m_splash->height(), Px(4080));
    ExpectCentered();
    EXPECT_EQ(TextOf("versionLabel"), "Version 1.10");
    EXPECT_EQ(TextOf("productLabel"), "Tallyhand");
    EXPECT_EQ(TextOf("makerLabel"), "Quillmere");
    EXPECT_TRUE(TextOf("emailLabel").startsWith("Email: "));
    EXPECT_EQ(TextOf("progressLabel"), "Connecting to " + m_server.baseUrl() + "...");
    EXPECT_EQ(TextOf("notesLabel"), kRetrievingText);
    EXPECT_TRUE(ShownButtons().empty());
    EXPECT_EQ(Control<QGroupBox>("statusFrame")->title(), "Status");
    EXPECT_EQ(Control<QGroupBox>("notesFrame")->title(), "What's New");
    EXPECT_EQ(Control<QPushButton>("continueButton")->text(), "Skip");

    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_server.requests().isEmpty(); }, kWaitMs));
    // After the first request, 50 ms more give any repeating timer time to send a second request;
    // exactly one must remain.
    QTest::qWait(50);  // the timer had time for more ticks
    EXPECT_EQ(m_server.requests(), QList<QByteArray>{"/current.txt"});
    // The notes are not requested until the descriptor has arrived.
    EXPECT_FALSE(m_splash->FetchingNotes());
    EXPECT_EQ(m_loginShown, 0);
}

struct OutcomeCase : NamedCase {
    // The body served as /current.txt for this row.
    QByteArray descriptor;
    bool loginShown;  // nothing to report: the rest does not apply
    // Expected window height in twips, converted with Px.
    int heightTwips;
    std::set<QString> buttons;
    // Expected status label text; frame2Caption is the expected title of the status frame.
    QString label1;
    QString frame2Caption;
    // Whether /tallyhandnew.txt is requested and its body shown in the notes label.
    bool notesFetched;
};

class SplashOutcomeTest : public SplashTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(SplashOutcomeTest, ShowsTheOutcome) {
    const OutcomeCase& row = GetParam();
    const QByteArray notes = "Faster tallies.\r\nNew meters.";
    // The notes route is set for every row; rows that must not fetch notes show this by the
    // request list and the unchanged placeholder.
    m_server.serve("/current.txt", row.descriptor);
    m_server.serve("/tallyhandnew.txt", notes);
    Open();
    ASSERT_TRUE(WaitForCheck());

    if (row.loginShown) {
        EXPECT_EQ(m_loginShown, 1);
        EXPECT_TRUE(SplashClosed());
        // A hand-over means the notes file is never requested.
        EXPECT_EQ(m_server.requests(), QList<QByteArray>{"/current.txt"});
        return;
    }
    EXPECT_EQ(m_loginShown, 0);
    EXPECT_FALSE(SplashClosed());
    EXPECT_EQ(m_splash->height(), Px(row.heightTwips));
    ExpectCentered();
    EXPECT_EQ(ShownButtons(), row.buttons);
    EXPECT_EQ(TextOf("statusLabel"), row.label1);
    EXPECT_EQ(Control<QGroupBox>("statusFrame")->title(), row.frame2Caption);
    // The What's New frame shows only at the height made for it, never as a sliver.
    EXPECT_EQ(Control<QGroupBox>("notesFrame")->isVisible(), row.heightTwips >= 6960);
    EXPECT_EQ(TextOf("progressLabel"), kCompleteText);
    if (row.notesFetched) {
        ASSERT_TRUE(WaitForNotes());
        EXPECT_EQ(TextOf("notesLabel"), QString::fromLatin1(notes));
        // The notes body is also kept byte for byte in UpdateText.
        EXPECT_EQ(m_splash->UpdateText(), notes) << "UpdateText is emptied for the notes";
        EXPECT_EQ(m_server.requests(), (QList<QByteArray>{"/current.txt", "/tallyhandnew.txt"}));
    } else {
        EXPECT_FALSE(m_splash->FetchingNotes());
        EXPECT_EQ(TextOf("notesLabel"), kRetrievingText);
    }
}

// In these rows, upgrade=3 demands the upgrade, and a version above upgrade=2 offers it, even by
// half (2.5). Otherwise only a non-empty message keeps the window open, with Continue alone at
// height 5595 and no notes fetched. An empty descriptor, no message key or no [Tallyhand] section
// hands straight over to the login window. The message is shown as plain text.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, SplashOutcomeTest,
    ::testing::ValuesIn(std::vector<OutcomeCase>{
        {"MustUpgrade",
         "[Tallyhand]\r\nupgrade=3\r\nversion=1\r\nmessage=Hi\r\nfiles2=a\r\n",
         false,
         6960,
         {"&Upgrade", "&Exit"},
         kMustUpgradeText,
         "Status",
         true},
        {"UpgradeOffered",
         "[Tallyhand]\r\nupgrade=2\r\nversion=3\r\nmessage=Hi\r\n",
         false,
         6960,
         {"Skip", "&Upgrade", "&Exit"},
         kOfferedText,
         "Status",
         true},
        {"HalfAboveIsOffered",
         "[Tallyhand]\r\nupgrade=2\r\nversion=2.5\r\n",
         false,
         6960,
         {"Skip", "&Upgrade", "&Exit"},
         kOfferedText,
         "Status",
         true},
        {"NewsMessage",
         "[Tallyhand]\r\nupgrade=2\r\nversion=2\r\nmessage=Servers down on Friday.\r\n",
         false,
         5595,
         {"&Continue"},
         "Servers down on Friday.",
         "Message",
         false},
        {"MessageIsPlainText",
         "[Tallyhand]\r\nmessage=<b>bold</b> & <img src=x>\r\n",
         false,
         5595,
         {"&Continue"},
         "<b>bold</b> & <img src=x>",
         "Message",
         false},
        {"EmptyMessage",
         "[Tallyhand]\r\nupgrade=2\r\nversion=2\r\nmessage=\r\n",
         true,
         0,
         {},
         {},
         {},
         false},
        {"NoMessageKey", "[Tallyhand]\r\nupgrade=2\r\nversion=2\r\n", true, 0, {}, {}, {}, false},
        {"EmptyDescriptor", "", true, 0, {}, {}, {}, false},
        {"NoTallyhandSection", "[Other]\r\nupgrade=3\r\n", true, 0, {}, {}, {}, false},
    }),
    CaseName());

TEST_F(SplashTest, ContinueTakesTheExitButtonsPlace) {
    m_server.serve("/current.txt", "[Tallyhand]\r\nmessage=News\r\n");
    Open();
    ASSERT_TRUE(WaitForCheck());
    auto* continueButton = Control<QPushButton>("continueButton");
    EXPECT_EQ(continueButton->text(), "&Continue");
    // Alone in the frame, it stands where Exit stood: at the frame's right end.
    const QRect frame = Control<QGroupBox>("statusFrame")->rect();
    EXPECT_TRUE(frame.contains(continueButton->geometry()));
    // The gap between the button's right edge and the frame's right edge must be under half the
    // button's width.
    EXPECT_LT(frame.right() - continueButton->geometry().right(), continueButton->width() / 2);
}

struct UnreachableCase : NamedCase {
    // Route for /current.txt. shortTimeout lowers the time-out to 300 ms for rows that would
    // otherwise wait out the 10 s limit.
    HttpRoute route;
    bool shortTimeout;
    QString label1;
    bool dataArrived;  // the status line then reads "Searching for updates..."
};

class SplashUnreachableTest : public SplashTest,
                              public ::testing::WithParamInterface<UnreachableCase> {};

TEST_P(SplashUnreachableTest, LeavesOnlyExit) {
    const UnreachableCase& row = GetParam();
    // Error statuses and dropped connections fail quickly on their own; only silent and drip-fed
    // routes need the short time-out.
    if (row.shortTimeout)
        HttpDownload::SetDefaultTimeout(300ms);
    m_server.setRoute("/current.txt", row.route);
    Open();
    ASSERT_TRUE(WaitForCheck());
    EXPECT_EQ(m_splash->height(), Px(5595));
    ExpectCentered();
    EXPECT_EQ(TextOf("statusLabel"), row.label1);
    EXPECT_EQ(ShownButtons(), std::set<QString>{"&Exit"});
    EXPECT_EQ(Control<QGroupBox>("statusFrame")->title(), "Status");
    EXPECT_EQ(TextOf("progressLabel"),
              row.dataArrived ? kSearchingText : "Connecting to " + m_server.baseUrl() + "...");
    EXPECT_EQ(m_loginShown, 0);
    // A failed fetch leaves no copy of the descriptor behind.
    EXPECT_FALSE(QFile::exists(Path("dwn.txt")));

    // Exit reports the end of the program by throwing ProgramEnded, after setting ended on the
    // recorder.
    EXPECT_THROW(m_splash->Exit(), ProgramEnded);
    EXPECT_TRUE(m_ui.ended);
    EXPECT_EQ(m_loginShown, 0);
}

const QByteArray kUpgradeDescriptor = "[Tallyhand]\r\nupgrade=3\r\n";

INSTANTIATE_TEST_SUITE_P(
    Failures, SplashUnreachableTest,
    ::testing::ValuesIn(std::vector<UnreachableCase>{
        {"NoAnswer", {200, "", HttpRoute::Mode::NoAnswer}, true, kTimeoutText, false},
        {"StalledAfterData",
         {200, kUpgradeDescriptor, HttpRoute::Mode::StallAfterPart},
         true,
         kTimeoutText,
         true},
        // Never silent for long, and never done: the time-out counts from the start.
        {"DripFed",
         {200, kUpgradeDescriptor + QByteArray(kWaitMs / kDripIntervalMs * 2, ';'),
          HttpRoute::Mode::Drip},
         true,
         kTimeoutText,
         true},
        {"ServerError", {500, "down", HttpRoute::Mode::Serve}, false, kUnknownText, false},
        {"NotFound", {404, "gone", HttpRoute::Mode::Serve}, false, kUnknownText, false},
        {"DroppedConnection", {200, "", HttpRoute::Mode::Drop}, false, kUnknownText, false},
    }),
    CaseName());

struct NotesCase : NamedCase {
    HttpRoute route;
    // Expected notes label text for this route.
    QString label3;
};

class SplashNotesTest : public SplashTest, public ::testing::WithParamInterface<NotesCase> {};

// Whatever the notes route does, only the notes label changes: status text, buttons and height
// stay those of an offered upgrade.
TEST_P(SplashNotesTest, FillsWhatsNewAndNothingElse) {
    m_server.serve("/current.txt", "[Tallyhand]\r\nupgrade=2\r\nversion=3\r\n");
    m_server.setRoute("/tallyhandnew.txt", GetParam().route);
    Open();
    ASSERT_TRUE(WaitForCheck());
    ASSERT_TRUE(WaitForNotes());
    EXPECT_EQ(TextOf("notesLabel"), GetParam().label3);
    EXPECT_EQ(TextOf("statusLabel"), kOfferedText);
    EXPECT_EQ(ShownButtons(), (std::set<QString>{"Skip", "&Upgrade", "&Exit"}));
    EXPECT_EQ(m_splash->height(), Px(6960));
}

// A UTF-8 body is shown as sent. A lone 8-bit byte that is not valid UTF-8 is read as Latin-1,
// giving the same é the two-byte form gives. Markup stays literal text, and an empty body gives an
// empty label. An error status or a dropped connection shows the failure text.
INSTANTIATE_TEST_SUITE_P(
    Notes, SplashNotesTest,
    ::testing::ValuesIn(std::vector<NotesCase>{
        {"Utf8",
         {200, "Faster \xe2\x9c\x93 tallies", HttpRoute::Mode::Serve},
         QString::fromUtf8("Faster \xe2\x9c\x93 tallies")},
        {"EightBit",
         {200, "Caf\xe9 menu", HttpRoute::Mode::Serve},
         QString::fromUtf8("Caf\xc3\xa9 menu")},
        {"Markup", {200, "<h1>Big</h1>", HttpRoute::Mode::Serve}, "<h1>Big</h1>"},
        {"Empty", {200, "", HttpRoute::Mode::Serve}, ""},
        {"NotFound", {404, "gone", HttpRoute::Mode::Serve}, kNotesFailedText},
        {"Dropped", {200, "", HttpRoute::Mode::Drop}, kNotesFailedText},
    }),
    CaseName());

TEST_F(SplashTest, DripFedNotesEndAtTheTimeOut) {
    // The drip route keeps the notes coming slower than the 300 ms limit allows, so the fetch ends
    // by time-out and only the notes label shows the failure.
    HttpDownload::SetDefaultTimeout(300ms);
    m_server.serve("/current.txt", "[Tallyhand]\r\nupgrade=2\r\nversion=3\r\n");
    m_server.setRoute("/tallyhandnew.txt",
                      {200, QByteArray(kWaitMs / kDripIntervalMs * 2, 'x'), HttpRoute::Mode::Drip});
    Open();
    ASSERT_TRUE(WaitForCheck());
    ASSERT_TRUE(WaitForNotes());
    EXPECT_EQ(TextOf("notesLabel"), kNotesFailedText);
    EXPECT_EQ(TextOf("statusLabel"), kOfferedText);
}

// Without a site there is nothing to check: the login window follows at once and nothing is
// fetched or written.
struct NoSiteCase : NamedCase {
    std::optional<QByteArray> config;  // nullopt: no config.ini
};

class SplashNoSiteTest : public SplashTest, public ::testing::WithParamInterface<NoSiteCase> {};

TEST_P(SplashNoSiteTest, HandsOverToTheLoginWindowAtOnce) {
    // The config file is removed first so each row starts with either its own config or none at
    // all.
    QFile::remove(Path("config.ini"));
    if (GetParam().config)
        WriteFile(Path("config.ini"), *GetParam().config);
    // The site would demand an upgrade, so any request reaching it would show up in the checks
    // below.
    m_server.serve("/current.txt", kUpgradeDescriptor);
    Open();
    // With no site, the window never enters its connecting state, so the progress label stays
    // empty.
    EXPECT_EQ(TextOf("progressLabel"), QString()) << "no site to connect to";
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_loginShown == 1; }, kWaitMs));
    EXPECT_TRUE(SplashClosed());
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(Path("dwn.txt")));
    EXPECT_TRUE(m_ui.boxes.empty());
    EXPECT_FALSE(m_ui.ended);
}

// A Site value made only of blanks and tabs counts the same as an empty one.
INSTANTIATE_TEST_SUITE_P(Settings, SplashNoSiteTest,
                         ::testing::ValuesIn(std::vector<NoSiteCase>{
                             {"NoConfigFile", std::nullopt},
                             {"NoUpdateSection", QByteArray("[BotInfo]\r\nCitnum=1\r\n")},
                             {"NoSiteKey", QByteArray("[Update]\r\nMirror=x\r\n")},
                             {"EmptySite", QByteArray("[Update]\r\nSite=\r\n")},
                             {"BlankSite", QByteArray("[Update]\r\nSite=  \t\r\n")},
                         }),
                         CaseName());

TEST_F(SplashTest, KeepsTheDescriptorByteForByte) {
    // Mixed line ends, an 8-bit character, a comment and no final line end.
    const QByteArray descriptor =
        "; from the site\r\n[Tallyhand]\nmessage=Caf\xe9 open\r\nversion=2\r\nupgrade=1";
    // A longer old file is put there first, so a leftover tail of x bytes would show if the
    // descriptor were not written in full.
    WriteFile(Path("dwn.txt"), QByteArray(4096, 'x'));  // a longer, older copy
    m_server.serve("/current.txt", descriptor);
    Open();
    ASSERT_TRUE(WaitForCheck());
    QFile kept(Path("dwn.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), descriptor);
    // The message line's 8-bit byte is read as Latin-1 before it is shown.
    EXPECT_EQ(TextOf("statusLabel"), QString::fromUtf8("Caf\xc3\xa9 open"));
    // The check leaves the program folder as the current directory; canonicalPath evens out
    // symbolic links in the temporary path.
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(), QDir(m_dir.path()).canonicalPath());
}

TEST_F(SplashTest, InstalledWhereNothingIsWritableItUsesTheUsersFolders) {
    // As for a program in /usr/bin: the site comes from config.ini in the user's settings folder
    // and the descriptor is kept in the user's cache folder, nothing beside the program.
    m_folder = ProgramFolder(m_dir.path().toStdString(), Path("settings").toStdString(),
                             Path("cache").toStdString());
    ASSERT_TRUE(m_folder.MakeFolders());
    ASSERT_TRUE(QFile::rename(Path("config.ini"), Path("settings/config.ini")));
    m_server.serve("/current.txt", kUpgradeDescriptor);
    Open();
    ASSERT_TRUE(WaitForCheck());
    EXPECT_EQ(TextOf("statusLabel"), kMustUpgradeText);
    QFile kept(Path("cache/dwn.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), kUpgradeDescriptor);
    EXPECT_FALSE(QFile::exists(Path("dwn.txt")));
    EXPECT_FALSE(QFile::exists(Path("settings/dwn.txt")));
}

TEST_F(SplashTest, UnwritableDwnTxtStillDecidesOnTheFreshDescriptor) {
    // A directory named dwn.txt makes writing the copy fail; the decision must still follow the
    // body just fetched.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("dwn.txt"));  // nothing can be written there
    m_server.serve("/current.txt", kUpgradeDescriptor);
    Open();
    ASSERT_TRUE(WaitForCheck());
    EXPECT_EQ(TextOf("statusLabel"), kMustUpgradeText);
    EXPECT_EQ(m_loginShown, 0);
}

struct LogoCase : NamedCase {
    // builtIn says whether the window should fall back to the built-in logo.
    std::optional<QByteArray> iconBytes;  // nullopt: no clipboard.ico; empty: a red icon
    bool builtIn;
};

class SplashLogoTest : public SplashTest, public ::testing::WithParamInterface<LogoCase> {};

TEST_P(SplashLogoTest, UsesClipboardIcoWhenItLoads) {
    m_server.setRoute("/current.txt", {200, "", HttpRoute::Mode::NoAnswer});
    // The built-in logo, from a folder without clipboard.ico.
    const QImage builtIn = Open()->findChild<QLabel*>("logo")->pixmap().toImage().convertToFormat(
        QImage::Format_ARGB32);
    // The first window is deleted so that Open's new window is the only one and m_splash points to
    // it.
    delete m_splash.data();

    if (GetParam().iconBytes) {
        if (GetParam().iconBytes->isEmpty()) {
            QImage red(32, 32, QImage::Format_ARGB32);
            red.fill(Qt::red);
            // A 32x32 red ICO written by Qt itself, so its centre pixel must come out red once
            // shown.
            ASSERT_TRUE(red.save(Path("clipboard.ico"), "ICO"));
        } else {
            WriteFile(Path("clipboard.ico"), *GetParam().iconBytes);
        }
    }
    const QImage shown = Open()->findChild<QLabel*>("logo")->pixmap().toImage().convertToFormat(
        QImage::Format_ARGB32);
    if (GetParam().builtIn) {
        EXPECT_EQ(shown, builtIn);
    } else {
        EXPECT_NE(shown, builtIn);
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
    }
    // The version label still shows whatever happened to the picture.
    EXPECT_EQ(TextOf("versionLabel"), "Version 1.10") << "a picture problem stops nothing else";
}

INSTANTIATE_TEST_SUITE_P(Logos, SplashLogoTest,
                         ::testing::ValuesIn(std::vector<LogoCase>{
                             {"NoIcon", std::nullopt, true},
                             {"RedIcon", QByteArray(), false},
                             {"NotAPicture", QByteArray("plain text, no picture"), true},
                         }),
                         CaseName());

struct UpgradeCase : NamedCase {
    QByteArray descriptor;
    // Expected arguments of the upgrade program: "2" first, then the files2 value split on blanks.
    QStringList arguments;
};

class SplashUpgradeTest : public SplashTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(SplashUpgradeTest, StartsTheUpgradeProgramWithoutAShellAndEnds) {
    m_server.serve("/current.txt", GetParam().descriptor);
    InstallUpgradeProgram(kExecutable);
    Open();
    ASSERT_TRUE(WaitForCheck());
    ASSERT_EQ(ShownButtons().count("&Upgrade"), 1u);

    // Upgrade starts the program, leaves the wait cursor on and ends by throwing ProgramEnded.
    EXPECT_THROW(m_splash->Upgrade(), ProgramEnded);
    EXPECT_TRUE(m_ui.ended);
    EXPECT_EQ(m_splash->cursor().shape(), Qt::WaitCursor);
    const std::optional<QStringList> record = WaitForUpgradeRecord();
    ASSERT_TRUE(record.has_value());
    ASSERT_FALSE(record->isEmpty());
    // The first record line is the working folder of the program, which must be the program
    // folder.
    EXPECT_EQ(QDir(record->front()).canonicalPath(), QDir(m_dir.path()).canonicalPath());
    // Each word arrives as its own argument, with shell characters untouched.
    EXPECT_EQ(record->mid(1), GetParam().arguments);
    EXPECT_EQ(m_loginShown, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, SplashUpgradeTest,
    ::testing::ValuesIn(std::vector<UpgradeCase>{
        {"Words",
         "[Tallyhand]\r\nupgrade=3\r\nfiles2=tallyhand.tgz  notes.txt\r\n",
         {"2", "tallyhand.tgz", "notes.txt"}},
        {"ShellCharactersStayLiteral",
         "[Tallyhand]\r\nversion=3\r\nfiles2=a;b $(touch${IFS}x) `id` * $HOME\r\n",
         {"2", "a;b", "$(touch${IFS}x)", "`id`", "*", "$HOME"}},
        // Joined with blanks, as on a command line: "2 [NOT FOUND]".
        {"NoFilesKey", "[Tallyhand]\r\nupgrade=3\r\n", {"2", "[NOT", "FOUND]"}},
    }),
    CaseName());

struct RetryCase : NamedCase {
    // nullopt means no upgrade program at all; otherwise the file is installed with these
    // permissions.
    std::optional<QFile::Permissions> program;  // nullopt: no upgrade program
};

class SplashRetryTest : public SplashTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(SplashRetryTest, OffersRetryWhenTheUpgradeCannotStart) {
    m_server.serve("/current.txt", "[Tallyhand]\r\nversion=3\r\nfiles2=a\r\n");
    if (GetParam().program)
        InstallUpgradeProgram(*GetParam().program);
    Open();
    ASSERT_TRUE(WaitForCheck());
    // The manual-download text names the site from config.ini, followed by /programs.html.
    const QString manual =
        "There was an error while attempting to upgrade.  You may wish to "
        "visit our web site (" +
        m_server.baseUrl() + "/programs.html) and download the upgrade manually.";
    // Two failed attempts in a row must each leave the same state: not ended, arrow cursor, Retry
    // offered and the full height.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_NO_THROW(m_splash->Upgrade());
        EXPECT_FALSE(m_ui.ended);
        EXPECT_EQ(m_splash->cursor().shape(), Qt::ArrowCursor) << "the pointer returns";
        EXPECT_EQ(TextOf("statusLabel"), manual);
        EXPECT_EQ(ShownButtons(), (std::set<QString>{"Skip", "&Retry", "&Exit"}));
        EXPECT_EQ(m_splash->height(), Px(6960));
    }
    // Once the program can be started, Retry hands over.
    InstallUpgradeProgram(kExecutable);
    EXPECT_THROW(m_splash->Upgrade(), ProgramEnded);
    const std::optional<QStringList> record = WaitForUpgradeRecord();
    ASSERT_TRUE(record.has_value());
    // The arguments are the same as on the first attempt: "2", then the files2 value.
    EXPECT_EQ(record->mid(1), (QStringList{"2", "a"}));
}

INSTANTIATE_TEST_SUITE_P(Programs, SplashRetryTest,
                         ::testing::ValuesIn(std::vector<RetryCase>{
                             {"Missing", std::nullopt},
                             {"NotExecutable", QFile::ReadOwner | QFile::WriteOwner},
                         }),
                         CaseName());

struct ContinueCase : NamedCase {
    QByteArray descriptor;
    QString caption;
};

class SplashContinueTest : public SplashTest, public ::testing::WithParamInterface<ContinueCase> {};

TEST_P(SplashContinueTest, ShowsTheLoginWindowAndCloses) {
    m_server.serve("/current.txt", GetParam().descriptor);
    // The notes request never gets an answer, so Skip is clicked while the notes are still
    // loading.
    m_server.setRoute("/tallyhandnew.txt", {200, "", HttpRoute::Mode::NoAnswer});
    Open();
    ASSERT_TRUE(WaitForCheck());
    auto* button = Control<QPushButton>("continueButton");
    ASSERT_EQ(button->text(), GetParam().caption);
    QTest::mouseClick(button, Qt::LeftButton);
    // The login callback has already run when the click returns, so it is checked at once without
    // a wait.
    EXPECT_EQ(m_loginShown, 1);
    EXPECT_TRUE(SplashClosed());
    EXPECT_FALSE(m_ui.ended);
}

INSTANTIATE_TEST_SUITE_P(Buttons, SplashContinueTest,
                         ::testing::ValuesIn(std::vector<ContinueCase>{
                             {"SkipWhileNotesLoad", "[Tallyhand]\r\nversion=3\r\n", "Skip"},
                             {"ContinueAfterMessage", "[Tallyhand]\r\nmessage=Hello\r\n",
                              "&Continue"},
                         }),
                         CaseName());

}  // namespace
}  // namespace tally
