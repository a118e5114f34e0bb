// Tallyhand: a poll bot for 3D chat worlds. The login window opens first; its Start button logs
// the bot into the world and hands over to the poll window.

#include <QApplication>

#include "simworld/sim_sdk.h"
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

    tally::Form1* login = tally::LoadLoginWindow(aw, fileDialog, secrets);
    login->show();
    return QApplication::exec();
}
