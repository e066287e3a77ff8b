// The one clock of the app's animations: Qt's animations and the app's paced steps move only while
// the window can be seen, are brought to the present the moment it can be seen again, and a step
// due near an animation frame is taken on that frame rather than waking the app again.
#include "support/wait_until.h"
#include "ui/animation_clock.h"
#include "ui/clock_tick.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

namespace {

class AnimationClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(200, 100);
        window->show();
    }

    // A turn that never ends, as a spinner's.
    static std::unique_ptr<QVariantAnimation> endless() {
        auto turn = std::make_unique<QVariantAnimation>();
        turn->setStartValue(0.0);
        turn->setEndValue(1.0);
        turn->setDuration(1000);
        turn->setLoopCount(-1);
        return turn;
    }

    // The ways a person puts the window out of sight, and brings it back.
    struct Road {
        const char *what;
        std::function<void(QWidget &)> away;
        std::function<void(QWidget &)> back;
    };
    static std::vector<Road> roads() {
        return {
            {"closed to the notification area", [](QWidget &w) { w.hide(); }, [](QWidget &w) { w.show(); }},
            {"minimised", [](QWidget &w) { w.showMinimized(); }, [](QWidget &w) { w.showNormal(); }}};
    }

    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::unique_ptr<AnimationClock> owned = std::make_unique<AnimationClock>(window.get());
    AnimationClock &clock = *owned;
};

TEST_F(AnimationClockTest, QtsAnimationsMoveOnlyWhileTheWindowCanBeSeen) {
    ASSERT_EQ(AnimationClock::current(), &clock);
    auto turn = endless();
    QSignalSpy frames(turn.get(), &QVariantAnimation::valueChanged);
    turn->start();
    ASSERT_TRUE(test::waitUntil([&] { return frames.count() >= 3; }, 5000)) << "it runs while seen";
    for (const Road &road : roads()) {
        road.away(*window);
        ASSERT_FALSE(clock.seen()) << road.what;
        frames.clear();
        const quint64 ticks = clock.ticks();
        const int before = turn->currentTime();
        test::runFor(300);
        EXPECT_EQ(frames.count(), 0) << road.what;
        EXPECT_EQ(clock.ticks(), ticks) << road.what << ": the clock does not even wake";
        EXPECT_EQ(turn->currentTime(), before) << road.what;

        // Brought to the present inside the show, before anything is painted.
        road.back(*window);
        EXPECT_TRUE(clock.seen()) << road.what;
        EXPECT_GE(frames.count(), 1) << road.what;
        EXPECT_GE((turn->currentTime() - before + 1000) % 1000, 250) << road.what << ": the time away counts";
        ASSERT_TRUE(test::waitUntil([&] { return frames.count() >= 3; }, 5000))
            << road.what << ": it runs on";
    }
}

TEST_F(AnimationClockTest, AFadeThatRanOutWhileUnseenHasEndedAtTheFirstFrame) {
    for (const Road &road : roads()) {
        road.away(*window);
        QVariantAnimation fade;
        fade.setStartValue(0.0);
        fade.setEndValue(1.0);
        fade.setDuration(200);
        QSignalSpy finished(&fade, &QVariantAnimation::finished);
        fade.start();
        test::runFor(400);
        EXPECT_EQ(finished.count(), 0) << road.what << ": nothing moved while unseen";
        road.back(*window);
        EXPECT_EQ(finished.count(), 1) << road.what;
        EXPECT_EQ(fade.currentValue().toDouble(), 1.0) << road.what;
    }
}

TEST_F(AnimationClockTest, APacedStepWakesTheAppOnlyWhenItIsDue) {
    int steps = 0;
    ClockTick tick([&] { ++steps; });
    const quint64 ticks = clock.ticks();
    QElapsedTimer elapsed;
    elapsed.start();
    tick.start(50);
    ASSERT_TRUE(test::waitUntil([&] { return steps >= 6; }, 5000));
    EXPECT_LE(steps, elapsed.elapsed() / 50 + 1) << "never more often than its period";
    EXPECT_LE(clock.ticks() - ticks, quint64(steps) + 1) << "no wake-up between its steps";
    tick.stop();
    const int stopped = steps;
    test::runFor(200);
    EXPECT_EQ(steps, stopped);
}

TEST_F(AnimationClockTest, AStepDueNearAnAnimationFrameIsTakenOnIt) {
    auto turn = endless();
    int frames = 0;
    QObject::connect(turn.get(), &QVariantAnimation::valueChanged, [&] { ++frames; });
    turn->start();
    ASSERT_TRUE(test::waitUntil([&] { return frames >= 2; }, 5000));
    int steps = 0;
    ClockTick tick([&] { ++steps; });
    tick.start(50);
    const quint64 ticks = clock.ticks();
    const int framesBefore = frames;
    ASSERT_TRUE(test::waitUntil([&] { return steps >= 8; }, 5000));
    // Each wake-up moved the animations: the steps brought none of their own.
    EXPECT_LE(clock.ticks() - ticks, quint64(frames - framesBefore) + 1);
    EXPECT_LT(steps, frames - framesBefore) << "the steps keep their own, slower pace";
}

TEST_F(AnimationClockTest, StepsRestWhileUnseenAndAreTakenTheMomentTheWindowIsSeen) {
    for (const Road &road : roads()) {
        int steps = 0;
        ClockTick tick([&] { ++steps; });
        tick.start(60'000);
        road.away(*window);
        tick.start(30);
        test::runFor(300);
        EXPECT_EQ(steps, 0) << road.what << ": started while unseen, it waits";
        road.back(*window);
        EXPECT_EQ(steps, 1) << road.what << ": taken inside the show";
        ASSERT_TRUE(test::waitUntil([&] { return steps >= 3; }, 5000)) << road.what;
    }
}

TEST_F(AnimationClockTest, WithoutTheClockStepsKeepTimeOnTheirOwn) {
    int steps = 0;
    ClockTick tick([&] { ++steps; });
    tick.start(20);
    ASSERT_TRUE(test::waitUntil([&] { return steps >= 2; }, 5000));
    // The app's root goes before the views it held: their steps go on by themselves.
    owned.reset();
    EXPECT_EQ(AnimationClock::current(), nullptr);
    int before = steps;
    EXPECT_TRUE(test::waitUntil([&] { return steps >= before + 2; }, 5000));
    // And a view on its own, with no app around it, steps all the same, hidden or not.
    int alone = 0;
    ClockTick own([&] { ++alone; });
    own.start(20);
    window->hide();
    EXPECT_TRUE(test::waitUntil([&] { return alone >= 2; }, 5000));
}

} // namespace
