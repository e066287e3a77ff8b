#include "core/vpn/engine_log_writer.h"

#include "support/daily_log.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

TEST(EngineLogWriter, ALineOnItsWayToTheFileIsStillPending) {
    // Whoever waits for nothing pending reads the log next: every line must be in it by then.
    daily_log::clear();
    EngineLogWriter writer;
    for (int i = 1; i <= 3; ++i)
        writer.write(QStringLiteral("INFO"), QStringLiteral("line %1").arg(i));
    EXPECT_EQ(writer.pending(), 3u);
    ASSERT_TRUE(test::waitUntil([&] { return writer.pending() < 3; }));
    EXPECT_GE(daily_log::lines().size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return writer.pending() == 0; }));
    const QStringList lines = daily_log::lines();
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("INFO  line %1").arg(i + 1))) << lines[i].toStdString();
}
