#include "features/home/map_pulse.h"

#include "features/home/widgets/world_map_widget.h"

#include <QAbstractAnimation>

// Runs until stopped, called on every tick of the clock that drives all of the app's animations.
class MapPulse::SharedTick : public QAbstractAnimation {
public:
    explicit SharedTick(MapPulse *pulse) : QAbstractAnimation(pulse), _pulse(pulse) {}
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int) override { _pulse->_step(); }

private:
    MapPulse *_pulse;
};

MapPulse::MapPulse(QObject *parent) : QObject(parent), _shared(new SharedTick(this)) {
    _monotonic.start();
    _clock = [this] { return _monotonic.elapsed(); };
    // A coarse timer would let the dots' steps drift by several milliseconds each.
    _frames.setTimerType(Qt::PreciseTimer);
    connect(&_frames, &QTimer::timeout, this, &MapPulse::_step);
}

void MapPulse::setMap(WorldMapWidget *map) {
    if (map == _map)
        return;
    if (_map)
        disconnect(_map, nullptr, this, nullptr);
    _map = map;
    if (map) {
        connect(map, &WorldMapWidget::seenChanged, this, &MapPulse::_sync);
        connect(map, &WorldMapWidget::motionChanged, this, &MapPulse::_sync);
        // Told from inside the widget's destructor, while the weak pointer still holds it.
        connect(map, &QObject::destroyed, this, [this] {
            _map = nullptr;
            _sync();
        });
    }
    _sync();
}

void MapPulse::setCovered(bool covered) {
    if (covered == _covered)
        return;
    _covered = covered;
    _sync();
}

bool MapPulse::running() const {
    return _frames.isActive() || _shared->state() == QAbstractAnimation::Running;
}

qint64 MapPulse::_elapsedMs() const {
    return _heldMs + (running() ? _clock() - _runStartedAt : 0);
}

double MapPulse::value() const {
    return static_cast<double>(_elapsedMs() % kCycleMs) / kCycleMs;
}

void MapPulse::_sync() {
    const std::optional<int> interval =
        _map && _map->seen() && !_covered ? _map->pulseIntervalMs() : std::nullopt;
    if (!interval) {
        if (running()) {
            _heldMs = _elapsedMs();
            _frames.stop();
            _shared->stop();
        }
        return;
    }
    if (!running()) {
        _runStartedAt = _clock();
        _stepEvery(*interval);
        _step();
    } else if (_interval != *interval) {
        _stepEvery(*interval);
    }
}

void MapPulse::_stepEvery(int interval) {
    _interval = interval;
    // The shared tick comes about sixty times a second while anything animates: often enough for
    // the spark and the dashes, and their steps then share the spinner's paint. The dots alone
    // step far less often and wake the app only for themselves.
    if (interval < WorldMapWidget::kDotFrameMs) {
        _frames.stop();
        if (_shared->state() != QAbstractAnimation::Running)
            _shared->start();
    } else {
        _shared->stop();
        _frames.start(interval);
    }
}

void MapPulse::_step() {
    if (_map)
        _map->setPulse(value());
}
