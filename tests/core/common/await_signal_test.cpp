/*
 * Awaits signals of a small sender object and checks what the wait hands back. A signal with one
 * argument gives that argument, one with several gives a tuple, and one with none gives only a
 * true result. When the limit passes first, or the sender is destroyed or null, the result is
 * empty. Emissions are mostly timed with single-shot timers, because the wait has to be running
 * before the signal comes.
 */
#include "core/common/await_signal.h"

#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

namespace {

class Sender : public QObject {
    Q_OBJECT
signals:
    void nothing();
    void one(const QString &text);
    void two(int number, const QString &text);
};

TEST(AwaitSignal, GivesTheArgumentsOfTheNextEmission) {
    Sender sender;
    QTimer::singleShot(5ms, &sender, [&sender] { emit sender.one(QStringLiteral("first")); });
    EXPECT_EQ(test::waitFor(Await::signal(&sender, &Sender::one)), QStringLiteral("first"));

    QTimer::singleShot(5ms, &sender, [&sender] { emit sender.two(7, QStringLiteral("seven")); });
    const auto both = test::waitFor(Await::signal(&sender, &Sender::two));
    ASSERT_TRUE(both);
    EXPECT_EQ(std::get<0>(*both), 7);
    EXPECT_EQ(std::get<1>(*both), QStringLiteral("seven"));

    QTimer::singleShot(5ms, &sender, [&sender] { emit sender.nothing(); });
    EXPECT_TRUE(test::waitFor(Await::signal(&sender, &Sender::nothing)));
}

TEST(AwaitSignal, TheLimitEndsTheWaitWithoutAValueAndALaterSignalChangesNothing) {
    Sender sender;
    QTimer::singleShot(300ms, &sender, [&sender] { emit sender.one(QStringLiteral("late")); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(test::waitFor(Await::signal(&sender, &Sender::one, 50ms)));
    // The 50 ms limit must have run in full, and the upper bound stays under the 300 ms of the
    // late emission, so the signal itself cannot have ended the wait.
    EXPECT_GE(clock.elapsed(), 50);
    EXPECT_LT(clock.elapsed(), 290);

    QTimer::singleShot(5ms, &sender, [&sender] { emit sender.nothing(); });
    EXPECT_TRUE(test::waitFor(Await::signal(&sender, &Sender::nothing, 5s)));
}

TEST(AwaitSignal, ResumesFromTheEventLoopNotInsideTheEmission) {
    Sender sender;
    bool resumed = false;
    auto waiting = [&]() -> QCoro::Task<> {
        co_await Await::signal(&sender, &Sender::nothing);
        resumed = true;
    };
    QCoro::Task<> task = waiting();
    // The coroutine has already run up to its co_await when waiting() returned, so this emission
    // finds it listening. The flag must still be false afterwards, since resuming is left to the
    // event loop that waitFor runs.
    emit sender.nothing();
    EXPECT_FALSE(resumed);
    test::waitFor(std::move(task));
    EXPECT_TRUE(resumed);
}

TEST(AwaitSignal, ASenderDestroyedFirstEndsTheWaitWithoutAValue) {
    auto *sender = new Sender();
    QTimer::singleShot(5ms, [sender] { delete sender; });
    EXPECT_FALSE(test::waitFor(Await::signal(sender, &Sender::one)));

    const Sender *none = nullptr;
    EXPECT_FALSE(test::waitFor(Await::signal(const_cast<Sender *>(none), &Sender::nothing)));
}

} // namespace

#include "await_signal_test.moc"
