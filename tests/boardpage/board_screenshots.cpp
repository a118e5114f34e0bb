// Takes the guide's pictures of the results board: the real tallyboard on sample voting files,
// photographed by headless chromium at the three sizes the page is made for.
//
//   build/bin/board_screenshots docs/screenshots
//
// Writes board-projector.png (1920 x 1080, an open poll counting down), board-phone.png
// (390 x 844, hidden results), board-panel.png (512 x 512, dark, final results),
// board-panel-12.png (512 x 512, twelve choices) and board-overlay.png (1280 x 720, the
// transparent theme; the picture keeps its transparency).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/boardpage/board_process.h"
#include "tests/boardpage/voting_file.h"
#include "tests/boardpage/web_driver.h"
#include "tests/support/temp_folder.h"

namespace tally::boardpage {
namespace {

// Limit for the page to show its first count after navigation.
constexpr int kDrawWaitMs = 10000;
constexpr int kSettleMs = 1500;  // the bars' glide to their length, and a little more

struct Shot {
    const char* file;
    int width;
    int height;
    const char* query;
    VotingFile poll;
};

// Gives each vote its own citizen, counting up from 1000, so no citizen votes twice; choices are
// numbered from 1. {4, 9, 6, 3} gives citizens 1000-1003 on choice 1, 1004-1012 on choice 2, and
// 26 votes in all.
std::vector<Vote> Votes(const std::vector<int>& perChoice) {
    std::vector<Vote> votes;
    int citizen = 1000;
    for (size_t choice = 0; choice < perChoice.size(); ++choice)
        for (int i = 0; i < perChoice[choice]; ++i)
            votes.push_back({citizen++, static_cast<int>(choice) + 1});
    return votes;
}

std::vector<Shot> Shots() {
    const std::string question = "Which colour should the new plaza be?";
    const std::vector<std::string> colours = {"1: Red", "2: Ocean blue", "3: Green",
                                              "4: Sunflower yellow"};
    // Closes an hour in the past and is marked closed, so the twelve choices are shown as final.
    VotingFile twelve{
        "Which of the twelve proposals for the harbour district should go to the "
        "town meeting?",
        {},
        {ClosesLine(-3600), "Closed=1"},
        {}};
    const std::vector<std::string> proposals = {
        "A covered market hall beside the old fish quay",
        "Benches",
        "A playground",
        "Lamps along the whole length of the harbour wall, lit all night",
        "Trees",
        "A ferry stop",
        "A small stage for the summer concerts on the north side",
        "Bicycle stands",
        "A fountain",
        "Wider pavements and a crossing at the harbour master's house",
        "A museum",
        "Nothing at all"};
    std::vector<int> counts;
    for (size_t i = 0; i < proposals.size(); ++i) {
        twelve.choices.push_back(std::to_string(i + 1) + ": " + proposals[i]);
        // Since 7 and 13 share no factor, the twelve counts differ: 3, 10, 4, 11 and so on, with 0
        // for i = 7 and no 9.
        counts.push_back(static_cast<int>((i * 7 + 3) % 13));
    }
    twelve.votes = Votes(counts);
    // Closing times are taken from the clock when Shots runs. The projector poll closes 4 min 12 s
    // later, the phone poll 2.5 h later with hidden results, and the dark panel two hours earlier
    // with choices 2 and 4 tied at 9. The overlay has no [Poll] lines.
    return {
        {"board-projector.png", 1920, 1080, "",
         VotingFile{question, colours, {ClosesLine(4 * 60 + 12)}, Votes({4, 9, 6, 3})}},
        {"board-phone.png", 390, 844, "",
         VotingFile{question,
                    colours,
                    {ClosesLine(2 * 3600 + 1800), "HideResults=1"},
                    Votes({4, 9, 6, 3})}},
        {"board-panel.png", 512, 512, "?theme=dark",
         VotingFile{question, colours, {ClosesLine(-2 * 3600), "Closed=1"}, Votes({4, 9, 6, 9})}},
        {"board-panel-12.png", 512, 512, "", twelve},
        {"board-overlay.png", 1280, 720, "?theme=transparent",
         VotingFile{question, colours, {}, Votes({4, 9, 6, 3})}},
    };
}

// One browser serves every shot, and each shot gets a new board on the same scratch file. The
// first failure prints the browser error and the board's output, then returns 1. Written paths go
// to stdout, and 0 means all files were written.
int TakeAll(const QString& folder) {
    ScratchFolder scratch;
    const std::string profile = scratch.Path("profile");
    QDir().mkpath(QString::fromStdString(profile));
    WebDriver browser(QStringLiteral(CHROMEDRIVER_PROGRAM), QStringLiteral(CHROMIUM_PROGRAM),
                      QString::fromStdString(profile));
    if (!browser.Ready()) {
        std::fprintf(stderr, "board_screenshots: %s\n", browser.Error().c_str());
        return 1;
    }
    // Set once, before the loop, and not reset between shots.
    browser.SetTransparentBackground();
    const std::string path = scratch.Path("poll.txt");
    for (const Shot& shot : Shots()) {
        // Written before the board starts: a file it cannot read stops its start.
        WriteRaw(path, shot.poll.Text());
        // Scoped to one shot: its destructor kills the board when a return skips Stop. Start()
        // uses port 0, so each board gets a fresh port.
        BoardProcess board(QStringLiteral(TALLYBOARD_PROGRAM), QString::fromStdString(path));
        // Short-circuit order: the viewport is sized before the page loads. The wait ends once the
        // element with id "total" has text, or fails after kDrawWaitMs.
        if (!board.Start() || !browser.SetViewport(shot.width, shot.height) ||
            !browser.Navigate(board.Url(QStringLiteral("/") + QString::fromUtf8(shot.query))) ||
            !browser.WaitUntil(QStringLiteral("return document.getElementById('total')"
                                              ".textContent !== ''"),
                               kDrawWaitMs)) {
            std::fprintf(stderr, "board_screenshots: %s: %s %s\n", shot.file,
                         browser.Error().c_str(), board.Output().c_str());
            return 1;
        }
        QThread::msleep(kSettleMs);
        QFile out(folder + QLatin1Char('/') + QString::fromUtf8(shot.file));
        const QByteArray png = browser.Screenshot();
        // Screenshot returns empty bytes when its request failed; a short write is also a failure.
        if (png.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(png) != png.size()) {
            std::fprintf(stderr, "board_screenshots: %s not written\n", shot.file);
            return 1;
        }
        std::printf("%s\n", qPrintable(out.fileName()));
        // The result is ignored because the picture is already written.
        board.Stop();
    }
    return 0;
}

}  // namespace
}  // namespace tally::boardpage

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Exit code 2 for bad usage, kept apart from 1 for a failed shot.
    if (argc != 2) {
        std::fprintf(stderr, "usage: board_screenshots FOLDER\n");
        return 2;
    }
    return tally::boardpage::TakeAll(QString::fromLocal8Bit(argv[1]));
}
