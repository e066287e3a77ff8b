#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class WorldMapWidget;

// The home screen's 3-second pulse, 0 to 1 and again, which moves the dashboard map's rings,
// spark and dashes. Its clock runs only while the map can be seen (shown, in a window neither
// hidden nor minimised, with no panel over it) and something on the map pulses; then it hands
// each step straight to the map, as often as the map's moving parts need. Stopped, it holds its
// phase and goes on from there, and the map gets the phase at once when it can be seen again.
// The fast parts (the spark, the dashes) step on the animations' shared tick, so that a step and
// a turn of the connect button's spinner are painted and shown together, once.
class MapPulse : public QObject {
    Q_OBJECT
public:
    static constexpr int kCycleMs = 3000;

    explicit MapPulse(QObject *parent = nullptr);

    // The map the pulse moves: the current dashboard's, or none.
    void setMap(WorldMapWidget *map);
    // Whether a panel lies over the map (the locations drawer, the settings).
    void setCovered(bool covered);

    double value() const;
    bool running() const;
    // How often the map's moving parts ask to step, while running.
    int frameMs() const { return _interval; }

#ifndef ZELMO_PRODUCTION
    // The clock the phase is read from, in milliseconds (a monotonic clock unless a test sets one).
    void setClockForTesting(std::function<qint64()> milliseconds) {
        _heldMs = _elapsedMs();
        _clock = std::move(milliseconds);
        _runStartedAt = _clock();
    }
#endif

private:
    qint64 _elapsedMs() const;
    void _sync();
    void _step();
    // Steps every interval from now on: on a timer of its own, or on the shared tick.
    void _stepEvery(int interval);

    class SharedTick;

    QPointer<WorldMapWidget> _map;
    bool _covered = false;
    QTimer _frames;
    SharedTick *_shared;
    int _interval = 0;
    std::function<qint64()> _clock;
    QElapsedTimer _monotonic;
    // The running time before the current run, and the clock's reading when the run began.
    qint64 _heldMs = 0;
    qint64 _runStartedAt = 0;
};
