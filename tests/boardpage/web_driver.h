#pragma once
// A headless chromium for tests, driven through chromedriver's WebDriver protocol (JSON over
// loopback HTTP). Each object starts its own chromedriver on a free port, one browser session
// with a fresh profile, and ends both when it goes. Every request and every wait is bounded.
// The browser runs with TZ=UTC so that the times a page shows do not depend on the machine.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <string>

namespace tally::boardpage {

inline constexpr int kRequestWaitMs = 30000;
inline constexpr int kPollIntervalMs = 100;

class WebDriver {
  public:
    // profileDir: an empty folder the browser may keep its profile in.
    WebDriver(const QString& driverProgram, const QString& browserProgram,
              const QString& profileDir);
    ~WebDriver();
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    // True once the browser session runs; otherwise Error() says what went wrong.
    bool Ready() const { return !m_session.isEmpty(); }
    // The last failure: a request that failed, or a script that threw.
    std::string Error() const { return m_error.toStdString(); }

    bool Navigate(const QString& url);
    // Runs script as the body of a function (arguments[0], ...) in the page: what it returns.
    // A script that throws gives an undefined value and sets Error().
    QJsonValue Run(const QString& script, const QJsonArray& args = {});
    // Runs script until it returns true; false when it has not after waitMs.
    bool WaitUntil(const QString& script, int waitMs, const QJsonArray& args = {});
    // A Chrome DevTools command through chromedriver: false if it failed.
    bool DevTools(const QString& command, const QJsonObject& params);
    // The page's viewport in CSS pixels (device scale 1), as a screen of that size shows it.
    bool SetViewport(int width, int height);
    // A media feature as the page's CSS and matchMedia see it, e.g. ("prefers-reduced-motion",
    // "reduce"); an empty value: the browser's own again. Replaces the feature set before.
    bool EmulateMedia(const QString& feature, const QString& value);
    // Screenshots keep what is transparent in the page transparent (for overlays).
    bool SetTransparentBackground();
    // The viewport as PNG bytes; empty on failure.
    QByteArray Screenshot();

  private:
    QJsonValue Call(const QByteArray& method, const QString& path, const QJsonObject* body);
    QString SessionPath(const QString& tail) const;

    QProcess m_driver;
    QNetworkAccessManager m_network;
    QString m_base;
    QString m_session;
    QString m_error;
};

}  // namespace tally::boardpage
