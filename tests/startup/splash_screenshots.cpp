// Draws the splash window in its main states against a loopback update site and saves each as
// a PNG: splash-connecting, splash-upgrade-offered, splash-message, splash-unreachable.
//
//   splash_screenshots OUTPUT_DIR      (run under Xvfb, e.g. xvfb-run -a splash_screenshots .)

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>

#include "common/files.h"
#include "startup/http_download.h"
#include "startup/splash_window.h"
#include "tests/support/loopback_http_server.h"

namespace {

// Upper bound, in milliseconds, for each state to appear.
constexpr int kWaitMs = 10000;

// Opens a fresh splash window with an empty login callback and polls ready for up to kWaitMs. It
// then saves a grab of the window to dir/name.png and returns true only if the save succeeded. The
// window is deleted before returning, so each state starts from a new window.
bool Shoot(const tally::ProgramFolder& folder, const QString& dir, const char* name,
           const std::function<bool(tally::SplashWindow*)>& ready) {
    tally::ConsoleUi ui;
    QPointer<tally::SplashWindow> splash = new tally::SplashWindow(folder, ui, [] {});
    splash->show();
    // The QPointer turns null if the window deletes itself during the wait; it is checked first so
    // ready never gets a dangling pointer.
    const bool ok = QTest::qWaitFor([&] { return splash && ready(splash); }, kWaitMs);
    // Fixed extra pause after the state is reached, so the grab shows the drawn content.
    QTest::qWait(200);  // let the window system draw it
    bool saved = false;
    if (ok && splash) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(name) + ".png");
        saved = splash->grab().save(path);
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
    } else {
        std::printf("%s: state not reached\n", name);
    }
    // Deleting a null pointer does nothing, so this also covers a window that already went away.
    delete splash.data();
    return saved;
}

// Looks the label up by its object name among the window's children.
QString TextOf(tally::SplashWindow* splash, const char* label) {
    return splash->findChild<QLabel*>(QString::fromLatin1(label))->text();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // QApplication takes argc by reference and removes the Qt options it recognises, so this count
    // covers only the program's own arguments.
    if (argc != 2) {
        std::fprintf(stderr, "usage: splash_screenshots OUTPUT_DIR\n");
        return 2;
    }
    // Absolute: the update check makes the program folder the current directory.
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // The temporary folder acts as the program folder: it holds the config.ini written below and
    // is removed when main returns.
    QTemporaryDir programDir;
    tally::LoopbackHttpServer server;
    if (!programDir.isValid() || !server.isListening())
        return 1;
    const tally::ProgramFolder folder(programDir.path().toStdString());
    QFile config(programDir.filePath("config.ini"));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    // The Site key points the update check at the loopback server, so every state below is driven
    // by routes set on that server.
    config.write("[Update]\r\nSite=" + server.baseUrl().toLatin1() + "\r\n");
    config.close();
    // The half-second limit makes the no-answer route turn into the failure message well within
    // kWaitMs.
    tally::HttpDownload::SetDefaultTimeout(std::chrono::milliseconds(500));

    int failures = 0;
    // NoAnswer accepts the request but never replies, so the window stays in its connecting state;
    // it counts as ready as soon as the server has logged a request.
    server.setRoute("/current.txt", {200, "", tally::HttpRoute::Mode::NoAnswer});
    failures += !Shoot(folder, out, "splash-connecting",
                       [&](tally::SplashWindow*) { return !server.requests().isEmpty(); });

    // Same silent route, but this time the wait runs until the 500 ms time-out has turned the
    // status text into the failure message.
    server.setRoute("/current.txt", {200, "", tally::HttpRoute::Mode::NoAnswer});
    failures += !Shoot(folder, out, "splash-unreachable", [](tally::SplashWindow* splash) {
        return TextOf(splash, "statusLabel").startsWith("Unable");
    });

    // The test suite treats this descriptor as an offered upgrade, so the notes file is also
    // fetched; ready once the notes label no longer shows the placeholder text.
    server.serve("/current.txt",
                 "[Tallyhand]\r\nupgrade=2\r\nversion=3\r\nfiles2=tallyhand.tgz\r\n");
    server.serve("/tallyhandnew.txt",
                 "Version 1.20: results now show each choice's share to one decimal place, the "
                 "welcome whisper can name the world, and the poll window remembers its size.");
    failures += !Shoot(folder, out, "splash-upgrade-offered", [](tally::SplashWindow* splash) {
        return TextOf(splash, "notesLabel") != "Retrieving update information...";
    });

    // With no upgrade due and a message present, the window shows the message; the finished
    // progress text marks the end of the check.
    server.serve("/current.txt",
                 "[Tallyhand]\r\nupgrade=2\r\nversion=2\r\nmessage=The update site moves on "
                 "Friday. Polls keep running; only the update check pauses for an hour.\r\n");
    failures += !Shoot(folder, out, "splash-message", [](tally::SplashWindow* splash) {
        return TextOf(splash, "progressLabel") == "Download complete.";
    });

    // Exit status 1 means at least one state was not reached or its PNG could not be written.
    return failures == 0 ? 0 : 1;
}
