#include "ui/animation_clock.h"

#include "ui/clock_tick.h"
#include "ui/widgets/seen_watch.h"

#include <QScopedValueRollback>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace {

// Qt keeps one animation driver a thread; this is the one it has been given.
thread_local AnimationClock *tCurrent = nullptr;

} // namespace

AnimationClock::AnimationClock(QWidget *window) : _seen(new SeenWatch(window)) {
    _monotonic.start();
    connect(_seen, &SeenWatch::seenChanged, this, &AnimationClock::_onSeenChanged);
    // The watch goes with its window; a window that goes first leaves the clock always seen.
    connect(_seen, &QObject::destroyed, this, [this] { _seen = nullptr; });
    if (tCurrent != nullptr) {
        qWarning("AnimationClock: this thread's app has a clock already; this one drives nothing");
        return;
    }
    tCurrent = this;
    install();
}

AnimationClock::~AnimationClock() {
    _timer.stop();
    const std::vector<ClockTick *> steps = _steps;
    for (ClockTick *tick : steps)
        tick->_leaveClock();
    if (tCurrent == this) {
        // Qt's own driver takes over whatever still runs.
        uninstall();
        tCurrent = nullptr;
    }
    if (_seen)
        disconnect(_seen, nullptr, this, nullptr);
}

AnimationClock *AnimationClock::current() {
    return tCurrent;
}

bool AnimationClock::seen() const {
    return _seen == nullptr || _seen->seen();
}

void AnimationClock::start() {
    QAnimationDriver::start();
    _nextFrame = _now() + kFrameMs;
    _schedule();
}

void AnimationClock::stop() {
    QAnimationDriver::stop();
    _schedule();
}

void AnimationClock::timerEvent(QTimerEvent *event) {
    if (event->timerId() != _timer.timerId()) {
        QAnimationDriver::timerEvent(event);
        return;
    }
    _tick(false);
}

void AnimationClock::_add(ClockTick *tick) {
    if (std::find(_steps.begin(), _steps.end(), tick) == _steps.end())
        _steps.push_back(tick);
    _retimed();
}

void AnimationClock::_remove(ClockTick *tick) {
    std::erase(_steps, tick);
    _retimed();
}

void AnimationClock::_retimed() {
    // A tick under way schedules the next itself once it has taken every step.
    if (!_inTick)
        _schedule();
}

void AnimationClock::_onSeenChanged(bool seen) {
    if (!seen) {
        _timer.stop();
        return;
    }
    // Brought to the present before the first frame: every animation to the time it is now,
    // every step taken now, due or not.
    _nextFrame = _now();
    _tick(true);
}

void AnimationClock::_tick(bool all) {
    if (_inTick)
        return;
    const QScopedValueRollback<bool> inTick(_inTick, true);
    ++_ticks;
    const qint64 now = _now();
    if (isRunning() && (all || now >= _nextFrame - 1)) {
        // Frames keep their cadence; a clock that fell behind (a busy moment) starts it again.
        _nextFrame = std::max(_nextFrame + kFrameMs, now + 1);
        advance();
    }
    // While frames run a step is taken on the frame nearest its time, at most half a frame early
    // or late, so it is painted and shown with the frame.
    const qint64 horizon = now + (isRunning() ? kFrameMs / 2 : 0);
    // A step may start, stop or delete other steps, or its own.
    const std::vector<ClockTick *> steps = _steps;
    for (ClockTick *tick : steps) {
        if (std::find(_steps.begin(), _steps.end(), tick) == _steps.end())
            continue;
        if (all || tick->_due <= horizon)
            tick->_take();
    }
    _schedule();
}

void AnimationClock::_schedule() {
    if (!seen()) {
        _timer.stop();
        return;
    }
    qint64 next = std::numeric_limits<qint64>::max();
    if (isRunning()) {
        next = _nextFrame;
    } else {
        for (const ClockTick *tick : _steps)
            next = std::min(next, tick->_due);
    }
    if (next == std::numeric_limits<qint64>::max()) {
        _timer.stop();
        return;
    }
    const qint64 delay = std::max<qint64>(0, next - _now());
    _timer.start(static_cast<int>(std::min<qint64>(delay, std::numeric_limits<int>::max())), Qt::PreciseTimer,
                 this);
}
