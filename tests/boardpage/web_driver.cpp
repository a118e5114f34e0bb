/*
 * Drives chromedriver as a child process through JSON over loopback HTTP. The constructor starts
 * it on port 0, reads stdout until it names its port, then opens a session. Every later path is
 * built from that session id by SessionPath. Every request goes through Call, which blocks in a
 * local event loop until the reply ends and records a failure in m_error. The public methods turn
 * Call's value into booleans, values or bytes. The destructor deletes the session, then stops the
 * driver with terminate and falls back to kill.
 */
#include "tests/boardpage/web_driver.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

namespace tally::boardpage {
namespace {

constexpr int kDriverStartMs = 15000;
constexpr int kDriverStopMs = 5000;
// chromedriver says on which port it listens when given port 0.
const QRegularExpression kDriverPort(QStringLiteral("was started successfully on port (\\d+)"));

// The flags for a browser that runs without a screen, as root in CI, on a machine without an
// outside network: no sandbox (root), no GPU, no shared-memory folder of limited size, and none
// of the background traffic a first run would start.
const QStringList kBrowserFlags = {
    QStringLiteral("--headless"),
    QStringLiteral("--no-sandbox"),
    QStringLiteral("--disable-gpu"),
    QStringLiteral("--disable-dev-shm-usage"),
    QStringLiteral("--no-first-run"),
    QStringLiteral("--disable-background-networking"),
    QStringLiteral("--disable-component-update"),
    QStringLiteral("--disable-sync"),
    QStringLiteral("--no-proxy-server"),
    QStringLiteral("--hide-scrollbars"),
};

}  // namespace

WebDriver::WebDriver(const QString& driverProgram, const QString& browserProgram,
                     const QString& profileDir) {
    // Requests go straight to the loopback driver, whatever proxy the environment names.
    m_network.setProxy(QNetworkProxy::NoProxy);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    m_driver.setProcessEnvironment(environment);
    // Separate channels: the port is searched for in stdout only, and stderr is kept for the error
    // message.
    m_driver.setProcessChannelMode(QProcess::SeparateChannels);
    m_driver.start(driverProgram, {QStringLiteral("--port=0")});
    if (!m_driver.waitForStarted(kDriverStartMs)) {
        m_error = QStringLiteral("chromedriver did not start: ") + m_driver.errorString();
        return;
    }
    QByteArray said;
    QDeadlineTimer deadline(kDriverStartMs);
    // Stops when the port is found, the deadline passes or the driver exits.
    while (m_base.isEmpty() && !deadline.hasExpired() && m_driver.state() == QProcess::Running) {
        // Each round waits at most kPollIntervalMs, so an exit or the deadline is noticed soon
        // even without output. Output is re-matched as a whole because the line may arrive in
        // pieces.
        m_driver.waitForReadyRead(kPollIntervalMs);
        said += m_driver.readAllStandardOutput();
        const QRegularExpressionMatch port = kDriverPort.match(QString::fromUtf8(said));
        if (port.hasMatch())
            m_base = QStringLiteral("http://127.0.0.1:") + port.captured(1);
    }
    // m_session stays empty here, so Ready() is false and m_error says why.
    if (m_base.isEmpty()) {
        m_error = QStringLiteral("chromedriver gave no port: ") + QString::fromUtf8(said) +
                  QString::fromUtf8(m_driver.readAllStandardError());
        return;
    }
    QJsonArray flags;
    for (const QString& flag : kBrowserFlags)
        flags.append(flag);
    // The caller's profile folder, so separate objects never share browser state.
    flags.append(QStringLiteral("--user-data-dir=") + profileDir);
    const QJsonObject options{{QStringLiteral("binary"), browserProgram},
                              {QStringLiteral("args"), flags}};
    const QJsonObject capabilities{{QStringLiteral("browserName"), QStringLiteral("chrome")},
                                   {QStringLiteral("goog:chromeOptions"), options}};
    const QJsonObject request{{QStringLiteral("capabilities"),
                               QJsonObject{{QStringLiteral("alwaysMatch"), capabilities}}}};
    // If the request fails, Call returns Undefined. Indexing that gives Undefined again and
    // toString gives an empty id, so Ready() stays false.
    const QJsonValue session = Call("POST", QStringLiteral("/session"), &request);
    m_session = session[QStringLiteral("sessionId")].toString();
}

WebDriver::~WebDriver() {
    // A session is deleted only if one was opened; SessionPath({}) is "/session/ID".
    if (Ready())
        Call("DELETE", SessionPath({}), nullptr);
    if (m_driver.state() != QProcess::NotRunning) {
        m_driver.terminate();
        // A grace period of kDriverStopMs after terminate, then kill and one more bounded wait.
        if (!m_driver.waitForFinished(kDriverStopMs)) {
            m_driver.kill();
            m_driver.waitForFinished(kDriverStopMs);
        }
    }
}

QString WebDriver::SessionPath(const QString& tail) const {
    return QStringLiteral("/session/") + m_session + tail;
}

// A null body sends an empty body, as the GET and DELETE calls do.
QJsonValue WebDriver::Call(const QByteArray& method, const QString& path, const QJsonObject* body) {
    QNetworkRequest request(QUrl(m_base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Bounds each request even if the driver stops answering.
    request.setTransferTimeout(kRequestWaitMs);
    const QByteArray bytes =
        body != nullptr ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    QNetworkReply* reply = m_network.sendCustomRequest(request, method, bytes);
    QEventLoop loop;
    // Connecting before the isFinished check means a reply that is already done never leaves
    // exec() waiting for a signal that has passed.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray answer = reply->readAll();
    const bool failed = reply->error() != QNetworkReply::NoError;
    const QString failure = reply->errorString();
    // The data is copied out first; deleteLater frees the reply on a later event-loop pass.
    reply->deleteLater();
    // A body that is not a JSON object, or has no "value", gives Undefined.
    const QJsonValue value = QJsonDocument::fromJson(answer).object()[QStringLiteral("value")];
    // WebDriver errors come as {"value": {"error": ..., "message": ...}} with an error status.
    if (failed) {
        m_error = QString::fromUtf8(method) + QLatin1Char(' ') + path + QStringLiteral(": ") +
                  failure + QLatin1Char(' ') + value[QStringLiteral("message")].toString();
        // Undefined marks failure. A successful call whose value is JSON null, such as a
        // navigation, returns Null, which isUndefined() does not match.
        return QJsonValue(QJsonValue::Undefined);
    }
    return value;
}

bool WebDriver::Navigate(const QString& url) {
    const QJsonObject body{{QStringLiteral("url"), url}};
    return !Call("POST", SessionPath(QStringLiteral("/url")), &body).isUndefined();
}

QJsonValue WebDriver::Run(const QString& script, const QJsonArray& args) {
    const QJsonObject body{{QStringLiteral("script"), script}, {QStringLiteral("args"), args}};
    return Call("POST", SessionPath(QStringLiteral("/execute/sync")), &body);
}

// The script runs at least once, even with waitMs 0. A failing Run gives Undefined, and toBool()
// makes that false, so errors are retried until the deadline. The last run may start up to one
// sleep after waitMs.
bool WebDriver::WaitUntil(const QString& script, int waitMs, const QJsonArray& args) {
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (Run(script, args).toBool())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kPollIntervalMs);
    }
}

bool WebDriver::DevTools(const QString& command, const QJsonObject& params) {
    const QJsonObject body{{QStringLiteral("cmd"), command}, {QStringLiteral("params"), params}};
    // Chromedriver's goog/cdp/execute endpoint takes a DevTools command name and its parameters.
    return !Call("POST", SessionPath(QStringLiteral("/goog/cdp/execute")), &body).isUndefined();
}

bool WebDriver::SetViewport(int width, int height) {
    // With device scale 1 the screenshot's pixels equal CSS pixels, so SetViewport(390, 844) gives
    // a 390 x 844 PNG.
    return DevTools(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                    {{QStringLiteral("width"), width},
                     {QStringLiteral("height"), height},
                     {QStringLiteral("deviceScaleFactor"), 1},
                     {QStringLiteral("mobile"), false}});
}

bool WebDriver::EmulateMedia(const QString& feature, const QString& value) {
    const QJsonObject setting{{QStringLiteral("name"), feature}, {QStringLiteral("value"), value}};
    return DevTools(QStringLiteral("Emulation.setEmulatedMedia"),
                    {{QStringLiteral("features"), QJsonArray{setting}}});
}

bool WebDriver::SetTransparentBackground() {
    // All four channels are 0, including alpha, which makes the colour fully transparent.
    const QJsonObject clear{{QStringLiteral("r"), 0},
                            {QStringLiteral("g"), 0},
                            {QStringLiteral("b"), 0},
                            {QStringLiteral("a"), 0}};
    return DevTools(QStringLiteral("Emulation.setDefaultBackgroundColorOverride"),
                    {{QStringLiteral("color"), clear}});
}

QByteArray WebDriver::Screenshot() {
    const QJsonValue png = Call("GET", SessionPath(QStringLiteral("/screenshot")), nullptr);
    // The WebDriver screenshot value is base64 PNG. After a failure it is Undefined, toString()
    // gives "", and the bytes are empty.
    return QByteArray::fromBase64(png.toString().toLatin1());
}

}  // namespace tally::boardpage
