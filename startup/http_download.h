#pragma once
// The HTTP download component: one fetch per instance. HttpFetch returns at once; the answer
// then arrives on the thread that owns the instance (the user-interface thread) as zero or more
// HttpDataArrived pieces, in order, followed by exactly one of HttpCompleted or HttpFailed.
//
// Only http and https addresses are fetched; an address without a scheme is fetched over https.
// A fetch fails when:
// - it has not ended within the time-out, counted from HttpFetch however much or little keeps
//   arriving (description "Connection timeout"): a site that sends a byte now and then cannot
//   hold the fetch open,
// - the server answers with a status other than 2xx,
// - the body grows beyond kMaxBodyBytes (the descriptor and the notes are a few KB),
// - the connection breaks, the host is unknown, the address cannot be used, and so on.
// Data pieces are delivered only for a 2xx answer. Destroying the instance cancels its fetch
// without any further event.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace tally {

inline constexpr const char* kDescConnectionTimeout = "Connection timeout";
inline constexpr qint64 kMaxBodyBytes = 256 * 1024;
inline constexpr std::chrono::milliseconds kDefaultFetchTimeout{30000};

class HttpDownload : public QObject {
    Q_OBJECT
  public:
    explicit HttpDownload(QObject* parent = nullptr);
    ~HttpDownload() override;

    // Starts the one fetch of this instance and returns. False (and no event ever) when this
    // instance has already been used.
    bool HttpFetch(const QString& address);

    // The time-out of new instances, the longest a fetch may take in all; tests shorten it.
    static void SetDefaultTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds DefaultTimeout();

    // The address fetched for a text such as "host/path" (https added) or "http://host:port/p".
    // Invalid when it is not an http or https address.
    static QUrl AddressToUrl(const QString& address);

  signals:
    void HttpDataArrived(const QByteArray& data);
    void HttpCompleted();
    // description: plain text, exactly "Connection timeout" when the fetch did not end in time.
    void HttpFailed(int networkError, int httpStatus, const QString& description);

  private:
    void onReadyRead();
    void onFinished();
    void onTimeout();
    // Stops the transfer and reports the failure; nothing is emitted afterwards.
    void fail(int networkError, int httpStatus, const QString& description);
    void releaseReply();

    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    QTimer m_deadline;       // single shot from HttpFetch; never restarted
    qint64 m_received = 0;   // body bytes handed on
    qint64 m_discarded = 0;  // body bytes of a non-success answer
    bool m_started = false;
    bool m_done = false;
};

}  // namespace tally
