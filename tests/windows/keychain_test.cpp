// The privilege password in the desktop's secret store, through QtKeychain. Run twice by ctest:
// once with no session bus (nothing can be kept, and nothing may be kept elsewhere), once
// inside a private session bus with a Secret Service running.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "qtsupport/secret_store.h"

namespace tally::testing {
namespace {

constexpr const char* kService = "Tallyhand keychain test";
constexpr const char* kKey = "BotInfo/PPW@/nowhere/config.ini";

bool Expecting(const char* variable) {
    return qEnvironmentVariableIsSet(variable);
}

TEST(KeychainTest, WithoutASecretServiceNothingIsKept) {
    if (!Expecting("TALLY_TEST_NO_SECRET_SERVICE")) {
        GTEST_SKIP() << "run by ctest with no session bus";
    }
    KeychainSecretStore store(kService);
    EXPECT_FALSE(store.Write(kKey, "s3cret"));
    EXPECT_EQ(store.Read(kKey), std::nullopt);
    // No clear-text fallback file appeared in the settings folders either.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_FALSE(QFileInfo::exists(QDir(config).filePath(QString::fromLatin1(kService) + ".conf")));
}

TEST(KeychainTest, WithoutASessionBusNothingIsAsked) {
    if (!Expecting("TALLY_TEST_NO_SECRET_SERVICE")) {
        GTEST_SKIP() << "run by ctest with no session bus";
    }
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    KeychainSecretStore store(kService);
    EXPECT_FALSE(store.Write(kKey, "s3cret"));
    EXPECT_EQ(store.Read(kKey), std::nullopt);
    EXPECT_FALSE(store.Remove(kKey));
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_RUNTIME_DIR", runtimeDir);
}

TEST(KeychainTest, WithASecretServiceTheSecretIsKeptReplacedAndRemoved) {
    if (!Expecting("TALLY_TEST_SECRET_SERVICE")) {
        GTEST_SKIP() << "run by ctest inside a session with a Secret Service";
    }
    KeychainSecretStore store(kService);
    ASSERT_TRUE(store.Write(kKey, "s3cret"));
    EXPECT_EQ(store.Read(kKey), std::optional<std::string>("s3cret"));
    ASSERT_TRUE(store.Write(kKey, "n3w"));
    EXPECT_EQ(store.Read(kKey), std::optional<std::string>("n3w"));
    EXPECT_TRUE(store.Remove(kKey));
    EXPECT_EQ(store.Read(kKey), std::nullopt);
    EXPECT_TRUE(store.Remove(kKey));
}

}  // namespace
}  // namespace tally::testing
