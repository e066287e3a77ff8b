#include "core/vpn/engine_log_writer.h"

#include "support/daily_log.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

TEST(EngineLogWriter, ALineOnItsWayToTheFileIsStillPending) {
    // Whoever waits for nothing pending reads the log next: at every moment each line is either
    // in the file or still pending, and when nothing is pending all of them are in the file.
    daily_log::clear();
    EngineLogWriter writer;
    constexpr int kLines = 3;
    for (int i = 1; i <= kLines; ++i)
        writer.write(QStringLiteral("INFO"), QStringLiteral("line %1").arg(i));
    bool accounted = true;
    ASSERT_TRUE(test::waitUntil([&] {
        accounted = accounted && daily_log::lines().size() + qsizetype(writer.pending()) >= kLines;
        return writer.pending() == 0;
    }));
    EXPECT_TRUE(accounted) << "a line was neither pending nor in the file";
    const QStringList lines = daily_log::lines();
    ASSERT_EQ(lines.size(), kLines);
    for (int i = 0; i < kLines; ++i)
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("INFO  line %1").arg(i + 1))) << lines[i].toStdString();
}

TEST(EngineLogWriter, AFloodReachesTheFileInOrderInAFewWrites) {
    // Lines queued while a write is on its way go together in the next one: pending falls by
    // whole pieces, not a line at a time, and every line arrives once, in order.
    daily_log::clear();
    EngineLogWriter writer;
    constexpr int kLines = 5000;
    for (int i = 1; i <= kLines; ++i)
        writer.write(QStringLiteral("WARN"), QStringLiteral("flood %1").arg(i));
    QList<std::size_t> seen{writer.pending()};
    ASSERT_TRUE(test::waitUntil([&] {
        if (writer.pending() != seen.last())
            seen.append(writer.pending());
        return writer.pending() == 0;
    }));
    // The first line on its own, then pieces of at most 1,024 lines.
    EXPECT_LE(seen.size(), 1 + 1 + (kLines + 1023) / 1024)
        << "pending went down by " << seen.size() << " steps";
    const QStringList lines = daily_log::lines();
    ASSERT_EQ(lines.size(), kLines);
    for (int i = 0; i < kLines; ++i)
        ASSERT_TRUE(lines[i].endsWith(QStringLiteral("WARN  flood %1").arg(i + 1))) << lines[i].toStdString();
}
