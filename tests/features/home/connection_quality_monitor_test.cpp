/*
 * Checks how ping, jitter, loss and the history curve are derived from probe results, and what
 * starting, ticking, stopping and disposing do to them. The figure tests feed samples straight
 * into a monitor, with no network. The fixture tests run a local service, publish its address and
 * CA file through environment variables, and inject a fault ahead of a probe: a delay gives a hit
 * of at least that length, a dropped connection a miss.
 */
#include "features/home/connection_quality_monitor.h"

#include "local_service/local_service.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>
#include <vector>

namespace {

using Samples = std::vector<std::optional<int>>;

// Ping is the latest hit, jitter the mean absolute difference between successive hits with misses
// skipped, and loss the share of misses. For 40, miss, 60 that gives 60, |60 - 40| = 20 and 100 /
// 3.
struct FigureCase {
    Samples samples;
    std::optional<int> ping;
    std::optional<int> jitter;
    std::optional<double> loss;
    // One point for each sample: a miss is drawn at the highest hit (40, miss, 60 gives 40, 60,
    // 60), or at 1 when there is no hit at all.
    QList<double> history;
};

// The monitor's probe reaches the local service's HTTP-204 endpoint; the ticks are driven by the
// test in place of the 3 s timer.
class QualityMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        qputenv("ZELMO_HTTP_204_URL", service.baseUrl().toString().toUtf8());
    }
    // The environment belongs to the whole process, so the variables must not outlive the service
    // they point to.
    void TearDown() override {
        qunsetenv("ZELMO_TEST_CA_FILE");
        qunsetenv("ZELMO_HTTP_204_URL");
    }

    // Requests that end in an injected drop count too.
    int probes() const { return service.requestCount(QStringLiteral("/generate_204")); }
    // Returns once the tick has finished, so its sample can be read right after.
    void tick(ConnectionQualityMonitor &monitor) { test::waitFor(monitor._tick()); }

    LocalService service;
};

} // namespace

TEST(QualityFigures, FromHitsAndMisses) {
    const std::vector<FigureCase> cases = {
        {{40, std::nullopt, 60}, 60, 20, 100.0 / 3, {40, 60, 60}},
        {{}, std::nullopt, std::nullopt, std::nullopt, {}},
        {{std::nullopt, std::nullopt}, std::nullopt, std::nullopt, 100.0, {1, 1}},
        {{25}, 25, std::nullopt, 0.0, {25}},
        // (5 + 4) / 2 = 4.5 rounds away from zero.
        {{10, 15, 11}, 11, 5, 0.0, {10, 15, 11}},
        // A sample of 0 ms (or less) is a miss.
        {{0, 30, -4}, 30, std::nullopt, 200.0 / 3, {30, 30, 30}},
    };
    for (const FigureCase &c : cases) {
        ConnectionQualityMonitor monitor;
        for (const std::optional<int> &sample : c.samples)
            monitor._addSample(sample);
        EXPECT_EQ(monitor.pingMs(), c.ping);
        EXPECT_EQ(monitor.jitterMs(), c.jitter);
        // Compared before the value is read, since dereferencing an empty optional is undefined.
        ASSERT_EQ(monitor.packetLossPct().has_value(), c.loss.has_value());
        if (c.loss) {
            EXPECT_DOUBLE_EQ(*monitor.packetLossPct(), *c.loss);
        }
        EXPECT_EQ(monitor.history(), c.history);
    }
}

TEST(QualityFigures, KeepsTheLastThirtySamples) {
    ConnectionQualityMonitor monitor;
    QSignalSpy changes(&monitor, &ConnectionQualityMonitor::changed);
    // 31 samples into a window of 30: the oldest, 1, falls out and 2 becomes the first.
    for (int ms = 1; ms <= 31; ++ms)
        monitor._addSample(ms);
    ASSERT_EQ(monitor.samples().size(), 30);
    EXPECT_EQ(monitor.samples().first(), 2);
    EXPECT_EQ(monitor.samples().last(), 31);
    EXPECT_EQ(changes.count(), 31);
    // Two misses in thirty.
    monitor._addSample(std::nullopt);
    // The misses push out 2 and 3, which leaves 28 hits and 2 misses.
    monitor._addSample(std::nullopt);
    EXPECT_DOUBLE_EQ(*monitor.packetLossPct(), 2 * 100.0 / 30);
}

TEST_F(QualityMonitorTest, ScriptedHitsAndMissesThroughTheEndpoint) {
    ConnectionQualityMonitor monitor;
    QSignalSpy changes(&monitor, &ConnectionQualityMonitor::changed);
    // The first tick runs at start; every probe here is slowed so that no hit reads 0 ms.
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(40), 1);
    monitor.start();
    EXPECT_TRUE(monitor.isRunning());
    // Waiting for the size alone is not enough: a tick made while the monitor is still busy would
    // be skipped.
    ASSERT_TRUE(test::waitUntil([&] { return monitor.samples().size() == 1 && !monitor.isBusy(); }));

    service.injectFault(QStringLiteral("/generate_204"), Fault::drop(), 1);
    tick(monitor);
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(60), 1);
    tick(monitor);

    const QList<std::optional<int>> samples = monitor.samples();
    ASSERT_EQ(samples.size(), 3);
    ASSERT_TRUE(samples[0].has_value());
    EXPECT_GE(*samples[0], 40);
    EXPECT_FALSE(samples[1].has_value());
    ASSERT_TRUE(samples[2].has_value());
    EXPECT_GE(*samples[2], 60);
    EXPECT_EQ(monitor.pingMs(), samples[2]);
    EXPECT_EQ(monitor.jitterMs(), std::abs(*samples[2] - *samples[0]));
    EXPECT_DOUBLE_EQ(*monitor.packetLossPct(), 100.0 / 3);
    const double peak = std::max(*samples[0], *samples[2]);
    EXPECT_EQ(monitor.history(), (QList<double>{double(*samples[0]), peak, double(*samples[2])}));
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(probes(), 3);
    monitor.dispose();
}

TEST_F(QualityMonitorTest, ATickWhileAProbeRunsIsSkippedAndASecondStartDoesNothing) {
    ConnectionQualityMonitor monitor;
    // Long enough to keep the first probe under way while the second tick and the second start are
    // tried.
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(300), 1);
    monitor.start();
    ASSERT_TRUE(test::waitUntil([&] { return probes() == 1; }));
    EXPECT_TRUE(monitor.isBusy());
    tick(monitor);
    monitor.start();
    ASSERT_TRUE(test::waitUntil([&] { return !monitor.isBusy(); }));
    EXPECT_EQ(probes(), 1);
    EXPECT_EQ(monitor.samples().size(), 1);
    monitor.dispose();
}

TEST_F(QualityMonitorTest, StopDropsARunningProbeAndClearsTheSamples) {
    ConnectionQualityMonitor monitor;
    QSignalSpy changes(&monitor, &ConnectionQualityMonitor::changed);
    monitor.stop();
    EXPECT_EQ(changes.count(), 0) << "stop without samples notifies nobody";

    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(20), 1);
    monitor.start();
    ASSERT_TRUE(test::waitUntil([&] { return monitor.samples().size() == 1 && !monitor.isBusy(); }));
    ASSERT_EQ(changes.count(), 1);

    // A probe still under way when the monitor stops: its result is dropped.
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(300), 1);
    // The task is kept so that the test can stop the monitor midway and still wait for the probe
    // to end.
    auto running = monitor._tick();
    ASSERT_TRUE(monitor.isBusy());
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_TRUE(monitor.samples().isEmpty());
    EXPECT_EQ(changes.count(), 2);
    // Only after the probe has ended does an unchanged count show that its result was dropped. The
    // two changes are the first sample and the clearing.
    test::waitFor(std::move(running));
    EXPECT_FALSE(monitor.isBusy());
    EXPECT_TRUE(monitor.samples().isEmpty());
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(QualityMonitorTest, DisposeKeepsTheSamplesAndNotifiesNobody) {
    ConnectionQualityMonitor monitor;
    QSignalSpy changes(&monitor, &ConnectionQualityMonitor::changed);
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(20), 1);
    monitor.start();
    ASSERT_TRUE(test::waitUntil([&] { return monitor.samples().size() == 1 && !monitor.isBusy(); }));
    monitor.dispose();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(monitor.samples().size(), 1);
    // Neither a late sample nor a stop may emit after the dispose, so the count stays at the one
    // change from the first probe.
    monitor._addSample(50);
    monitor.stop();
    EXPECT_EQ(changes.count(), 1);
}
