#include "windows/qt_ui.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace tally {
namespace {

QMessageBox::Icon ToQtIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Critical:
            return QMessageBox::Critical;
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// A carriage return alone breaks the line in the system's boxes; Qt breaks on LF.
QString BoxText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QChar('\r'), QChar('\n'));
    return shown;
}

}  // namespace

void QtUi::Notify(const MessageBoxRequest& box) {
    // A window of its own, placed over the active one: a notice given as a window closes (the
    // login window after Start) must outlive it.
    auto* message = new QMessageBox(ToQtIcon(box.icon), QString::fromStdString(box.title),
                                    BoxText(box.text), QMessageBox::Ok);
    message->setTextFormat(Qt::PlainText);
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->setWindowModality(Qt::NonModal);
    const QWidget* over = QApplication::activeWindow();
    message->show();
    if (over != nullptr)
        message->move(over->frameGeometry().center() - message->rect().center());
}

BoxAnswer QtUi::ShowMessage(const MessageBoxRequest& box) {
    const QString text = BoxText(box.text);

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
    EndProcessNow(exitCode);
}

}  // namespace tally
