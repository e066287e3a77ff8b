#include "ui/clock_tick.h"

#include "ui/animation_clock.h"

#include <QTimerEvent>

#include <algorithm>

ClockTick::ClockTick(std::function<void()> step, QObject *parent) : QObject(parent), _step(std::move(step)) {}

ClockTick::~ClockTick() {
    stop();
}

void ClockTick::start(int periodMs) {
    periodMs = std::max(1, periodMs);
    if (_active && periodMs == _period)
        return;
    const bool wasActive = _active;
    _period = periodMs;
    _active = true;
    if (_clock == nullptr && !_own.isActive())
        _clock = AnimationClock::current();
    if (_clock == nullptr) {
        _own.start(_period, Qt::PreciseTimer, this);
        return;
    }
    const qint64 next = _clock->_now() + _period;
    // A new period takes effect at once; a step already due sooner stays due.
    _due = wasActive ? std::min(_due, next) : next;
    _clock->_add(this);
}

void ClockTick::stop() {
    _active = false;
    _own.stop();
    if (_clock != nullptr) {
        AnimationClock *clock = _clock;
        _clock = nullptr;
        clock->_remove(this);
    }
}

void ClockTick::timerEvent(QTimerEvent *event) {
    if (event->timerId() != _own.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    _step();
}

void ClockTick::_take() {
    const qint64 now = _clock->_now();
    // The cadence holds, a step taken a little early or late on an animation frame included.
    // After a pause (the window unseen, a busy moment), or a step taken well ahead of its time
    // (the window seen again), it starts again from now.
    const bool wellAhead = _due - now > _period / 2;
    _due += _period;
    if (_due <= now || wellAhead)
        _due = now + _period;
    _step();
}

void ClockTick::_leaveClock() {
    _clock = nullptr;
    if (_active)
        _own.start(_period, Qt::PreciseTimer, this);
}
