// The HTTP download layer against a loopback server: the order and number of its events for
// good answers, error statuses, broken connections, silence and oversized bodies.

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTest>
#include <memory>
#include <vector>

#include "startup/http_download.h"
#include "tests/case_name.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/qt_gtest_print.h"

namespace tally {
namespace {

using namespace std::chrono_literals;

// A generous upper bound for slow machines; tests that expect a time-out lower it to kShortTimeout
// and so end well within this wait.
constexpr int kWaitMs = 10000;  // upper bound for anything to happen on loopback
constexpr auto kShortTimeout = 300ms;
// SetUp makes this the default time-out, equal to kWaitMs, so the download's own timer cannot cut
// off a fetch that is meant to succeed.
constexpr auto kLongTimeout = 10000ms;

// Records the events of one fetch in their order.
struct FetchLog {
    enum class Kind { Data, Completed, Failed };
    struct Event {
        Kind kind;
        QByteArray data;
        QString description;
    };

    // Every handler uses context as its receiver, so the connections are cut when the log is
    // destroyed. The Failed handler drops its two int arguments and keeps only the description.
    explicit FetchLog(HttpDownload& download) {
        QObject::connect(&download, &HttpDownload::HttpDataArrived, &context,
                         [this](const QByteArray& data) {
                             events.push_back({Kind::Data, data, {}});
                         });
        QObject::connect(&download, &HttpDownload::HttpCompleted, &context, [this] {
            events.push_back({Kind::Completed, {}, {}});
        });
        QObject::connect(&download, &HttpDownload::HttpFailed, &context,
                         [this](int, int, const QString& description) {
                             events.push_back({Kind::Failed, {}, description});
                         });
    }

    int Count(Kind kind) const {
        int count = 0;
        for (const Event& event : events)
            count += event.kind == kind ? 1 : 0;
        return count;
    }
    // True once any final event has been recorded, whether completed or failed.
    bool Ended() const { return Count(Kind::Completed) + Count(Kind::Failed) > 0; }
    bool WaitForEnd() {
        // qWaitFor keeps the event loop running and returns false when no final event arrives
        // within kWaitMs.
        return QTest::qWaitFor([this] { return Ended(); }, kWaitMs);
    }
    // Chunks are joined in arrival order, so a body delivered over several signals compares equal
    // to the whole body.
    QByteArray AllData() const {
        QByteArray all;
        for (const Event& event : events)
            if (event.kind == Kind::Data)
                all += event.data;
        return all;
    }
    // Exactly one final event, and it is the last one.
    void ExpectOneFinalEventLast() const {
        // An assertion rather than an expectation, so events.back() is never reached on an empty
        // log.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(Count(Kind::Completed) + Count(Kind::Failed), 1);
        // The last event must not be data: nothing may arrive after the final event.
        EXPECT_NE(events.back().kind, Kind::Data);
    }

    QObject context;
    std::vector<Event> events;
};

// Bytes cycle through 'a' to 'z' by position, e.g. Pattern(28) ends in "zab", so a dropped or
// reordered chunk changes the comparison.
QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

class HttpDownloadTest : public ::testing::Test {
  protected:
    // An assertion here stops the test before any fetch is made against a server that is not
    // listening.
    void SetUp() override {
        ASSERT_TRUE(m_server.isListening());
        HttpDownload::SetDefaultTimeout(kLongTimeout);
    }
    // The default time-out is a setting shared by every HttpDownload, so it is put back for the
    // tests that follow.
    void TearDown() override { HttpDownload::SetDefaultTimeout(kDefaultFetchTimeout); }

    QString Address(const char* path) const { return m_server.baseUrl() + QLatin1String(path); }

    LoopbackHttpServer m_server;
};

struct AnswerCase : NamedCase {
    HttpRoute route;
    bool shortTimeout;
    bool completes;
    QByteArray data;      // all data delivered, in order
    // An empty description accepts any non-empty text except the time-out message, as for a
    // dropped connection.
    QString description;  // for failures; empty: any plain description but "Connection timeout"
};

class HttpAnswerTest : public HttpDownloadTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(HttpAnswerTest, DeliversDataThenOneFinalEvent) {
    const AnswerCase& row = GetParam();
    // Only rows where the server never finishes use the short time-out, so they end after about
    // 300 ms rather than 10 s.
    if (row.shortTimeout)
        HttpDownload::SetDefaultTimeout(kShortTimeout);
    m_server.setRoute("/current.txt", row.route);

    HttpDownload download;
    FetchLog log(download);
    ASSERT_TRUE(download.HttpFetch(Address("/current.txt")));
    // Events must be queued for the event loop, never emitted from inside HttpFetch itself.
    EXPECT_TRUE(log.events.empty()) << "events must come after HttpFetch returns";
    ASSERT_TRUE(log.WaitForEnd());
    // Waits a little after the final event so that any stray late event is caught by the checks
    // below.
    QTest::qWait(20);  // anything late would land now

    log.ExpectOneFinalEventLast();
    EXPECT_EQ(log.Count(FetchLog::Kind::Completed), row.completes ? 1 : 0);
    EXPECT_EQ(log.AllData(), row.data);
    if (!row.completes) {
        const QString description = log.events.back().description;
        if (row.description.isEmpty()) {
            EXPECT_FALSE(description.isEmpty());
            EXPECT_NE(description, QLatin1String(kDescConnectionTimeout));
        } else {
            EXPECT_EQ(description, row.description);
        }
    }
}

const QByteArray kDescriptor = "[Tallyhand]\r\nupgrade=2\r\nversion=3\r\nfiles2=a b\r\n";
const QByteArray kLarge = Pattern(200 * 1024);
// kAtCap must complete and kOverCap must fail; kTooLarge must match the text the download gives
// for this cap.
const QByteArray kAtCap = Pattern(kMaxBodyBytes);
const QByteArray kOverCap = Pattern(kMaxBodyBytes + 1);
const QString kTooLarge = QStringLiteral("The answer is larger than 262144 bytes");

// AnnouncedBodyOverCap expects no data at all, so an announced length over the cap is refused
// before any byte is handed on. StallAfterPartOfBody keeps the half that arrived before the
// silence.
INSTANTIATE_TEST_SUITE_P(
    Answers, HttpAnswerTest,
    ::testing::ValuesIn(std::vector<AnswerCase>{
        {"PlainBody", {200, kDescriptor, HttpRoute::Mode::Serve}, false, true, kDescriptor, {}},
        {"EmptyBody", {200, "", HttpRoute::Mode::Serve}, false, true, "", {}},
        {"LargeBodyInOrder", {200, kLarge, HttpRoute::Mode::Serve}, false, true, kLarge, {}},
        {"BodyEndedByClose",
         {200, kDescriptor, HttpRoute::Mode::NoLength},
         false,
         true,
         kDescriptor,
         {}},
        {"BodyAtCap", {200, kAtCap, HttpRoute::Mode::Serve}, false, true, kAtCap, {}},
        {"AnnouncedBodyOverCap",
         {200, kOverCap, HttpRoute::Mode::Serve},
         false,
         false,
         "",
         kTooLarge},
        {"NotFound",
         {404, "missing", HttpRoute::Mode::Serve},
         false,
         false,
         "",
         QStringLiteral("The server answered 404 Not Found")},
        {"ServerError",
         {500, "oops", HttpRoute::Mode::Serve},
         false,
         false,
         "",
         QStringLiteral("The server answered 500 Internal Server Error")},
        {"DroppedConnection", {200, kDescriptor, HttpRoute::Mode::Drop}, false, false, "", {}},
        {"NoAnswer",
         {200, kDescriptor, HttpRoute::Mode::NoAnswer},
         true,
         false,
         "",
         QString::fromLatin1(kDescConnectionTimeout)},
        {"StallAfterPartOfBody",
         {200, kDescriptor, HttpRoute::Mode::StallAfterPart},
         true,
         false,
         kDescriptor.left(kDescriptor.size() / 2),
         QString::fromLatin1(kDescConnectionTimeout)},
    }),
    CaseName());

// A site that keeps sending a byte now and then is never silent, but the fetch still ends at
// its time-out, with what had come by then.
TEST_F(HttpDownloadTest, ADripFedBodyEndsAtTheTimeOut) {
    // The body is twice as long as the number of drip intervals in kWaitMs, so the server is still
    // sending when the short time-out ends the fetch.
    HttpDownload::SetDefaultTimeout(kShortTimeout);
    const QByteArray body = Pattern(kWaitMs / kDripIntervalMs * 2);  // longer than any wait here
    m_server.setRoute("/current.txt", {200, body, HttpRoute::Mode::Drip});
    HttpDownload download;
    FetchLog log(download);
    ASSERT_TRUE(download.HttpFetch(Address("/current.txt")));
    ASSERT_TRUE(log.WaitForEnd()) << "still fetching";
    log.ExpectOneFinalEventLast();
    EXPECT_EQ(log.events.back().description, QLatin1String(kDescConnectionTimeout));
    EXPECT_FALSE(log.AllData().isEmpty()) << "data kept coming";
    // What arrived must be a prefix of the body: nothing reordered and nothing added.
    EXPECT_TRUE(body.startsWith(log.AllData()));
}

// A body whose length is not announced is cut off at the cap: it fails, and no more than the
// cap was ever handed on.
TEST_F(HttpDownloadTest, UnannouncedBodyOverCapFails) {
    // Twice the cap with no announced length, so only counting bytes as they come can stop it.
    m_server.setRoute("/big", {200, Pattern(kMaxBodyBytes * 2), HttpRoute::Mode::NoLength});
    HttpDownload download;
    FetchLog log(download);
    ASSERT_TRUE(download.HttpFetch(Address("/big")));
    ASSERT_TRUE(log.WaitForEnd());
    log.ExpectOneFinalEventLast();
    ASSERT_EQ(log.Count(FetchLog::Kind::Failed), 1);
    EXPECT_EQ(log.events.back().description, kTooLarge);
    // However the cut falls, no more than the cap was passed on through data events.
    EXPECT_LE(log.AllData().size(), kMaxBodyBytes);
}

struct AddressCase : NamedCase {
    QString address;  // "{closed}" stands for a loopback port nobody listens on
};

class HttpBadAddressTest : public HttpDownloadTest,
                           public ::testing::WithParamInterface<AddressCase> {};

TEST_P(HttpBadAddressTest, FailsAfterReturningWithoutData) {
    QString address = GetParam().address;
    // Listening on port 0 gives a free loopback port, and the address is built on it.
    if (address == QLatin1String("{closed}")) {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        address = QStringLiteral("http://127.0.0.1:%1/current.txt").arg(closed.serverPort());
    }
    HttpDownload download;
    FetchLog log(download);
    // HttpFetch accepts even these addresses; the failure comes later as the single event checked
    // below.
    ASSERT_TRUE(download.HttpFetch(address));
    EXPECT_TRUE(log.events.empty());
    ASSERT_TRUE(log.WaitForEnd());
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events.front().kind, FetchLog::Kind::Failed);
    EXPECT_FALSE(log.events.front().description.isEmpty());
    // Each bad address must fail for its own reason, not by waiting out the time-out.
    EXPECT_NE(log.events.front().description, QLatin1String(kDescConnectionTimeout));
}

INSTANTIATE_TEST_SUITE_P(Addresses, HttpBadAddressTest,
                         ::testing::ValuesIn(std::vector<AddressCase>{
                             {"RefusedPort", QStringLiteral("{closed}")},
                             {"FtpScheme", QStringLiteral("ftp://127.0.0.1/current.txt")},
                             {"FileScheme", QStringLiteral("file:///etc/hostname")},
                             {"NoHost", QStringLiteral("http:///current.txt")},
                             {"Empty", QString()},
                         }),
                         CaseName());

struct UrlCase : NamedCase {
    QString address;
    QString url;  // empty: not fetchable
};

class AddressToUrlTest : public ::testing::TestWithParam<UrlCase> {};

// Blanks around the address are trimmed and https is added when no scheme is given; other schemes
// and a bare path give an invalid URL.
TEST_P(AddressToUrlTest, AddsHttpsOnlyWhenNoSchemeIsGiven) {
    const QUrl url = HttpDownload::AddressToUrl(GetParam().address);
    // An invalid URL is compared as an empty string, matching the empty url field of the rows that
    // cannot be fetched.
    EXPECT_EQ(url.isValid() ? url.toString() : QString(), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressToUrlTest,
    ::testing::ValuesIn(std::vector<UrlCase>{
        {"HostAndPath", QStringLiteral("updates.quillmere.example/current.txt"),
         QStringLiteral("https://updates.quillmere.example/current.txt")},
        {"HttpAsGiven", QStringLiteral("http://127.0.0.1:8080/current.txt"),
         QStringLiteral("http://127.0.0.1:8080/current.txt")},
        {"HttpsAsGiven", QStringLiteral("https://mirror.example.net/current.txt"),
         QStringLiteral("https://mirror.example.net/current.txt")},
        {"BlanksAround", QStringLiteral("  mirror.example.net/x.txt \t"),
         QStringLiteral("https://mirror.example.net/x.txt")},
        {"OtherScheme", QStringLiteral("ftp://mirror.example.net/current.txt"), QString()},
        {"JustASlash", QStringLiteral("/current.txt"), QString()},
    }),
    CaseName());

TEST_F(HttpDownloadTest, ServesOneFetchPerInstance) {
    m_server.serve("/current.txt", kDescriptor);
    HttpDownload download;
    FetchLog log(download);
    ASSERT_TRUE(download.HttpFetch(Address("/current.txt")));
    // A second fetch while the first is under way is refused and sends no request.
    EXPECT_FALSE(download.HttpFetch(Address("/current.txt")));
    ASSERT_TRUE(log.WaitForEnd());
    QTest::qWait(20);
    EXPECT_EQ(log.Count(FetchLog::Kind::Completed), 1);
    EXPECT_EQ(log.AllData(), kDescriptor);
    // The server saw exactly one request, so the refused call never reached it.
    EXPECT_EQ(m_server.requests(), QList<QByteArray>{"/current.txt"});
    // Even after the fetch has ended, the same instance refuses another one.
    EXPECT_FALSE(download.HttpFetch(Address("/current.txt")));
}

TEST_F(HttpDownloadTest, DestroyingAFetchUnderWayReportsNothing) {
    m_server.setRoute("/current.txt", {200, kDescriptor, HttpRoute::Mode::NoAnswer});
    HttpDownload::SetDefaultTimeout(kShortTimeout);
    auto download = std::make_unique<HttpDownload>();
    FetchLog log(*download);
    ASSERT_TRUE(download->HttpFetch(Address("/current.txt")));
    // Waits until the request has reached the server, so the fetch is truly under way when the
    // download is destroyed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_server.requests().isEmpty(); }, kWaitMs));
    download.reset();
    // Longer than the time-out the fetch would have had.
    QTest::qWait(static_cast<int>(kShortTimeout.count()) * 2);
    // Neither data nor a time-out failure may arrive from a download that has been destroyed.
    EXPECT_TRUE(log.events.empty());
}

}  // namespace
}  // namespace tally
