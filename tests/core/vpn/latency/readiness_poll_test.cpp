// The readiness poll's cadence, with probes the test answers: when probes go out, when the poll
// ends as ready or run out, and what an owner that no longer wants it stops.
#include "core/vpn/readiness_poll.h"

#include "core/common/socket_connect.h"
#include "support/scheduler_delay.h"
#include "support/stalled_port.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

enum class Answer { fails, passes, never };

// Every probe's start on one clock, answered as the script says; the ones that never answer are
// let go at the end of the test.
class Probes {
public:
    Probes() { _clock.start(); }
    ~Probes() { releaseAll(); }

    std::function<Answer(int index)> answer = [](int) { return Answer::fails; };
    QList<qint64> startedMs;

    int count() const { return int(startedMs.size()); }
    qint64 now() const { return _clock.elapsed(); }
    int countFrom(qint64 fromMs) const {
        return int(
            std::count_if(startedMs.begin(), startedMs.end(), [&](qint64 at) { return at >= fromMs; }));
    }

    // The probes still open answer now, with a pass when `passed`.
    void releaseAll(bool passed = false) {
        for (const auto &promise : std::exchange(_open, {})) {
            promise->addResult(passed ? std::optional<qint64>(1) : std::nullopt);
            promise->finish();
        }
        test::runFor(20);
    }

    QCoro::Task<std::optional<qint64>> run() {
        const int index = count();
        startedMs.append(now());
        switch (answer(index)) {
        case Answer::fails:
            co_return std::nullopt;
        case Answer::passes:
            co_return 1;
        case Answer::never:
            break;
        }
        auto promise = std::make_shared<QPromise<std::optional<qint64>>>();
        promise->start();
        _open.push_back(promise);
        QFuture<std::optional<qint64>> future = promise->future();
        const std::optional<qint64> result = co_await future;
        co_return result;
    }

private:
    QElapsedTimer _clock;
    std::vector<std::shared_ptr<QPromise<std::optional<qint64>>>> _open;
};

// A local proxy that starts accepting when the test says so; every try counted on the probes'
// clock.
struct Proxy {
    bool accepting = false;
    QList<qint64> triedMs;
    // When set, each try is this one instead of the flag.
    std::function<QCoro::Task<bool>()> tryPort;
};

class ReadinessPollTest : public ::testing::Test {
protected:
    void start(ReadinessCadence cadence = {}) {
        poll.setCadence(cadence);
        ReadinessPoll::Handlers handlers;
        handlers.probe = [this] { return probes.run(); };
        if (watched)
            handlers.accepting = [this]() -> QCoro::Task<bool> {
                proxy.triedMs.append(probes.now());
                if (proxy.tryPort) {
                    auto trying = proxy.tryPort();
                    co_return co_await std::move(trying);
                }
                co_return proxy.accepting;
            };
        handlers.stillWanted = [this] { return wanted; };
        handlers.onReady = [this] {
            ++ready;
            readyAtMs = probes.now();
        };
        handlers.onRanOut = [this] {
            ++ranOut;
            ranOutAtMs = probes.now();
        };
        poll.start(std::move(handlers));
    }
    void TearDown() override {
        poll.stop();
        probes.releaseAll();
    }

    Probes probes;
    ReadinessPoll poll;
    // Whether the poll watches the proxy before probing.
    bool watched = false;
    Proxy proxy;
    bool wanted = true;
    int ready = 0;
    int ranOut = 0;
    qint64 readyAtMs = -1;
    qint64 ranOutAtMs = -1;
};

TEST_F(ReadinessPollTest, ProbesAtTheStartAndEveryFiftyMillisecondsWhileNoneIsInFlight) {
    start();
    EXPECT_EQ(probes.count(), 1) << "the first probe goes out with the start, before any tick";
    // Within the quick phase and before the first regular tick at 800 ms.
    test::runFor(700);
    poll.stop();
    // 0, 50, ..., 700 ms at most; a slow machine may drop a few, never add one.
    EXPECT_LE(probes.count(), 15);
    EXPECT_GE(probes.count(), 5) << "not at the 800 ms ticks only";
    EXPECT_EQ(ready + ranOut, 0);
}

TEST_F(ReadinessPollTest, AfterTheQuickPhaseOnlyTheRegularTicksProbe) {
    constexpr qint64 kInterval = 160;
    const SchedulerDelay waited;
    const qint64 startedAt = probes.now();
    // The production proportions, five times faster.
    start({.interval = 160ms, .quickPhase = 400ms, .quickInterval = 10ms});
    ASSERT_TRUE(test::waitUntil([&] { return probes.now() - startedAt >= 1400; }, 5000));
    // The wait may end well past 1400 ms on a busy machine: the ticks due count up to the stop.
    const qint64 stoppedAt = probes.now() - startedAt;
    poll.stop();
    // A busy machine drops a tick for each interval that it keeps the thread waiting.
    const qint64 heldBackMs = waited.sinceStart().count();
    EXPECT_GE(probes.count() - probes.countFrom(startedAt + 400), 10 - heldBackMs / 10)
        << "quick probes in the first 400 ms";
    // Ticks at 480, 640, ... up to the stop; a precise timer never comes early. A busy machine
    // may hold the tick of 320 ms back past 440 ms.
    const int ticksDue = int(stoppedAt / kInterval) - 2;
    const int late = probes.countFrom(startedAt + 440);
    EXPECT_LE(late, ticksDue + 1);
    EXPECT_GE(late, ticksDue - 2 - heldBackMs / kInterval);
}

// The 76th regular tick gives up however the probes fail: quickly, or by never answering. One
// that never answers holds the quick probes back for as long as it is in flight, never the ticks.
TEST_F(ReadinessPollTest, TheSeventySixthTickGivesUpWhetherProbesFailOrNeverAnswer) {
    struct Case {
        const char *name;
        Answer answer;
        int fewest;
        int most;
    };
    constexpr auto kInterval = 40ms;
    for (const Case &c : {Case{"probes that never answer", Answer::never, 76, 76},
                          Case{"probes that fail at once", Answer::fails, 80, 76 + 41}}) {
        SCOPED_TRACE(c.name);
        probes.releaseAll();
        probes.startedMs.clear();
        ready = ranOut = 0;
        probes.answer = [&](int) { return c.answer; };
        const qint64 startedAt = probes.now();
        start({.interval = kInterval, .quickPhase = 400ms, .quickInterval = 10ms});
        ASSERT_TRUE(test::waitUntil([&] { return ranOut > 0; }, 30000));
        // The first probe with the start, one on each of the 75 ticks, none on the last.
        EXPECT_GE(probes.count(), c.fewest);
        EXPECT_LE(probes.count(), c.most);
        EXPECT_GE(ranOutAtMs - startedAt, 76 * kInterval.count());
        const int probesAtTheEnd = probes.count();
        test::runFor(200);
        EXPECT_EQ(probes.count(), probesAtTheEnd) << "nothing after giving up";
        EXPECT_EQ(ranOut, 1);
        EXPECT_EQ(ready, 0);
        // A probe still open that passes now is too late.
        probes.releaseAll(true);
        EXPECT_EQ(ready, 0);
    }
}

TEST_F(ReadinessPollTest, TheFirstProbeToPassEndsThePollAndThoseStillInFlightDoNotCount) {
    // The first hangs; the fourth passes while it is still in flight.
    probes.answer = [](int index) {
        return index == 0 ? Answer::never : index == 3 ? Answer::passes : Answer::fails;
    };
    start({.interval = 50ms, .quickPhase = 2s, .quickInterval = 50ms});
    ASSERT_TRUE(test::waitUntil([&] { return ready > 0; }, 5000));
    const int probesThen = probes.count();
    EXPECT_EQ(probesThen, 4);
    probes.releaseAll(true);
    test::runFor(300);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(probes.count(), probesThen) << "no probe after ready";
    EXPECT_EQ(ranOut, 0);
}

// What an engine that ends during the quick phase looks like to the poll: its owner no longer
// wants it. No probe follows, neither a quick one nor one on a regular tick, and one in flight
// that passes afterwards does not count.
TEST_F(ReadinessPollTest, AnOwnerThatStopsWantingItDuringTheQuickPhaseEndsIt) {
    struct Case {
        const char *name;
        std::function<Answer(int)> answer;
    };
    for (const Case &c : {Case{"probes failing at once", [](int) { return Answer::fails; }},
                          Case{"the fourth probe in flight",
                               [](int index) { return index == 3 ? Answer::never : Answer::fails; }}}) {
        SCOPED_TRACE(c.name);
        probes.releaseAll();
        probes.startedMs.clear();
        wanted = true;
        ready = ranOut = 0;
        probes.answer = c.answer;
        start();
        ASSERT_TRUE(test::waitUntil([&] { return probes.count() >= 4; }, 2000));
        wanted = false;
        const int probesThen = probes.count();
        // Past the quick phase's next ticks and the first regular tick.
        test::runFor(1000);
        EXPECT_EQ(probes.count(), probesThen);
        probes.releaseAll(true);
        test::runFor(100);
        EXPECT_EQ(ready, 0);
        EXPECT_EQ(ranOut, 0);
    }
}

TEST_F(ReadinessPollTest, ANewStartEndsTheEarlierPollAndItsProbesInFlight) {
    probes.answer = [](int index) { return index == 0 ? Answer::never : Answer::fails; };
    start();
    ASSERT_EQ(probes.count(), 1);
    // The earlier poll's probe is still open; the new one probes on its own.
    start();
    EXPECT_EQ(probes.count(), 2);
    test::runFor(120);
    EXPECT_GE(probes.count(), 3) << "the earlier probe in flight does not hold the new poll back";
    poll.stop();
    probes.releaseAll(true);
    EXPECT_EQ(ready, 0) << "a probe of the earlier poll never counts";
}

// Watching the local proxy: no probe while it refuses, the first one the moment it accepts
// (not at the next quick tick), then the quick ticks as before.
TEST_F(ReadinessPollTest, AWatchedProxyIsProbedTheMomentItAccepts) {
    watched = true;
    // Quick ticks far apart, so that a probe soon after the proxy accepts can only be the watch's.
    start({.interval = 800ms, .quickPhase = 2s, .quickInterval = 200ms});
    EXPECT_EQ(probes.count(), 0) << "no probe before the proxy accepts";
    test::runFor(450);
    EXPECT_EQ(probes.count(), 0) << "the quick ticks do not probe a proxy that refuses";
    // Tried every 2 ms, a slow machine dropping many.
    EXPECT_GE(proxy.triedMs.size(), 20);
    proxy.accepting = true;
    const qint64 acceptedAt = probes.now();
    ASSERT_TRUE(test::waitUntil([&] { return probes.count() >= 1; }, 1000));
    EXPECT_LT(probes.startedMs.first() - acceptedAt, 50) << "not at the next quick tick, at 600 ms";
    const qsizetype triesThen = proxy.triedMs.size();
    test::runFor(300);
    EXPECT_LE(proxy.triedMs.size(), triesThen + 1) << "the watch ends once the proxy accepts";
    EXPECT_GE(probes.count(), 2) << "a failed probe is followed by the quick ticks' ones";
    EXPECT_EQ(ready + ranOut, 0);
}

// The error paths with a watch that never sees the proxy accept: an owner that stops wanting the
// poll ends it without a probe; past the quick phase only the regular ticks probe, and the 76th
// gives up as before.
TEST_F(ReadinessPollTest, AWatchThatNeverSeesTheProxyKeepsTheErrorPaths) {
    watched = true;
    start();
    test::runFor(100);
    wanted = false;
    test::runFor(100);
    const qsizetype triesThen = proxy.triedMs.size();
    test::runFor(1000);
    EXPECT_LE(proxy.triedMs.size(), triesThen + 1) << "no watch for an owner that no longer wants it";
    EXPECT_EQ(probes.count(), 0);
    EXPECT_EQ(ready + ranOut, 0);

    wanted = true;
    proxy.triedMs.clear();
    constexpr auto kInterval = 40ms;
    const qint64 startedAt = probes.now();
    start({.interval = kInterval, .quickPhase = 400ms, .quickInterval = 10ms});
    ASSERT_TRUE(test::waitUntil([&] { return ranOut > 0; }, 30000));
    EXPECT_GE(ranOutAtMs - startedAt, 76 * kInterval.count());
    // One probe on each of the 75 ticks; none before the proxy accepted, none on the last tick.
    EXPECT_EQ(probes.count(), 75);
    ASSERT_FALSE(proxy.triedMs.isEmpty());
    EXPECT_LT(proxy.triedMs.last() - startedAt, 400 + 100) << "the watch ends with the quick phase";
    EXPECT_EQ(ready, 0);
}

// A proxy port whose connects stall, as a refused loopback connect does on Windows: each try
// gives way to the next within its own short limit, so the port is seen as soon as it opens
// although every earlier try hung, well inside the quick phase (tries of half a second would
// not reach the ninth within it).
TEST_F(ReadinessPollTest, AStalledProxyPortIsSeenAsSoonAsItOpens) {
    StalledPort port;
    ASSERT_TRUE(port.stalled());
    constexpr int kStalledTries = 8;
    bool opened = false;
    watched = true;
    proxy.tryPort = [&] {
        if (proxy.triedMs.size() > kStalledTries && !opened) {
            port.open();
            opened = true;
        }
        return ReadinessPoll::accepts(port.port(), SocketConnect::kLoopbackTryLimit);
    };
    probes.answer = [&](int) { return opened ? Answer::passes : Answer::fails; };
    start();
    ASSERT_TRUE(test::waitUntil([&] { return ready + ranOut > 0; }, 20000));
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(proxy.triedMs.size(), kStalledTries + 1) << "the first try after the port opened saw it";
    EXPECT_GE(proxy.triedMs[kStalledTries] - proxy.triedMs[0],
              kStalledTries * SocketConnect::kLoopbackTryLimit.count())
        << "every earlier try hung for its whole limit";
}

} // namespace
