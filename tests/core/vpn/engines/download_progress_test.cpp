/*
 * Checks when DownloadProgress reports and what fraction it gives. The helper eventsFor feeds it a
 * list of chunk sizes and keeps the events that come back, so each test compares a whole download
 * at once. A usable length gives fractions, at most one per whole percent; a missing length gives
 * a single event without one.
 */
#include "core/vpn/download_progress.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

// The events for a download received in chunks of the given sizes.
QList<DownloadProgress::Event> eventsFor(std::optional<qint64> length, const QList<qint64> &chunks) {
    DownloadProgress progress(length);
    QList<DownloadProgress::Event> events;
    qint64 total = 0;
    for (const qint64 chunk : chunks) {
        // received() takes the bytes so far, not the size of the chunk, so the sum is updated
        // first.
        total += chunk;
        if (const auto event = progress.received(total))
            events.append(*event);
    }
    return events;
}

} // namespace

TEST(DownloadProgress, KnownLengthGivesOneEventPerWholePercentAtMost) {
    // 1000 one-byte chunks cross every percent from 0 to 100.
    const QList<DownloadProgress::Event> events = eventsFor(1000, QList<qint64>(1000, 1));
    ASSERT_EQ(events.size(), 101);
    EXPECT_DOUBLE_EQ(*events.first().fraction, 0.001);
    // Byte 1 reports percent 0. Bytes 2 to 9 stay in that percent and are silent, and byte 10 is
    // the first to reach percent 1.
    EXPECT_DOUBLE_EQ(*events[1].fraction, 0.01);
    EXPECT_DOUBLE_EQ(*events.last().fraction, 1.0);

    struct Case {
        const char *name;
        qint64 length;
        QList<qint64> chunks;
        QList<double> fractions;
    };
    // In "same percent twice" the totals are 3, 7 and 1000: 0.3% and 0.7% are both percent 0, so 7
    // gives no event. In "more than announced" the second total is 120 of 100, and the fraction
    // stops at 1.0.
    const QList<Case> cases = {
        {"one chunk", 500, {500}, {1.0}},
        {"same percent twice", 1000, {3, 4, 993}, {0.003, 1.0}},
        {"big jumps", 200, {50, 50, 100}, {0.25, 0.5, 1.0}},
        {"more than announced", 100, {60, 60}, {0.6, 1.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<DownloadProgress::Event> got = eventsFor(c.length, c.chunks);
        ASSERT_EQ(got.size(), c.fractions.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            EXPECT_DOUBLE_EQ(*got[i].fraction, c.fractions[i]);
    }
}

TEST(DownloadProgress, UnknownLengthGivesOneEventWithoutFraction) {
    for (const std::optional<qint64> length : {std::optional<qint64>(), std::optional<qint64>(0)}) {
        // All 500 chunks go to one object, so the single event expected below shows that the later
        // 499 are silent.
        const QList<DownloadProgress::Event> events = eventsFor(length, QList<qint64>(500, 7));
        // An announced length of 0 says nothing usable: no fraction, and no event.
        if (!length) {
            ASSERT_EQ(events.size(), 1);
            EXPECT_FALSE(events.first().fraction.has_value());
        } else {
            EXPECT_TRUE(events.isEmpty());
        }
    }
}
