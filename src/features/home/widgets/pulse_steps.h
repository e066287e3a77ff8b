#pragma once

#include "ui/animation_clock.h"

// How the home screen's 3-second pulse moves each part of the map: the cycle, the steps each
// moving part takes through it, and how often the pulse must step for each to move as it should.
// A part shows only whole steps of its own, each a fraction of a pixel, so a step of the pulse
// that stays within one of them changes nothing of that part. The rounding is to the nearest step,
// not down: a pulse stepped at a part's own period lands on a new step each time, whatever the
// clock's jitter.
class PulseSteps {
public:
    PulseSteps() = delete;

    static constexpr int kCycleMs = 3000;

    // The rings grow by 20 pixels a cycle, in 60 steps.
    static constexpr int kRingSteps = 60;
    // The dashes march two of their 14-pixel periods a cycle, a third of a pixel a step.
    static constexpr double kDashPeriod = 14;
    static constexpr int kDashPeriodsPerCycle = 2;
    static constexpr int kDashStepsPerPixel = 3;
    static constexpr int kDashStepsPerPeriod = static_cast<int>(kDashPeriod) * kDashStepsPerPixel;
    static constexpr int kDashSteps = kDashStepsPerPeriod * kDashPeriodsPerCycle;

    // What moves on the map, each faster than the one before; the fastest that a frame shows sets
    // how often the pulse steps.
    enum class Motion { rings, dashes, spark };
    // How often the pulse steps for the motion, in the clock's whole milliseconds: the spark, which
    // runs the whole arc twice a cycle, on every animation frame; the dashes and the rings at each
    // step of theirs. A step of the dashes lasts 3000 / 84 ms, about 35.7: stepped every 36 ms the
    // pulse shows a new one each time, one time in about 125 the step after it.
    static constexpr int periodMs(Motion motion) {
        switch (motion) {
        case Motion::spark:
            return AnimationClock::kFrameMs;
        case Motion::dashes:
            return (2 * kCycleMs + kDashSteps) / (2 * kDashSteps);
        case Motion::rings:
            break;
        }
        return kCycleMs / kRingSteps;
    }

    // The rings' step at this phase of the pulse, 0 to kRingSteps - 1; a whole cycle is step 0
    // again.
    static int ringStep(double pulse);
    // The rings' phase, 0 to 1, in their steps.
    static double ringPhase(double pulse) { return static_cast<double>(ringStep(pulse)) / kRingSteps; }
    // The dashes' step within their period, 0 to kDashStepsPerPeriod - 1.
    static int dashStep(double pulse);
    // How far the dashes have marched along the arc, 0 to a period, in their steps.
    static double dashOffset(double pulse) {
        return static_cast<double>(dashStep(pulse)) / kDashStepsPerPixel;
    }
};
