// main() for GoogleTest suites that need a QApplication (widgets, timers, sockets). They run on
// the offscreen platform unless QT_QPA_PLATFORM names another (xcb under Xvfb, say), so they
// need no display, also when CTest lists their cases.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
