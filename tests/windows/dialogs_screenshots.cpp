// Shows the choices editor, the options dialog and the poll window with a sample poll and saves
// a picture of each in the folder given (default: the current one): choices.png (the editor with
// a closing time and both switches filled in), options.png, poll-closing.png (an open poll with
// its closing time), poll-closed-menu.png (a closed poll with the Voting menu open),
// poll-paused.png (a paused poll with a choice too long for its place) and poll-empty.png (a
// poll not set up yet). Meant to run under a display server, e.g. xvfb-run, so that the pictures
// show real fonts; run it with TZ=UTC for the closing time to read 18:00.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdio>

#include "bot/bot.h"
#include "bot/bot_parts.h"
#include "poll/poll_settings.h"
#include "poll/poll_state.h"
#include "windows/choices_editor.h"
#include "windows/file_dialog.h"
#include "windows/options_dialog.h"
#include "windows/poll_window.h"
#include "world/sdk_double.h"

namespace {

// The pictures never open a file dialog.
class NoFileDialog : public tally::FileDialogUi {
  public:
    std::optional<std::string> ShowOpen(const tally::OpenFileRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> ShowSave(const tally::SaveFileRequest&) override {
        return std::nullopt;
    }
};

void Settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
    }
}

bool Report(bool saved, const QString& path, const QSize& size) {
    std::printf("%s %s (%dx%d)\n", saved ? "saved" : "could not save", qPrintable(path),
                size.width(), size.height());
    return saved;
}

bool Capture(QWidget& window, const QString& path) {
    window.show();
    Settle();
    const bool saved = Report(window.grab().save(path), path, window.size());
    window.hide();
    return saved;
}

// The poll window with its Voting menu dropped down: the screen under both, as the menu is a
// window of its own.
bool CaptureWithMenu(tally::PollWindow& window, const QString& path) {
    window.show();
    Settle();
    window.menuBar()->setActiveAction(window.VotingMenu()->menuAction());
    Settle();
    const QRect area = window.frameGeometry().united(window.VotingMenu()->geometry());
    const QPixmap shot =
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const bool saved = Report(shot.save(path), path, area.size());
    window.VotingMenu()->hide();
    window.hide();
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    QTemporaryDir scratch;

    tally::ConsoleUi ui;
    tally::SdkDouble sdk;
    tally::Bot bot(sdk, ui);
    tally::PollState& poll = tally::BotParts::Poll(bot);
    poll.resultsFile = scratch.filePath(QStringLiteral("results.txt")).toStdString();
    poll.question = "Which colour should the new plaza be?";
    poll.choices = {"",
                    "1: Red",
                    "2: Ocean blue",
                    "3: Forest green",
                    "4: Sunflower yellow",
                    "5: Leave it grey"};
    poll.tally = std::vector<float>(poll.choices.size(), 0.0f);
    poll.welcomeText = "Welcome, %p! Today's question: %q\nWhisper \"choices\" to me to take part.";
    poll.welcomeEnabled = 1;

    poll.tally = {0.0f, 4.0f, 9.0f, 6.0f, 2.0f, 1.0f};
    poll.settings.closes = tally::ParseClosingTime("2026-12-24T18:00:00Z");
    poll.settings.allowChange = true;

    tally::ChoicesEditor choices(bot);
    choices.ChoiceList()->item(1)->setSelected(true);
    choices.NewChoiceBox()->setText(QStringLiteral("Sky blue"));
    choices.HideResultsCheck()->setChecked(true);
    tally::OptionsDialog options(bot);

    NoFileDialog files;
    tally::PollWindow pollWindow(bot, files);
    for (int r = 1; r <= poll.ChoiceCount(); ++r) {
        pollWindow.CreateRow(r);
        pollWindow.ShowRow(r);
    }
    pollWindow.RefreshDisplay();

    bool ok = Capture(choices, out.filePath(QStringLiteral("choices.png"))) &&
              Capture(options, out.filePath(QStringLiteral("options.png"))) &&
              Capture(pollWindow, out.filePath(QStringLiteral("poll-closing.png")));
    poll.settings.closed = true;
    pollWindow.RefreshDisplay();
    ok = ok && CaptureWithMenu(pollWindow, out.filePath(QStringLiteral("poll-closed-menu.png")));

    poll.settings = tally::PollSettings{};
    poll.frozen = tally::kPollFrozen;
    poll.choices[5] = "5: Leave it grey, as it has been since the plaza was first laid out";
    pollWindow.RefreshDisplay();
    ok = ok && Capture(pollWindow, out.filePath(QStringLiteral("poll-paused.png")));

    poll.frozen = tally::kPollNotFrozen;
    tally::ResetPoll(poll);
    poll.question.clear();
    for (int r = 5; r >= 1; --r)
        pollWindow.DiscardRow(r);
    pollWindow.RefreshDisplay();
    ok = ok && Capture(pollWindow, out.filePath(QStringLiteral("poll-empty.png")));
    return ok ? 0 : 1;
}
