/*
 * Turns elapsed running time into a repeating phase and passes it to the map. Changes of map,
 * cover, visibility or motion all end in _sync, which alone starts and stops the tick; each tick
 * then calls _step.
 */
#include "features/home/map_pulse.h"

#include "features/home/widgets/pulse_steps.h"
#include "features/home/widgets/world_map_widget.h"
#include "ui/clock_tick.h"

MapPulse::MapPulse(QObject *parent) : QObject(parent), _tick(new ClockTick([this] { _step(); }, this)) {
    _monotonic.start();
    _clock = [this] { return _monotonic.elapsed(); };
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
            // Cleared first, so that _sync asks nothing of a widget being destroyed.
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
    return _tick->active();
}

int MapPulse::frameMs() const {
    return _tick->periodMs();
}

// With 1000 ms held, a run begun at 5000 and the clock at 7500, this gives 3500.
qint64 MapPulse::_elapsedMs() const {
    return _heldMs + (running() ? _clock() - _runStartedAt : 0);
}

double MapPulse::value() const {
    return static_cast<double>(_elapsedMs() % PulseSteps::kCycleMs) / PulseSteps::kCycleMs;
}

void MapPulse::_sync() {
    const std::optional<int> interval =
        _map && _map->seen() && !_covered ? _map->pulseIntervalMs() : std::nullopt;
    if (!interval) {
        if (running()) {
            // Taken before the tick stops: afterwards running() is false and the current run would
            // no longer count.
            _heldMs = _elapsedMs();
            _tick->stop();
        }
        return;
    }
    if (running()) {
        // Only the interval changes; the run's start stays, so the phase does not jump.
        _tick->start(*interval);
        return;
    }
    _runStartedAt = _clock();
    _tick->start(*interval);
    _step();
}

void MapPulse::_step() {
    if (_map)
        _map->setPulse(value());
}
