/*
 * Drives downloads of the in-process LocalService's `/__down` address and checks the length,
 * status, pace and ending the client sees. The `download()` helper streams an answer through
 * HttpClient and returns its tally, so a test sets `service.speedTestDownload()` first, downloads,
 * then judges the numbers. Service and client share one thread, so waiting has to keep the event
 * loop turning. The last test swaps HttpClient for a bare TLS socket, because it needs a client
 * that stops reading.
 */
#include "core/common/http_client.h"
#include "local_service/body_stream_writer.h"
#include "local_service/local_service.h"

#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// What a streaming client saw of one download.
struct Download {
    HttpHead head;
    qint64 bytes = 0;
    int chunks = 0;
    // Compares with the character '0', not a zero byte; an empty body leaves it true.
    bool allZeroDigits = true;
    // Stays empty when the stream ended without an HttpError, whatever the HTTP status was.
    std::optional<HttpError::Kind> failure;
};

class LocalServiceSpeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The service starts first, then its authority file is put in the environment. The
        // variable belongs to the whole process, so TearDown removes it before another test runs.
        service.start();
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
    }
    void TearDown() override { qunsetenv("ZELMO_TEST_CA_FILE"); }

    // Streams the answer; stops on its own once `stopAfter` bytes have arrived.
    Download download(const QString &pathAndQuery, qint64 stopAfter = -1) {
        Download result;
        HttpRequest request;
        request.url = service.url(pathAndQuery);
        request.headTimeout = 5000ms;
        request.idleTimeout = 5000ms;
        const auto onChunk = [&](const QByteArray &chunk) {
            result.bytes += chunk.size();
            ++result.chunks;
            if (chunk.count('0') != chunk.size())
                result.allZeroDigits = false;
            // The chunk that crosses the limit is still counted whole, so `bytes` can end above
            // `stopAfter`. With the default of -1 the first half is true and nothing is cut short.
            return stopAfter < 0 || result.bytes < stopAfter;
        };
        const auto onHead = [&](const HttpHead &head) {
            result.head = head;
            return true;
        };
        try {
            test::waitFor(HttpClient::stream(request, onChunk, onHead));
        } catch (const HttpError &error) {
            // An HttpError becomes part of the result, so a test can look at the head and bytes
            // that came before it; other exceptions pass through to the test.
            result.failure = error.kind();
        }
        return result;
    }

    LocalService service;
};

} // namespace

TEST_F(LocalServiceSpeedTest, SendsTheRequestedNumberOfBytesWithTheirLength) {
    const Download got = download(QStringLiteral("/__down?bytes=3000000"));
    EXPECT_EQ(got.failure, std::nullopt);
    EXPECT_EQ(got.head.status, 200);
    EXPECT_EQ(got.head.header("content-length"), "3000000");
    EXPECT_EQ(got.head.header("content-type"), "application/octet-stream");
    EXPECT_EQ(got.bytes, 3000000);
    EXPECT_TRUE(got.allZeroDigits);

    const Download none = download(QStringLiteral("/__down?bytes=0"));
    EXPECT_EQ(none.failure, std::nullopt);
    EXPECT_EQ(none.head.status, 200);
    EXPECT_EQ(none.bytes, 0);
}

TEST_F(LocalServiceSpeedTest, RefusesAMissingOrMalformedCount) {
    // In order: no query, an empty value, letters, a negative number, and a different parameter
    // name.
    for (const char *query : {"", "?bytes=", "?bytes=abc", "?bytes=-5", "?size=10"}) {
        SCOPED_TRACE(query);
        const Download got = download(QStringLiteral("/__down") + QString::fromLatin1(query));
        EXPECT_EQ(got.head.status, 400);
    }
}

TEST_F(LocalServiceSpeedTest, ServesTheConfiguredLengthAndStatus) {
    // A configured download overrides the count in the query: 25000000 are asked for, 1234 arrive.
    // Each assignment replaces the one before.
    service.speedTestDownload() = SpeedTestDownload::sized(1234);
    EXPECT_EQ(download(QStringLiteral("/__down?bytes=25000000")).bytes, 1234);

    service.speedTestDownload() = SpeedTestDownload::withStatus(206);
    const Download partial = download(QStringLiteral("/__down?bytes=1000"));
    EXPECT_EQ(partial.head.status, 206);
    // The range names its last byte inclusively, so 1000 bytes run from 0 to 999.
    EXPECT_EQ(partial.head.header("content-range"), "bytes 0-999/1000");
    EXPECT_EQ(partial.bytes, 1000);
}

TEST_F(LocalServiceSpeedTest, TricklesPiecesApart) {
    service.speedTestDownload() = SpeedTestDownload::trickle(30, 10, 200);
    QElapsedTimer clock;
    clock.start();
    const Download got = download(QStringLiteral("/__down?bytes=25000000"));
    // Thirty bytes in pieces of 10 make three pieces with two pauses of 200 ms, about 400 ms; the
    // bound leaves 20 ms for timers that fire early.
    EXPECT_GE(clock.elapsed(), 380);
    EXPECT_EQ(got.failure, std::nullopt);
    EXPECT_EQ(got.head.header("content-length"), "30");
    EXPECT_EQ(got.bytes, 30);
    EXPECT_GE(got.chunks, 2); // a busy client may read two pieces at once
}

TEST_F(LocalServiceSpeedTest, DroppedTransferEndsShortOfItsLength) {
    // Announces 1000000 bytes and closes after 400000; the bytes delivered before the cut must
    // still reach the client.
    service.speedTestDownload() = SpeedTestDownload::dropped(1000000, 400000);
    const Download got = download(QStringLiteral("/__down?bytes=25000000"));
    EXPECT_EQ(got.head.header("content-length"), "1000000");
    EXPECT_EQ(got.failure, HttpError::Kind::remoteClosed);
    EXPECT_EQ(got.bytes, 400000);
}

TEST_F(LocalServiceSpeedTest, EndlessBodyRunsUntilTheClientLetsGo) {
    service.speedTestDownload() = SpeedTestDownload::endlessBody(64 * 1024, 0);
    const Download got = download(QStringLiteral("/__down?bytes=1000"), 20000000);
    // The client ends this one: its chunk callback returns false at 20000000 bytes, which is
    // reported as aborted. With no length announced, there is no other end to reach.
    EXPECT_EQ(got.failure, HttpError::Kind::aborted);
    EXPECT_FALSE(got.head.hasHeader("content-length"));
    EXPECT_GE(got.bytes, 20000000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.activeStreamCount() == 0; }, 3000));
}

TEST_F(LocalServiceSpeedTest, ClientThatStopsReadingHoldsTheWriterBack) {
    service.speedTestDownload() = SpeedTestDownload::endlessBody(64 * 1024, 0);
    QSslSocket client;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates({service.caCertificate()});
    client.setSslConfiguration(config);
    // Unlimited by default, the socket would go on taking in data as the event loop runs, and the
    // writer would meet no resistance. With 64 KiB and nobody reading, the pressure travels back
    // to the service.
    client.setReadBufferSize(64 * 1024);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.port(), QStringLiteral("127.0.0.1"));
    // The service shares this thread: wait on the event loop, not by blocking.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.isEncrypted(); }, 5000));
    client.write("GET /__down?bytes=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.activeStreamCount() == 1; }, 3000));

    // Well past what unbounded writing would put out in that time.
    QTest::qWait(1500);
    // Finds the writer as a QObject descendant of the service; the size is asserted before index 0
    // is used.
    const QList<BodyStreamWriter *> writers = service.findChildren<BodyStreamWriter *>();
    ASSERT_EQ(writers.size(), 1);
    // The limit equals 512 pieces of 64 KiB, which leaves room for what the buffers between both
    // ends take in.
    EXPECT_LT(writers[0]->bytesWritten(), 32 * 1024 * 1024);
    EXPECT_EQ(service.activeStreamCount(), 1);

    // The writer is stalled at this point, so its stream has to end through the lost connection
    // rather than through a further write.
    client.abort();
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.activeStreamCount() == 0; }, 3000));
}
