#include "windows/qt_ui.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace tally {
namespace {

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Critical:
            return QMessageBox::Critical;
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

BoxAnswer QtUi::ShowMessage(const MessageBoxRequest& box) {
    QString text = QString::fromStdString(box.text);
    // A carriage return alone breaks the line in the system's boxes; Qt breaks on LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));

    QMessageBox message(ToQtIcon(box.icon), QString::fromStdString(box.title), text,
                        QMessageBox::NoButton, QApplication::activeWindow());
    message.setTextFormat(Qt::PlainText);
    if (box.buttons == BoxButtons::YesNo) {
        message.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        message.setDefaultButton(QMessageBox::Yes);
    } else {
        message.setStandardButtons(QMessageBox::Ok);
    }
    // A box shown while the pointer is busy (a refused login) gets the ordinary pointer back
    // for as long as it is open.
    int busyLevels = 0;
    while (QApplication::overrideCursor() != nullptr) {
        QApplication::restoreOverrideCursor();
        ++busyLevels;
    }
    const int answer = message.exec();
    for (int i = 0; i < busyLevels; ++i) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    if (box.buttons == BoxButtons::YesNo) {
        return answer == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
    }
    return BoxAnswer::Ok;
}

void QtUi::EndProgram(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

}  // namespace tally
