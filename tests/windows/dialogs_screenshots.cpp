// Shows the choices editor and the options dialog with a sample poll and saves a picture of
// each as choices.png and options.png in the folder given (default: the current one). Meant to
// run under a display server, e.g. xvfb-run, so that the pictures show real fonts.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

#include "bot/bot.h"
#include "poll/poll_state.h"
#include "windows/choices_editor.h"
#include "windows/options_dialog.h"
#include "windows/poll_rows.h"
#include "world/sdk_double.h"

namespace {

// The editor needs rows to rebuild only on OK, which the pictures never press.
class NoRows : public tally::PollRows {
  public:
    void CreateRow(int) override {}
    void ShowRow(int) override {}
    void DiscardRow(int) override {}
};

bool Capture(QWidget& window, const QString& path) {
    window.show();
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
    }
    const bool saved = window.grab().save(path);
    std::printf("%s %s (%dx%d)\n", saved ? "saved" : "could not save", qPrintable(path),
                window.width(), window.height());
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
    tally::PollState& poll = bot.Poll();
    poll.ResultsFile = scratch.filePath(QStringLiteral("results.txt")).toStdString();
    poll.Question = "Which colour should the new plaza be?";
    poll.Choices = {"",
                    "1: Red",
                    "2: Ocean blue",
                    "3: Forest green",
                    "4: Sunflower yellow",
                    "5: Leave it grey"};
    poll.Tally = std::vector<float>(poll.Choices.size(), 0.0f);
    poll.WelcomeText = "Welcome, %p! Today's question: %q\nWhisper \"choices\" to me to take part.";
    poll.WelcomeEnabled = 1;

    NoRows rows;
    tally::ChoicesEditor choices(rows, bot);
    choices.ChoiceList()->item(1)->setSelected(true);
    choices.NewChoiceBox()->setText(QStringLiteral("Sky blue"));
    tally::OptionsDialog options(bot);

    const bool ok = Capture(choices, out.filePath(QStringLiteral("choices.png"))) &&
                    Capture(options, out.filePath(QStringLiteral("options.png")));
    return ok ? 0 : 1;
}
