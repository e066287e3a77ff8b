#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QPointer>

#include <functional>

class AnimationClock;

// A step taken every so many milliseconds on the app's animation clock, and so only while the
// app's window can be seen (see AnimationClock). For what moves at a pace of its own, slower than
// Qt's animations: it wakes the app only when a step is due. Without the app's clock (a view on
// its own, in a test) it keeps time on a timer of its own.
class ClockTick : public QObject {
public:
    explicit ClockTick(std::function<void()> step, QObject *parent = nullptr);
    ~ClockTick() override;

    // Steps every period from now on; a running tick keeps its cadence unless the period changes.
    void start(int periodMs);
    void stop();
    bool active() const { return _active; }
    int periodMs() const { return _period; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    friend class AnimationClock;
    // Taken by the clock at its tick, or by the tick's own timer.
    void _take();
    // The clock is going: the tick keeps time on its own from now on.
    void _leaveClock();

    std::function<void()> _step;
    int _period = 0;
    bool _active = false;
    // When the next step is due, on the clock's monotonic time.
    qint64 _due = 0;
    AnimationClock *_clock = nullptr;
    QBasicTimer _own;
};
