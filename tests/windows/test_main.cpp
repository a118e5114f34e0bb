// The windows' tests run against real Qt widgets on the offscreen platform.

#include <gtest/gtest.h>
#include <QApplication>
#include <QLocale>

// Under LeakSanitizer: tests that end the program see a ProgramEnded exception leave through
// Qt's signal and event dispatch, which is built without exception support, so the weak-pointer
// guard Qt holds there is never released. Only that guard's block is excused.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
