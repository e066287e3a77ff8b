// The connection clock: at each whole second of the connection while it can be seen, still while
// it cannot, and current the moment it is seen again.
#include "features/home/connection_clock.h"

#include "support/wait_until.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class ConnectionClockTest : public ::testing::Test {
protected:
    // The time the clock reads: real time, moved on by `ahead`.
    ConnectionClock clock{[this] {
        return DateTime::fromMicrosecondsSinceEpoch(DateTime::now().microsecondsSinceEpoch() + ahead * 1000);
    }};
    qint64 ahead = 0;
};

TEST_F(ConnectionClockTest, StepsEachSecondFromTheConnectAndStopsAtZero) {
    EXPECT_EQ(clock.text(), "00:00:00");
    EXPECT_FALSE(clock.running());
    QStringList shown;
    QObject::connect(&clock, &ConnectionClock::changed, &clock, [&] { shown.append(clock.text()); });
    clock.start();
    EXPECT_TRUE(clock.running());
    EXPECT_EQ(clock.text(), "00:00:00");
    // Once a second, each time a second further (a late tick on a loaded machine may skip one).
    ASSERT_TRUE(test::waitUntil([&] { return clock.text() >= QLatin1String("00:00:02"); }, 5000));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LE(shown.size(), 2);
    for (qsizetype i = 1; i < shown.size(); ++i)
        EXPECT_GT(shown[i], shown[i - 1]);
    clock.stop();
    EXPECT_EQ(clock.text(), "00:00:00");
    EXPECT_FALSE(clock.running());
    const qsizetype before = shown.size();
    test::runFor(1300);
    EXPECT_EQ(shown.size(), before) << "stopped, it stays at zero";
}

TEST_F(ConnectionClockTest, UnseenItHoldsStillAndSeenItIsCurrentAtOnce) {
    clock.start();
    QSignalSpy changed(&clock, &ConnectionClock::changed);
    clock.setSeen(false);
    test::runFor(1300);
    EXPECT_EQ(changed.count(), 0) << "no steps while nothing shows it";
    EXPECT_EQ(clock.text(), "00:00:00");
    ahead = 3'600'000;
    clock.setSeen(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(clock.text(), "01:00:01");
    clock.setSeen(true);
    EXPECT_EQ(changed.count(), 1) << "seen again changes nothing";
}

TEST(ConnectionClockFormat, DurationsArePaddedAndHoursNeverWrap) {
    using std::chrono::seconds;
    const struct {
        qint64 s;
        const char *text;
    } cases[] = {{0, "00:00:00"},  {61, "00:01:01"},          {25 * 3600, "25:00:00"},
                 {-5, "00:00:00"}, {100 * 3600, "100:00:00"}, {100 * 3600 + 3599, "100:59:59"}};
    for (const auto &c : cases)
        EXPECT_EQ(ConnectionClock::format(seconds(c.s)), c.text) << c.s;
}

} // namespace
