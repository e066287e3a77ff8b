// How each moving part of the map steps through the pulse's cycle, and how often the pulse steps
// for each: at a part's own period every step of the pulse shows a new step of that part.
#include "features/home/widgets/pulse_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Motion = PulseSteps::Motion;

TEST(PulseSteps, EachMotionStepsAtItsOwnPeriod) {
    EXPECT_EQ(PulseSteps::periodMs(Motion::spark), AnimationClock::kFrameMs) << "every animation frame";
    EXPECT_EQ(PulseSteps::periodMs(Motion::rings), 50);
    // A dashes' step lasts 3000 / (28 pixels × 3) ms, the period is its nearest whole millisecond.
    const double dashStepMs = 3000.0 / (28 * 3);
    EXPECT_EQ(PulseSteps::kDashSteps, 84);
    EXPECT_LE(std::abs(PulseSteps::periodMs(Motion::dashes) - dashStepMs), 0.5);
    EXPECT_LT(PulseSteps::periodMs(Motion::spark), PulseSteps::periodMs(Motion::dashes));
    EXPECT_LT(PulseSteps::periodMs(Motion::dashes), PulseSteps::periodMs(Motion::rings));
}

// Stepped at a part's period for a few cycles, the pulse shows a new step of that part every
// time: the rings' even with the clock's steps a few milliseconds early or late, the dashes' at
// most one skipped a cycle.
TEST(PulseSteps, APulseSteppedAtAPartsPeriodShowsANewStepEachTime) {
    const struct {
        Motion motion;
        int (*step)(double);
        int jitterMs;
        int mostSkippedACycle;
    } cases[] = {{Motion::rings, &PulseSteps::ringStep, 7, 0}, {Motion::dashes, &PulseSteps::dashStep, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.motion));
        const int period = PulseSteps::periodMs(c.motion);
        const int ticks = 4 * PulseSteps::kCycleMs / period;
        int skipped = 0;
        int previous = c.step(0);
        for (int tick = 1; tick <= ticks; ++tick) {
            // Early, late, early...
            const int jitter = tick % 2 == 0 ? c.jitterMs : -c.jitterMs;
            const double pulse = std::fmod(double(tick * period + jitter) / PulseSteps::kCycleMs, 1.0);
            const int step = c.step(pulse);
            EXPECT_NE(step, previous) << "tick " << tick << " shows no new step";
            const int steps =
                c.motion == Motion::rings ? PulseSteps::kRingSteps : PulseSteps::kDashStepsPerPeriod;
            const int moved = (step - previous + steps) % steps;
            skipped += moved > 1 ? moved - 1 : 0;
            previous = step;
        }
        EXPECT_LE(skipped, 4 * c.mostSkippedACycle);
    }
}

TEST(PulseSteps, PhasesRoundToTheNearestStep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double pulse;
        int ringStep;
        double dashOffset;
    } cases[] = {
        {0, 0, 0},
        {0.25, 15, 7},
        {0.5, 30, 0},
        {0.1, 6, 8.0 / 3},
        // Less than half a step on rounds down, more rounds up: 0.4 of a rings' step is 0.56 of
        // a dashes' step.
        {0.5 + 0.4 / 60, 30, 1.0 / 3},
        {0.5 + 0.6 / 60, 31, 1.0 / 3},
        {0.5 + 0.1 / 84, 30, 0},
        {0.5 + 0.4 / 84, 30, 0},
        {0.5 + 1.0 / 84, 31, 1.0 / 3},
        // The end of the cycle is its start.
        {0.9999, 0, 0},
        {1.0, 0, 0},
        {nan, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pulse);
        EXPECT_EQ(PulseSteps::ringStep(c.pulse), c.ringStep);
        EXPECT_DOUBLE_EQ(PulseSteps::ringPhase(c.pulse), c.ringStep / 60.0);
        EXPECT_NEAR(PulseSteps::dashOffset(c.pulse), c.dashOffset, 1e-9);
    }
}

} // namespace
