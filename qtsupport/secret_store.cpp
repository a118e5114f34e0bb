#include "qtsupport/secret_store.h"

#include "bot/start_sequence.h"

#include <qt6keychain/keychain.h>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QString>
#include <QTimer>

namespace tally {

std::string PasswordKey(const std::string& configFile) {
    return std::string(kBotInfoSection) + "/" + kKeyPpw + "@" + configFile;
}
namespace {

// A locked or new keyring asks the operator for its password in a window of its own; that takes
// a person some time. A store that does not answer at all must still not hold the program
// forever: after this long the job is taken as failed.
constexpr int kJobWaitMs = 120000;

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Starts the job (which deletes itself once finished) and waits for it. The results are taken
// inside the finished handler; a job still running after the wait finds no one listening.
JobResult RunJob(QKeychain::Job* job) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    JobResult result;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        result.finished = true;
        result.error = done->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
            result.text = read->textData();
        }
        loop.quit();
    });
    QTimer::singleShot(kJobWaitMs, &loop, &QEventLoop::quit);
    job->start();
    if (!result.finished) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return result;
}

// Whether a session bus runs for this login: its address is given, or the per-user bus socket
// is in its usual place. Without one the store counts as absent; asking anyway would make the
// bus library launch a private bus and a keyring of its own, whose first-use prompt nobody
// expects.
bool SessionBusReachable() {
    if (!qEnvironmentVariableIsEmpty(kBusAddressVariable)) {
        return qEnvironmentVariable(kBusAddressVariable) != QLatin1String(kNoBusAddress);
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

}  // namespace

void LaunchNoBusWithoutASession() {
    if (!SessionBusReachable())
        qputenv(kBusAddressVariable, kNoBusAddress);
}

KeychainSecretStore::KeychainSecretStore(std::string service) : m_service(std::move(service)) {}

bool KeychainSecretStore::Write(const std::string& key, const std::string& secret) {
    if (!SessionBusReachable()) {
        return false;
    }
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(m_service));
    job->setKey(QString::fromStdString(key));
    job->setTextData(QString::fromStdString(secret));
    const JobResult result = RunJob(job);
    return result.finished && result.error == QKeychain::NoError;
}

std::optional<std::string> KeychainSecretStore::Read(const std::string& key) {
    if (!SessionBusReachable()) {
        return std::nullopt;
    }
    auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(m_service));
    job->setKey(QString::fromStdString(key));
    const JobResult result = RunJob(job);
    if (!result.finished || result.error != QKeychain::NoError) {
        return std::nullopt;
    }
    return result.text.toStdString();
}

bool KeychainSecretStore::Remove(const std::string& key) {
    if (!SessionBusReachable()) {
        return false;
    }
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(m_service));
    job->setKey(QString::fromStdString(key));
    const JobResult result = RunJob(job);
    return result.finished &&
           (result.error == QKeychain::NoError || result.error == QKeychain::EntryNotFound);
}

}  // namespace tally
