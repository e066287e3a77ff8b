#include "features/home/widgets/pulse_steps.h"

#include <cmath>

namespace {

// The step nearest to this phase of a cycle of `steps` steps, 0 to steps - 1; 0 for a phase
// that is not a number.
int nearestStep(double phase, int steps) {
    if (!std::isfinite(phase))
        return 0;
    const double step = std::fmod(std::round(std::fmod(phase, 1.0) * steps), double(steps));
    return step < 0 ? static_cast<int>(step) + steps : static_cast<int>(step);
}

} // namespace

int PulseSteps::ringStep(double pulse) {
    return nearestStep(pulse, kRingSteps);
}

int PulseSteps::dashStep(double pulse) {
    // The dashes' period comes round kDashPeriodsPerCycle times a cycle.
    return nearestStep(pulse, kDashSteps) % kDashStepsPerPeriod;
}
