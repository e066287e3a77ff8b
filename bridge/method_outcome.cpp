/*
 * Guards the optional answer that value() and the error readers all go through.
 */
#include "bridge/method_outcome.h"

#include <stdexcept>

namespace bridge {

const MethodAnswer &MethodOutcome::answer() const {
    if (!_answer)
        throw std::logic_error("No handler was registered, so there is no answer");
    return *_answer;
}

} // namespace bridge
