#include "features/home/map_pulse.h"

#include "features/home/widgets/world_map_widget.h"

MapPulse::MapPulse(QObject *parent) : QObject(parent) {
    _monotonic.start();
    _clock = [this] { return _monotonic.elapsed(); };
    // A coarse timer would let the spark's frames drift by several milliseconds each.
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
        }
        return;
    }
    if (!running()) {
        _runStartedAt = _clock();
        _frames.start(*interval);
        _step();
    } else if (_frames.interval() != *interval) {
        _frames.setInterval(*interval);
    }
}

void MapPulse::_step() {
    if (_map)
        _map->setPulse(value());
}
