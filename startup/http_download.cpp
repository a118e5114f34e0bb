#include "startup/http_download.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace tally {
namespace {

std::chrono::milliseconds g_defaultTimeout = kDefaultFetchTimeout;

constexpr int kMaxRedirects = 5;

bool IsSuccess(int status) {
    return status >= 200 && status <= 299;
}

QString StatusDescription(int status, const QString& reason) {
    QString text = QStringLiteral("The server answered %1").arg(status);
    if (!reason.isEmpty())
        text += QLatin1Char(' ') + reason;
    return text;
}

QString TooLargeDescription() {
    return QStringLiteral("The answer is larger than %1 bytes").arg(kMaxBodyBytes);
}

}  // namespace

HttpDownload::HttpDownload(QObject* parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)) {
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(g_defaultTimeout);
    connect(&m_deadline, &QTimer::timeout, this, &HttpDownload::onTimeout);
}

HttpDownload::~HttpDownload() {
    // Cancelling in the destructor must not report anything to a receiver that may be going
    // away with us.
    m_done = true;
    releaseReply();
}

void HttpDownload::SetDefaultTimeout(std::chrono::milliseconds timeout) {
    g_defaultTimeout = timeout;
}

std::chrono::milliseconds HttpDownload::DefaultTimeout() {
    return g_defaultTimeout;
}

QUrl HttpDownload::AddressToUrl(const QString& address) {
    const QString text = address.trimmed();
    QUrl url = text.contains(QLatin1String("://"))
                   ? QUrl(text, QUrl::StrictMode)
                   : QUrl(QStringLiteral("https://") + text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

bool HttpDownload::HttpFetch(const QString& address) {
    if (m_started)
        return false;
    m_started = true;

    const QUrl url = AddressToUrl(address);
    if (!url.isValid()) {
        // Events always come after HttpFetch has returned, also for an address that cannot be
        // used at all.
        const QString description =
            QStringLiteral("The address cannot be fetched: %1").arg(address);
        QTimer::singleShot(0, this, [this, description] {
            fail(QNetworkReply::ProtocolUnknownError, 0, description);
        });
        return true;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tallyhand"));

    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownload::onFinished);
    // One deadline for the whole fetch: arriving data does not put it off.
    m_deadline.start();
    return true;
}

void HttpDownload::onReadyRead() {
    if (m_done || !m_reply)
        return;
    const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return;  // headers not read yet
    const int status = statusValue.toInt();
    const QByteArray data = m_reply->readAll();
    if (!IsSuccess(status)) {
        // The body of an error or a redirect is nobody's data; the status is judged when the
        // answer ends. It still may not grow without bound.
        m_discarded += data.size();
        if (m_discarded > kMaxBodyBytes)
            fail(QNetworkReply::UnknownContentError, status, TooLargeDescription());
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_received += data.size();
    if ((length.isValid() && length.toLongLong() > kMaxBodyBytes) || m_received > kMaxBodyBytes) {
        fail(QNetworkReply::UnknownContentError, status, TooLargeDescription());
        return;
    }
    if (!data.isEmpty())
        emit HttpDataArrived(data);
}

void HttpDownload::onFinished() {
    if (m_done || !m_reply)
        return;
    m_deadline.stop();
    const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statusValue.isValid() && !IsSuccess(statusValue.toInt())) {
        const int status = statusValue.toInt();
        const QString reason =
            m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail(m_reply->error(), status, StatusDescription(status, reason));
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(m_reply->error(), statusValue.toInt(), m_reply->errorString());
        return;
    }
    if (!statusValue.isValid()) {
        fail(QNetworkReply::ProtocolFailure, 0, QStringLiteral("The server sent no HTTP answer"));
        return;
    }
    // Bytes that arrived together with the end.
    QPointer<HttpDownload> self(this);
    if (m_reply->bytesAvailable() > 0)
        onReadyRead();
    if (!self || m_done)
        return;
    m_done = true;
    releaseReply();
    emit HttpCompleted();
}

void HttpDownload::onTimeout() {
    if (m_done)
        return;
    fail(QNetworkReply::TimeoutError, 0, QString::fromLatin1(kDescConnectionTimeout));
}

void HttpDownload::fail(int networkError, int httpStatus, const QString& description) {
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    releaseReply();
    emit HttpFailed(networkError, httpStatus, description);
}

void HttpDownload::releaseReply() {
    if (!m_reply)
        return;
    m_reply->disconnect(this);
    // A reply that has already failed or ended is only thrown away; aborting it again would
    // report a second error inside Qt.
    if (!m_reply->isFinished() && m_reply->error() == QNetworkReply::NoError)
        m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

}  // namespace tally
