// The wait for a loopback port to accept, against a port whose connects stall (they neither open
// nor are refused), as a refused loopback connect does on Windows for half a second or more.
#include "core/common/socket_connect.h"

#include "support/stalled_port.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace {

// The port wait of the tunnel's start has 10 s in all.
constexpr auto kPortWait = 10s;
constexpr auto kPause = 2ms;

// Twenty stalled tries fit the whole wait only when each gives way within tens of milliseconds;
// tries of half a second would use all of it up.
TEST(SocketConnect, AWaitSeesAStalledPortAsSoonAsItOpens) {
    StalledPort port;
    ASSERT_TRUE(port.stalled());
    constexpr int kStalledTries = 20;
    int tries = 0;
    const auto wanted = [&] {
        if (++tries == kStalledTries + 1)
            port.open();
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    const QDeadlineTimer deadline(kPortWait);
    EXPECT_TRUE(test::waitFor(SocketConnect::untilLoopbackAccepts(port.port(), deadline, kPause, wanted)));
    EXPECT_EQ(tries, kStalledTries + 1) << "the first try after the port opened saw it";
    // Every earlier try hung for its whole limit: the port neither opened nor refused.
    EXPECT_GE(clock.elapsed(), kStalledTries * SocketConnect::kLoopbackTryLimit.count());
}

TEST(SocketConnect, AWaitEndsAtItsDeadlineOrWhenNoLongerWanted) {
    StalledPort port;
    ASSERT_TRUE(port.stalled());
    int tries = 0;
    const auto counted = [&] {
        ++tries;
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    const QDeadlineTimer deadline(300ms);
    EXPECT_FALSE(test::waitFor(SocketConnect::untilLoopbackAccepts(port.port(), deadline, kPause, counted)));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_GE(tries, 2) << "stalled tries give way to new ones until the deadline";

    tries = 0;
    const auto unwanted = [&] {
        ++tries;
        return tries < 3;
    };
    const QDeadlineTimer later(kPortWait);
    EXPECT_FALSE(test::waitFor(SocketConnect::untilLoopbackAccepts(port.port(), later, kPause, unwanted)));
    EXPECT_EQ(tries, 3) << "no try once the owner no longer wants the wait";
}

} // namespace
