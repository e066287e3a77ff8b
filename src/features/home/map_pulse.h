#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>

class ClockTick;
class WorldMapWidget;

// The home screen's 3-second pulse, 0 to 1 and again, which moves the dashboard map's rings,
// spark and dashes. It runs only while the map is shown on its page with no panel over it and
// something on the map pulses; then it hands each step straight to the map, as often as the map's
// moving parts need, on the app's animation clock (which also rests while the window cannot be
// seen, and puts a step of the spark on the same frame as a turn of a spinner). Stopped, it holds
// its phase and goes on from there, and the map gets the phase at once when it runs again.
class MapPulse : public QObject {
    Q_OBJECT
public:
    explicit MapPulse(QObject *parent = nullptr);

    // The map the pulse moves: the current dashboard's, or none.
    void setMap(WorldMapWidget *map);
    // Whether a panel lies over the map (the locations drawer, the settings).
    void setCovered(bool covered);

    double value() const;
    bool running() const;
    // How often the map's moving parts ask to step, while running (see PulseSteps).
    int frameMs() const;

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

    QPointer<WorldMapWidget> _map;
    bool _covered = false;
    ClockTick *_tick;
    std::function<qint64()> _clock;
    QElapsedTimer _monotonic;
    // The running time before the current run, and the clock's reading when the run began.
    qint64 _heldMs = 0;
    qint64 _runStartedAt = 0;
};
