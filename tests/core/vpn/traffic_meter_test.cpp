/*
 * Feeds TrafficMeter running totals with explicit timestamps, so the expected rates follow from
 * plain arithmetic and not from a real clock. A reading becomes a rate only against the base left
 * by an earlier one, which is why most tests record at kStart first. Failures pass through the
 * same meter and yield a warning instead of a sample. The later tests check how the two paths
 * affect each other.
 */
#include "core/vpn/traffic_meter.h"

#include <gtest/gtest.h>

namespace {

const DateTime kStart = DateTime::fromMicrosecondsSinceEpoch(1'772'870'741'000'000);

XrayTrafficReading totals(qint64 download, qint64 upload) {
    return {.download = download, .upload = upload};
}

TEST(TrafficMeter, FirstReadingGivesTheZeroSample) {
    TrafficMeter meter;
    const TrafficMeter::Outcome outcome = meter.record(totals(50'000, 7'000), kStart);
    ASSERT_TRUE(outcome.sample.has_value());
    EXPECT_EQ(*outcome.sample, VpnStats::zero);
    EXPECT_FALSE(outcome.warning.has_value());
}

TEST(TrafficMeter, RatesComeFromTheDeltaOverTheElapsedTime) {
    TrafficMeter meter;
    meter.record(totals(1'000, 200), kStart);
    // The download grows by 2'500 in 1.25 s, which is 2'000 per second; the upload grows by 500,
    // which is 400.
    const TrafficMeter::Outcome outcome = meter.record(totals(3'500, 700), kStart.addMicroseconds(1'250'000));
    ASSERT_TRUE(outcome.sample.has_value());
    EXPECT_EQ(outcome.sample->download, 2'000);
    EXPECT_EQ(outcome.sample->upload, 400);
}

TEST(TrafficMeter, ACounterResetGivesZeroNeverANegativeRate) {
    TrafficMeter meter;
    meter.record(totals(10'000, 10'000), kStart);
    // Each direction is judged alone: the download falls from 10'000 to 400 and gives 0, while the
    // upload still reports its growth of 2'000.
    const TrafficMeter::Outcome reset = meter.record(totals(400, 12'000), kStart.addMicroseconds(1'000'000));
    EXPECT_EQ(reset.sample->download, 0);
    EXPECT_EQ(reset.sample->upload, 2'000);
    // The smaller total is the new base.
    const TrafficMeter::Outcome next = meter.record(totals(1'400, 12'000), kStart.addMicroseconds(2'000'000));
    EXPECT_EQ(next.sample->download, 1'000);
    EXPECT_EQ(next.sample->upload, 0);
}

TEST(TrafficMeter, NoElapsedTimeGivesZero) {
    TrafficMeter meter;
    meter.record(totals(0, 0), kStart);
    EXPECT_EQ(*meter.record(totals(5'000, 5'000), kStart).sample, VpnStats::zero);
    // Time runs backwards here while the totals grow, so a plain division would give a negative
    // rate.
    EXPECT_EQ(*meter.record(totals(9'000, 9'000), kStart.addMicroseconds(-10)).sample, VpnStats::zero);
}

TEST(TrafficMeter, RateRoundsHalvesAwayFromZero) {
    struct Case {
        qint64 delta, elapsed, expected;
    };
    // Elapsed time is in microseconds and the rate is per second: 3 * 1'000'000 / 2'000'000 is
    // 1.5, expected as 2. The 2.5 case rules out rounding halves to even, which would give 2.
    const std::vector<Case> cases = {
        {3, 2'000'000, 2},                                     // 1.5
        {5, 2'000'000, 3},                                     // 2.5
        {1, 3'000'000, 0},                                     // 0.33
        {2, 3'000'000, 1},                                     // 0.67
        {2'500, 1'250'000, 2'000},                             // exact
        {1'000'000'000'000LL, 1, 1'000'000'000'000'000'000LL}, // no overflow
        {7, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrafficMeter::rate(c.delta, c.elapsed), c.expected) << c.delta << " / " << c.elapsed;
}

TEST(TrafficMeter, AFailingPeriodIsLoggedOnce) {
    TrafficMeter meter;
    meter.record(totals(0, 0), kStart);
    std::vector<QString> warnings;
    const auto fail = [&] {
        const TrafficMeter::Outcome outcome = meter.fail(QStringLiteral("Xray stats read failed"));
        EXPECT_FALSE(outcome.sample.has_value());
        if (outcome.warning)
            warnings.push_back(*outcome.warning);
    };
    fail();
    fail();
    fail();
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0], QStringLiteral("[stats] tunnel traffic read failed: Xray stats read failed"));

    // One good reading ends the failing period, so the next failure warns again.
    meter.record(totals(10, 10), kStart.addMicroseconds(1'000'000));
    fail();
    EXPECT_EQ(warnings.size(), 2U) << "a success starts a new failing period";
}

TEST(TrafficMeter, FailuresDoNotMoveTheBase) {
    TrafficMeter meter;
    meter.record(totals(1'000, 0), kStart);
    meter.fail(QStringLiteral("Xray stats read failed"));
    // 4'000 over the full two seconds is 2'000; a failure that dropped the base would give zero.
    const TrafficMeter::Outcome outcome = meter.record(totals(5'000, 0), kStart.addMicroseconds(2'000'000));
    EXPECT_EQ(outcome.sample->download, 2'000);
}

TEST(TrafficMeter, ResetForgetsTheTotals) {
    TrafficMeter meter;
    meter.record(totals(1'000, 1'000), kStart);
    meter.fail(QStringLiteral("x"));
    meter.reset();
    // With the old totals kept, this would be 8'000 per second.
    EXPECT_EQ(*meter.record(totals(9'000, 9'000), kStart.addMicroseconds(1'000'000)).sample, VpnStats::zero);
    // The same failure was already reported before the reset, so a warning here shows that the
    // failing period was forgotten too.
    EXPECT_TRUE(meter.fail(QStringLiteral("x")).warning.has_value());
}

} // namespace
