#include "core/vpn/diagnostics_service.h"

#include "local_service/local_service.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class DiagnosticsSpeed : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        qputenv("ZELMO_SPEED_TEST_URL", service.baseUrl().toString().toUtf8());
    }
    void TearDown() override {
        qunsetenv("ZELMO_TEST_CA_FILE");
        qunsetenv("ZELMO_SPEED_TEST_URL");
    }

    // A clock that reads `start` first and `start + elapsed` every time after.
    static DiagnosticsService::Clock fakeClock(std::chrono::microseconds elapsed) {
        auto reads = std::make_shared<int>(0);
        const Clock::time_point start = Clock::now();
        return [reads, start, elapsed] { return (*reads)++ == 0 ? start : start + elapsed; };
    }

    // The rate the service must report for `bytes` in `elapsed`, whole milliseconds only.
    static double rateOf(qint64 bytes, std::chrono::microseconds elapsed) {
        const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
        return double(bytes) * 8 / (double(milliseconds) / 1000) / 1e6;
    }

    LocalService service;
};

} // namespace

TEST(SpeedTestResultTest, RateIsBitsOverWholeMilliseconds) {
    EXPECT_EQ(SpeedTestResult::fromTransfer(5000000, 4000000us), (SpeedTestResult{10.0, 4000000us}));
    // 1.9995 ms count as 1 ms.
    EXPECT_EQ(SpeedTestResult::fromTransfer(1000, 1999us), (SpeedTestResult{8.0, 1999us}));
    EXPECT_EQ(SpeedTestResult::fromTransfer(0, 4000000us), std::nullopt);
    EXPECT_EQ(SpeedTestResult::fromTransfer(1000, 999us), std::nullopt);
}

TEST_F(DiagnosticsSpeed, FiveMillionBytesInFourSecondsAreTenMegabits) {
    service.speedTestDownload() = SpeedTestDownload::sized(5000000);

    const std::optional<SpeedTestResult> result =
        test::waitFor(DiagnosticsService::_measureDownload(fakeClock(4000ms)));

    ASSERT_TRUE(result.has_value());
    EXPECT_DOUBLE_EQ(result->mbps, 10.0);
    EXPECT_EQ(result->elapsed, 4000000us);
    const QList<LocalRequest> requests = service.requestsTo(QStringLiteral("/__down"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/__down?bytes=25000000");
}

TEST_F(DiagnosticsSpeed, CountsTheWholeRequestedDownloadOnTheRealClock) {
    QElapsedTimer wall;
    wall.start();
    const std::optional<SpeedTestResult> result = test::waitFor(DiagnosticsService::measureDownload());
    const qint64 wallMs = wall.elapsed();

    ASSERT_TRUE(result.has_value());
    EXPECT_GT(result->elapsed, 0us);
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(result->elapsed).count(), wallMs);
    EXPECT_DOUBLE_EQ(result->mbps, rateOf(25000000, result->elapsed));
}

TEST_F(DiagnosticsSpeed, SlowTrickleIsMeasuredToItsEnd) {
    // Ten pieces 100 ms apart: about a second, well inside the transfer limit.
    service.speedTestDownload() = SpeedTestDownload::trickle(100000, 10000, 100);
    const std::optional<SpeedTestResult> result = test::waitFor(DiagnosticsService::measureDownload());
    ASSERT_TRUE(result.has_value());
    EXPECT_GE(result->elapsed, 900ms);
    EXPECT_LT(result->elapsed, 5s);
    EXPECT_DOUBLE_EQ(result->mbps, rateOf(100000, result->elapsed));
}

TEST_F(DiagnosticsSpeed, StatusOtherThan200GivesNone) {
    for (const int status : {206, 204, 404, 503}) {
        SCOPED_TRACE(status);
        service.speedTestDownload() = SpeedTestDownload::withStatus(status);
        EXPECT_EQ(test::waitFor(DiagnosticsService::_measureDownload(fakeClock(1000ms))), std::nullopt);
    }
}

TEST_F(DiagnosticsSpeed, DroppedTransferCountsWhatArrived) {
    service.speedTestDownload() = SpeedTestDownload::dropped(5000000, 1000000);
    const std::optional<SpeedTestResult> result =
        test::waitFor(DiagnosticsService::_measureDownload(fakeClock(1000ms)));
    ASSERT_TRUE(result.has_value());
    EXPECT_DOUBLE_EQ(result->mbps, 8.0);

    // Dropped before the first byte: nothing to measure.
    service.speedTestDownload() = SpeedTestDownload::dropped(5000000, 0);
    EXPECT_EQ(test::waitFor(DiagnosticsService::_measureDownload(fakeClock(1000ms))), std::nullopt);
}

TEST_F(DiagnosticsSpeed, FailuresBeforeTheAnswerGiveNone) {
    // The connection closed without an answer (every attempt of the transport).
    service.injectFault(QStringLiteral("/__down"), Fault::drop(), 0);
    EXPECT_EQ(test::waitFor(DiagnosticsService::_measureDownload(fakeClock(1000ms))), std::nullopt);
    service.clearFaults();

    // A certificate the client does not trust.
    service.setCertificateMode(LocalService::CertificateMode::untrusted);
    EXPECT_EQ(test::waitFor(DiagnosticsService::_measureDownload(fakeClock(1000ms))), std::nullopt);
    service.setCertificateMode(LocalService::CertificateMode::trusted);

    // Nothing listening.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = probe.serverPort();
    probe.close();
    qputenv("ZELMO_SPEED_TEST_URL", QByteArray("https://127.0.0.1:") + QByteArray::number(closed));
    EXPECT_EQ(test::waitFor(DiagnosticsService::_measureDownload(fakeClock(1000ms))), std::nullopt);
}

TEST_F(DiagnosticsSpeed, EndlessAnswerIsCutEightSecondsAfterItsHead) {
    // One piece every five seconds and no end: a stop that waited for the next piece would come
    // at ten seconds, one that waited for the end never.
    service.speedTestDownload() = SpeedTestDownload::endlessBody(16 * 1024, 5000);

    // Timed from the request's arrival, so that a slow connection set-up on a busy machine does
    // not count; the head follows at once.
    QElapsedTimer sinceRequest;
    QObject::connect(&service, &LocalService::requestReceived, &service, [&] { sinceRequest.start(); });
    const std::optional<SpeedTestResult> result = test::waitFor(DiagnosticsService::measureDownload());
    ASSERT_TRUE(sinceRequest.isValid());
    const qint64 transferMs = sinceRequest.elapsed();

    ASSERT_TRUE(result.has_value());
    EXPECT_GE(result->elapsed, DiagnosticsService::speedTestTransferLimit);
    EXPECT_GE(transferMs, 7900);
    EXPECT_LT(transferMs, 9000);
    // The two pieces sent by then (at 0 and 5 s) were counted.
    EXPECT_DOUBLE_EQ(result->mbps, rateOf(2 * 16 * 1024, result->elapsed));
    // The client let go of the connection; the service stops writing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.activeStreamCount() == 0; }, 3000));
}
