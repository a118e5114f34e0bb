/*
 * Builds the splash window's controls, shows the version and the logo, and on the first tick of a
 * timer fetches the update descriptor from the site. Its bytes collect in m_updateText; when the
 * fetch completes, Evaluate saves a copy, asks EvaluateDescriptor for an outcome, and reshapes the
 * window through its height, captions and hidden buttons. The two upgrade outcomes set
 * m_fetchingNotes and call Fetch again, which clears the same buffer and fetches the release notes
 * into it. A failed descriptor fetch leaves only Exit. No site, nothing to report, Skip and
 * Continue all run showLogin and then close.
 */
#include "startup/splash_window.h"

#include <qdrawutil.h>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>

#include "common/failure.h"
#include "common/files.h"
#include "common/guard.h"
#include "common/numbers.h"
#include "common/ui.h"
#include "qtsupport/twips.h"
#include "settings/durable_file.h"
#include "startup/http_download.h"
#include "startup/update_descriptor.h"
#include "startup/update_site.h"
#include "startup/upgrade_launch.h"

namespace tally {
namespace {

// The program's version; the label joins the minor number and the revision without a separator.
constexpr int kVersionMajor = TALLY_VERSION_MAJOR;
// For example, major 2, minor 1 and revision 5 show as "Version 2.15", so minor 1 with revision 15
// would look the same.
constexpr int kVersionMinor = TALLY_VERSION_MINOR;
constexpr int kVersionRevision = TALLY_VERSION_PATCH;

constexpr const char* kMakerName = "Quillmere";
constexpr const char* kProductName = "Tallyhand";
constexpr const char* kCopyrightLine = "Copyright \u00A9 Quillmere. All rights reserved.";
constexpr const char* kLogoFileName = "clipboard.ico";

constexpr const char* kTextVersion = "Version ";
constexpr const char* kTextEmail = "Email: ";
constexpr const char* kTextConnecting = "Connecting to ";
constexpr const char* kTextEllipsis = "...";
constexpr const char* kTextSearching = "Searching for updates...";
constexpr const char* kTextDownloadComplete = "Download complete.";
constexpr const char* kTextTimeout =
    "Unable to contact server.  Check your Internet connection and try again.";
constexpr const char* kTextUnknownError =
    "There was an unknown error while attempting to contact the server.";
constexpr const char* kTextMustUpgrade =
    "You are using an outdated version of the program and must upgrade.  Click Upgrade to "
    "upgrade or Exit to quit.";
constexpr const char* kTextUpgradeAvailable =
    "An upgrade is available for this program.  Click Upgrade to upgrade now, Skip to upgrade "
    "later, or Exit to quit.";
constexpr const char* kTextRetrievingNotes = "Retrieving update information...";
constexpr const char* kTextNotesFailed =
    "The program encountered an error while attempting to download this information.";
constexpr const char* kTextUpgradeFailedBefore =
    "There was an error while attempting to upgrade.  You may wish to visit our web site (";
constexpr const char* kTextUpgradeFailedAfter = ") and download the upgrade manually.";

constexpr const char* kCaptionStatus = "Status";
constexpr const char* kCaptionMessage = "Message";
constexpr const char* kCaptionWhatsNew = "What's New";
constexpr const char* kCaptionSkip = "Skip";
constexpr const char* kCaptionUpgrade = "&Upgrade";
constexpr const char* kCaptionRetry = "&Retry";
constexpr const char* kCaptionExit = "&Exit";
constexpr const char* kCaptionContinue = "&Continue";

// Fonts (points).
constexpr double kSmallFont = 8.25;
constexpr double kMessageFont = 9.75;
constexpr double kMakerFont = 18;
constexpr double kProductFont = 32.25;
constexpr double kVersionFont = 12;

// Every literal text in this file reaches the widgets through here, read as UTF-8.
QString Text(const char* text) {
    return QString::fromUtf8(text);
}

// Downloaded text is 8-bit; read it as UTF-8 when it is valid UTF-8, else byte for byte.
QString DecodeDownloaded(const QByteArray& bytes) {
    // The decoder is stateless, so nothing carries over between calls. hasError reports any
    // invalid sequence, and then the whole text falls back to one character per byte: a lone 0xE9
    // byte shows as é instead of a replacement mark.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// Creates or replaces the file with exactly these bytes, through the same durable, atomic
// replace as every other file of the program: a crash never leaves half a file. The copy is a
// convenience; when it cannot be written the program goes on without it.
void KeepCopy(const std::string& path, std::string_view bytes) {
    // Only RuntimeError is swallowed; any other exception from ReplaceAtomically still reaches the
    // caller.
    try {
        ReplaceAtomically(path, bytes);
    } catch (const RuntimeError&) {
    }
}

// The built-in logo: a clipboard with a tally of five.
QPixmap BuiltInLogo() {
    // Drawn at 96 by 96 pixels; the logo label scales it into its box because of
    // setScaledContents.
    constexpr int kSide = 96;
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Board.
    painter.setPen(QPen(QColor(0x5a, 0x3a, 0x1e), 2));
    painter.setBrush(QColor(0xb0, 0x7a, 0x45));
    painter.drawRoundedRect(QRectF(14, 8, 68, 84), 6, 6);
    // Paper.
    painter.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(22, 20, 52, 64));
    // Clip.
    painter.setPen(QPen(QColor(0x40, 0x40, 0x48), 2));
    painter.setBrush(QColor(0xc8, 0xcc, 0xd4));
    painter.drawRoundedRect(QRectF(34, 3, 28, 14), 4, 4);
    // Tally: four strokes and one across.
    painter.setPen(QPen(QColor(0x1f, 0x3f, 0x8f), 4, Qt::SolidLine, Qt::RoundCap));
    // Four upright strokes at x 32, 42, 52 and 62, from y 36 to 70. The red stroke from (26, 64)
    // up to (70, 42) crosses all four.
    for (int i = 0; i < 4; ++i)
        painter.drawLine(QPointF(32 + i * 10, 36), QPointF(32 + i * 10, 70));
    painter.setPen(QPen(QColor(0xc0, 0x20, 0x20), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(26, 64), QPointF(70, 42));
    return pixmap;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& box, const QFont& font,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(box);
    label->setFont(font);
    label->setAlignment(alignment);
    // Labels show texts from outside (the descriptor's message, the notes) as they are, never
    // as markup.
    label->setTextFormat(Qt::PlainText);
    // Lets the frame behind show through the label.
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& caption, const QRect& box) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setGeometry(box);
    frame->setFont(ArialFont(kSmallFont));
    // A plain etched box with its caption set into the top edge.
    frame->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; padding: 0 2px; }"));
    return frame;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const QRect& box) {
    auto* button = new QPushButton(Text(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(box);
    button->setAutoDefault(false);
    return button;
}

// A label sized to its text takes the size the text needs; a right-aligned one keeps its right
// edge, the others their left edge.
void SizeToText(QLabel* label) {
    const QRect before = label->geometry();
    const QSize size = label->sizeHint();
    // QRect::right is left + width - 1, hence the + 1. A right-aligned box at left 100, width 50
    // (right 149) with a hint width of 80 gets left 149 + 1 - 80 = 70, so its right edge stays at
    // 149.
    const int left = label->alignment().testFlag(Qt::AlignRight) ? before.right() + 1 - size.width()
                                                                 : before.left();
    label->setGeometry(left, before.top(), size.width(), size.height());
}

}  // namespace

// m_site is worked out once, here; an empty site turns the whole update check off.
SplashWindow::SplashWindow(const ProgramFolder& folder, Ui& ui, std::function<void()> showLogin,
                           QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      m_folder(folder),
      m_ui(ui),
      m_showLogin(std::move(showLogin)),
      m_site(UpdateSite(m_folder)) {
    setObjectName(QStringLiteral("splashWindow"));
    // close() in ShowLoginAndClose therefore destroys the window and both HttpDownload children
    // with it, which cancels any fetch still running without further events.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    // The frames sit in the client area, inside the dialog border.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    BuildControls();
    // At this height only the logo frame fits; the Status and What's New frames lie below the
    // client area until setHeightTwips grows it.
    setHeightTwips(kSplashHeightLogo);

    m_descriptorDownload = new HttpDownload(this);
    m_descriptorDownload->setObjectName(QStringLiteral("descriptorDownload"));
    m_notesDownload = new HttpDownload(this);
    m_notesDownload->setObjectName(QStringLiteral("notesDownload"));

    connect(m_descriptorDownload, &HttpDownload::HttpDataArrived, this,
            [this](const QByteArray& bytes) {
                // Fetch never clears the buffer before the descriptor fetch, so the descriptor's
                // bytes are appended to whatever it held, which is empty on the first and only
                // descriptor fetch.
                m_updateText += bytes;
                m_progressLabel->setText(Text(kTextSearching));
            });
    // Evaluating the descriptor writes dwn.txt and may open the login window: through the door.
    connect(m_descriptorDownload, &HttpDownload::HttpCompleted, this,
            GuardedSlot(m_ui, [this] { Evaluate(); }));
    connect(m_descriptorDownload, &HttpDownload::HttpFailed, this,
            [this](int networkError, int, const QString&) { Unreachable(networkError); });
    connect(m_notesDownload, &HttpDownload::HttpDataArrived, this,
            [this](const QByteArray& bytes) { m_updateText += bytes; });
    connect(m_notesDownload, &HttpDownload::HttpCompleted, this,
            [this] { m_notesLabel->setText(DecodeDownloaded(m_updateText)); });
    connect(m_notesDownload, &HttpDownload::HttpFailed, this,
            [this] { m_notesLabel->setText(Text(kTextNotesFailed)); });

    connect(m_upgradeButton, &QPushButton::clicked, this, GuardedSlot(m_ui, [this] { Upgrade(); }));
    connect(m_continueButton, &QPushButton::clicked, this,
            GuardedSlot(m_ui, [this] { Continue(); }));
    connect(m_exitButton, &QPushButton::clicked, this, GuardedSlot(m_ui, [this] { Exit(); }));

    // Load runs before the timer starts, so the version, product name and logo are in place before
    // any fetch.
    Load();

    // The timer's only tick starts the descriptor fetch once the event loop runs.
    m_fetchTimer.setInterval(kSplashTimerMs);
    connect(&m_fetchTimer, &QTimer::timeout, this, GuardedSlot(m_ui, [this] { Fetch(); }));
    m_fetchTimer.start();
}

SplashWindow::~SplashWindow() = default;

void SplashWindow::BuildControls() {
    // Logo frame.
    m_logoFrame = MakeFrame(m_client, "logoFrame", QString(), TwipsRect(120, 0, 7080, 4050));
    m_logo = new QLabel(m_logoFrame);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setGeometry(TwipsRect(540, 720, 1455, 1365));
    m_logo->setScaledContents(true);
    m_logo->setPixmap(BuiltInLogo());

    m_makerLabel = MakeLabel(m_logoFrame, "makerLabel", TwipsRect(2355, 705, 3195, 435),
                             ArialFont(kMakerFont, true));
    m_makerLabel->setText(Text(kMakerName));
    SizeToText(m_makerLabel);
    m_productLabel = MakeLabel(m_logoFrame, "productLabel", TwipsRect(2700, 1140, 3930, 765),
                               ArialFont(kProductFont, true));
    m_versionLabel = MakeLabel(m_logoFrame, "versionLabel", TwipsRect(5970, 2700, 885, 285),
                               ArialFont(kVersionFont, true), Qt::AlignRight | Qt::AlignTop);
    m_copyrightLabel = MakeLabel(m_logoFrame, "copyrightLabel", TwipsRect(3480, 3060, 3615, 255),
                                 ArialFont(kSmallFont));
    m_copyrightLabel->setText(Text(kCopyrightLine));
    m_emailLabel = MakeLabel(m_logoFrame, "emailLabel", TwipsRect(3240, 3300, 3615, 255),
                             ArialFont(kSmallFont), Qt::AlignRight | Qt::AlignTop);
    m_emailLabel->setText(Text(kTextEmail) + Text(kSupportEmail));
    m_progressLabel = MakeLabel(m_logoFrame, "progressLabel", TwipsRect(120, 3720, 6855, 195),
                                ArialFont(kSmallFont));
    // With no site the progress label stays empty, since Fetch goes straight on to the login
    // window.
    if (!m_site.empty())
        m_progressLabel->setText(Text(kTextConnecting) + QString::fromStdString(m_site) +
                                 Text(kTextEllipsis));

    // Status frame; the buttons lie over the end of the message, as laid out.
    m_statusFrame =
        MakeFrame(m_client, "statusFrame", Text(kCaptionStatus), TwipsRect(120, 4080, 7050, 1335));
    m_statusLabel = MakeLabel(m_statusFrame, "statusLabel", TwipsRect(120, 240, 6765, 975),
                              ArialFont(kMessageFont));
    m_statusLabel->setWordWrap(true);
    // Starts as "Skip"; the news-message outcome renames it Continue and moves it to
    // kSplashContinueLeft, where Exit sat before being hidden.
    m_continueButton =
        MakeButton(m_statusFrame, "continueButton", kCaptionSkip, TwipsRect(3960, 870, 975, 375));
    m_upgradeButton =
        MakeButton(m_statusFrame, "upgradeButton", kCaptionUpgrade, TwipsRect(4980, 870, 975, 375));
    m_exitButton =
        MakeButton(m_statusFrame, "exitButton", kCaptionExit, TwipsRect(6000, 870, 975, 375));

    // What's New frame.
    m_notesFrame =
        MakeFrame(m_client, "notesFrame", Text(kCaptionWhatsNew), TwipsRect(120, 5460, 7050, 1335));
    m_notesLabel = MakeLabel(m_notesFrame, "notesLabel", TwipsRect(120, 240, 6705, 1005),
                             ArialFont(kMessageFont));
    m_notesLabel->setWordWrap(true);
    m_notesLabel->setText(Text(kTextRetrievingNotes));
}

void SplashWindow::paintEvent(QPaintEvent*) {
    // The fixed dialog border: a raised panel edge around the client area.
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), false);
}

void SplashWindow::CenterOnScreen() {
    const QScreen* target = screen();
    if (!target)
        return;
    const QRect area = target->geometry();
    // Centres on the whole screen geometry, not the available area. For a screen 1920 wide at x 0
    // and a window 490 wide, left = 960 - 245 = 715.
    const double left = area.x() + area.width() / 2.0 - width() / 2.0;
    const double top = area.y() + area.height() / 2.0 - height() / 2.0;
    move(qRound(left), qRound(top));
}

void SplashWindow::setHeightTwips(int height) {
    // The width never changes. The client area is inset by one border on every side, so it is two
    // borders narrower and shorter than the window.
    setFixedSize(Px(kSplashWidth), Px(height));
    const int border = Px(kSplashBorder);
    m_client->setGeometry(border, border, width() - 2 * border, this->height() - 2 * border);
    // The What's New frame starts just above the status height; a sliver of its caption would
    // otherwise show under the Status frame.
    if (m_notesFrame)
        m_notesFrame->setVisible(height >= kSplashHeightNotes);
    CenterOnScreen();
}

void SplashWindow::Load() {
    // Each step stands alone; none of them can stop the window from showing.
    CenterOnScreen();
    // The version label is right-aligned, so SizeToText keeps its right edge as the text grows or
    // shrinks.
    m_versionLabel->setText(Text(kTextVersion) +
                            QString::fromStdString(DecimalText(kVersionMajor)) + QLatin1Char('.') +
                            QString::fromStdString(DecimalText(kVersionMinor)) +
                            QString::fromStdString(DecimalText(kVersionRevision)));
    SizeToText(m_versionLabel);
    m_productLabel->setText(Text(kProductName));
    SizeToText(m_productLabel);
    QPixmap logo;
    // A loadable logo file next to the program replaces the built-in drawing; if the file is
    // missing or unreadable, the drawing stays.
    if (logo.load(QString::fromLocal8Bit(m_folder.File(kLogoFileName))) && !logo.isNull())
        m_logo->setPixmap(logo);
}

void SplashWindow::Fetch() {
    // Fetch serves both fetches, and m_fetchingNotes picks which one. The result of HttpFetch is
    // ignored: a second call on the same download does nothing, since each HttpDownload fetches
    // only once.
    if (m_site.empty()) {
        // No update site is set: there is nothing to check, and nothing stands in the way.
        m_fetchTimer.stop();
        ShowLoginAndClose();
        return;
    }
    if (!m_fetchingNotes) {
        m_descriptorDownload->HttpFetch(QString::fromStdString(DescriptorAddress(m_site)));
    } else {
        // The buffer still holds the descriptor text at this point; clearing it keeps the notes
        // from being appended to it.
        m_updateText.clear();
        m_notesDownload->HttpFetch(QString::fromStdString(NotesAddress(m_site)));
    }
    m_fetchTimer.stop();
}

void SplashWindow::Unreachable(int networkError) {
    // Only a timeout gets the check-your-connection text; every other error gets the unknown-error
    // text.
    m_statusLabel->setText(networkError == QNetworkReply::TimeoutError ? Text(kTextTimeout)
                                                                       : Text(kTextUnknownError));
    // Upgrade and Skip are hidden, so Exit is the only way on from here.
    setHeightTwips(kSplashHeightStatus);
    m_upgradeButton->hide();
    m_continueButton->hide();
}

void SplashWindow::Evaluate() {
    // dwn.txt keeps a copy of what was received; the decision is taken on the received text
    // itself, so a read-only program folder (and an older dwn.txt in it) changes nothing.
    const std::string_view received(m_updateText.constData(), size_t(m_updateText.size()));
    KeepCopy(m_folder.CacheFile(kDescriptorFileName), received);
    // From here on the process's current directory is the program folder, for all code that runs
    // after this.
    QDir::setCurrent(QString::fromLocal8Bit(m_folder.Dir()));
    m_progressLabel->setText(Text(kTextDownloadComplete));

    const UpdateDecision decision = EvaluateDescriptor(received);
    // Kept whatever the outcome; Upgrade passes it to StartUpgradeProgram, and a Retry passes the
    // same value again.
    m_upgradeFiles = decision.upgradeFiles;

    switch (decision.outcome) {
        case UpdateOutcome::MustUpgrade:
            m_statusLabel->setText(Text(kTextMustUpgrade));
            setHeightTwips(kSplashHeightNotes);
            // Skip is hidden, so a forced upgrade leaves only Upgrade and Exit.
            m_continueButton->hide();
            FetchNotes();
            break;
        case UpdateOutcome::UpgradeOffered:
            m_statusLabel->setText(Text(kTextUpgradeAvailable));
            setHeightTwips(kSplashHeightNotes);
            FetchNotes();
            break;
        case UpdateOutcome::NewsMessage:
            // The message text is decoded like downloaded text, and the frame caption becomes
            // Message.
            m_statusLabel->setText(DecodeDownloaded(QByteArray::fromStdString(decision.message)));
            m_statusFrame->setTitle(Text(kCaptionMessage));
            m_continueButton->setText(Text(kCaptionContinue));
            m_continueButton->move(Px(kSplashContinueLeft), m_continueButton->y());
            setHeightTwips(kSplashHeightStatus);
            m_upgradeButton->hide();
            m_exitButton->hide();
            break;
        case UpdateOutcome::NothingToReport:
            // Straight on to the login window; the splash closes and, through WA_DeleteOnClose, is
            // deleted.
            ShowLoginAndClose();
            break;
    }
}

void SplashWindow::FetchNotes() {
    // Set before Fetch so that Fetch takes the notes branch. It stays set, so any later Fetch
    // would also go to the notes download.
    m_fetchingNotes = true;
    m_notesLabel->setText(Text(kTextRetrievingNotes));
    Fetch();
}

void SplashWindow::Upgrade() {
    setCursor(Qt::WaitCursor);
    // The code below runs only when StartUpgradeProgram reports failure. The button then reads
    // Retry, and a click calls Upgrade again with the same files.
    if (StartUpgradeProgram(m_folder, m_upgradeFiles))
        m_ui.EndNow(0);
    unsetCursor();
    m_statusLabel->setText(Text(kTextUpgradeFailedBefore) +
                           QString::fromStdString(ManualDownloadAddress(m_site)) +
                           Text(kTextUpgradeFailedAfter));
    m_upgradeButton->setText(Text(kCaptionRetry));
}

void SplashWindow::Continue() {
    // The wait cursor is not reset, because the window closes right after.
    setCursor(Qt::WaitCursor);
    ShowLoginAndClose();
}

void SplashWindow::Exit() {
    m_ui.EndNow(0);
}

void SplashWindow::ShowLoginAndClose() {
    // showLogin runs before close, so the login window is already shown when the splash is
    // destroyed; an empty function is skipped.
    if (m_showLogin)
        m_showLogin();
    close();
}

}  // namespace tally
