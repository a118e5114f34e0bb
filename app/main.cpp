// Tallyhand: a poll bot for 3D chat worlds. The splash window opens first and checks the update
// site; when it lets the operator go on it shows the login window, whose Start button logs the
// bot into the world and hands over to the poll window.

#include <QApplication>

#include "bot/bot.h"
#include "common/files.h"
#include "pump/timer_pump.h"
#include "qtsupport/secret_store.h"
#include "simsdk/sim_sdk.h"
#include "startup/splash_window.h"
#include "windows/file_dialog.h"
#include "windows/login_window.h"
#include "windows/program_icon.h"
#include "windows/qt_ui.h"

int main(int argc, char* argv[]) {
    // Nothing the program starts may outlive it: no bus launched for the desktop's services.
    tally::LaunchNoBusWithoutASession();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(tally::ProgramIcon());
    const tally::ProgramFolder folder = tally::ProgramFolder::ForThisUser();
    tally::QtUi ui;
    tally::SimSdk sdk(folder);
    tally::Bot bot(sdk, ui);
    tally::TimerPump pump(bot);
    tally::QtFileDialogUi fileDialog(ui);
    tally::KeychainSecretStore secrets(tally::kSecretService);

    auto* splash = new tally::SplashWindow(folder, ui, [&] {
        tally::LoginWindow* login = tally::LoadLoginWindow(bot, folder, fileDialog, secrets);
        login->show();
    });
    splash->show();
    return QApplication::exec();
}
