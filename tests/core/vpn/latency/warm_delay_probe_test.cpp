/*
 * Checks WarmDelayProbe against the fixture's HTTP service: samples share one connection until a
 * sample fails or close() is called, and the next sample then connects again. The service's
 * connection and request counts, which grow through a test, tell reuse from a new connection, and
 * injected faults delay an answer or change its status.
 */
#include "core/vpn/warm_delay_probe.h"

#include "latency_fixture.h"
#include "support/wait_for.h"

#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace {

std::optional<int> sample(WarmDelayProbe &probe) {
    return test::waitFor(probe.sample());
}

} // namespace

TEST(WarmDelayProbeDefaults, TargetAndTimeOut) {
    qputenv("ZELMO_HTTP_204_URL", "https://probe.example");
    const WarmDelayProbe probe;
    // Unset before the checks: the probe must have read the variable when it was constructed.
    qunsetenv("ZELMO_HTTP_204_URL");
    EXPECT_EQ(probe.url(), QStringLiteral("https://probe.example/generate_204"));
    EXPECT_EQ(probe.timeout(), 2500ms);
}

TEST_F(LatencyTest, WarmProbeSamplesReuseOneConnection) {
    WarmDelayProbe probe(RealDelayTest::targetUrl());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sample(probe).has_value()) << i;
    EXPECT_EQ(generate204Count(), 3);
    EXPECT_EQ(service.connectionCount(), 1);
    EXPECT_EQ(service.requests().value(2).header("user-agent"), "ZelmoVPN");
}

TEST_F(LatencyTest, WarmProbeMeasuresOneRequestAndAnyStatusCounts) {
    WarmDelayProbe probe(RealDelayTest::targetUrl());
    ASSERT_TRUE(sample(probe).has_value());
    // The connection is already open here, so the sample measures the request with its 300 ms
    // delay.
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(300));
    const std::optional<int> delayed = sample(probe);
    ASSERT_TRUE(delayed.has_value());
    EXPECT_GE(*delayed, 300);
    EXPECT_LT(*delayed, 1500);

    service.injectFault(QStringLiteral("/generate_204"), Fault::withStatus(503));
    EXPECT_TRUE(sample(probe).has_value());
}

TEST_F(LatencyTest, WarmProbeReconnectsAfterAFailure) {
    WarmDelayProbe probe(RealDelayTest::targetUrl(), 500ms);
    ASSERT_TRUE(sample(probe).has_value());
    EXPECT_EQ(service.connectionCount(), 1);

    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(1500));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(sample(probe), std::nullopt);
    // Slightly below the 500 ms limit to leave room for coarse timers; staying under 1200 shows
    // that the answer due at 1500 ms did not end the wait.
    EXPECT_GE(clock.elapsed(), 490);
    EXPECT_LT(clock.elapsed(), 1200);

    EXPECT_TRUE(sample(probe).has_value());
    EXPECT_EQ(service.connectionCount(), 2) << "the failed sample dropped its connection";
    EXPECT_TRUE(sample(probe).has_value());
    EXPECT_EQ(service.connectionCount(), 2);
}

TEST_F(LatencyTest, WarmProbeCloseDropsTheConnection) {
    WarmDelayProbe probe(RealDelayTest::targetUrl());
    ASSERT_TRUE(sample(probe).has_value());
    probe.close();
    // A second close with no connection open must change nothing.
    probe.close();
    ASSERT_TRUE(sample(probe).has_value());
    EXPECT_EQ(service.connectionCount(), 2);
}

TEST_F(LatencyTest, WarmProbeOfAPortNobodyListensOnGivesNone) {
    service.stop();
    WarmDelayProbe probe(RealDelayTest::targetUrl());
    EXPECT_EQ(sample(probe), std::nullopt);
}
