// Tallyhand: a poll bot for 3D chat worlds. The splash window opens first and checks the update
// site; when it lets the operator go on it shows the login window, whose Start button logs the
// bot into the world and hands over to the poll window.

#include <QApplication>

#include "simworld/sim_sdk.h"
#include "startup/frmsplash.h"
#include "windows/file_dialog.h"
#include "windows/form1.h"
#include "windows/qt_ui.h"
#include "windows/secret_store.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    tally::QtUi ui;
    tally::SimSdk aw;
    tally::QtFileDialogUi fileDialog;
    tally::KeychainSecretStore secrets(tally::kSecretService);

    auto* splash = new tally::frmSplash([&] {
        tally::Form1* login = tally::LoadLoginWindow(aw, fileDialog, secrets);
        login->show();
    });
    splash->show();
    return QApplication::exec();
}
