#pragma once

#include <QAbstractAnimation>
#include <QBasicTimer>
#include <QElapsedTimer>

#include <vector>

class ClockTick;
class QWidget;
class SeenWatch;

// The one clock that moves whatever only draws in the app: Qt's animations (the spinners, fades,
// slides and rows' animations, through the animation driver it installs in place of Qt's own)
// and the app's own paced steps (ClockTick: the map's pulse, a list's rows). It ticks only while
// the app's window can be seen, shown and neither hidden to the notification area nor minimised,
// however the window came to be hidden and whatever starts while it is: an animation begun or a
// state that changed meanwhile costs nothing until then. The moment the window can be seen again
// every animation is brought to the present and every step is taken, before the first frame is
// painted. A step that falls due near an animation frame is taken on that frame, so that one pass
// paints and shows both.
//
// Qt's animation driver is one per thread: the app's root makes the one clock, for its life.
class AnimationClock : public QAnimationDriver {
    Q_OBJECT
public:
    // Qt's animations step this often while any runs.
    static constexpr int kFrameMs = 16;

    explicit AnimationClock(QWidget *window);
    ~AnimationClock() override;

    // The clock of this thread's app, if it has made one.
    static AnimationClock *current();

    bool seen() const;
    // How often it has ticked: each tick moves the animations due, the steps due, or both.
    quint64 ticks() const { return _ticks; }

protected:
    void start() override;
    void stop() override;
    void timerEvent(QTimerEvent *event) override;

private:
    friend class ClockTick;
    void _add(ClockTick *tick);
    void _remove(ClockTick *tick);
    // The step's period changed, or it started again: the next tick may come sooner.
    void _retimed();
    void _onSeenChanged(bool seen);
    void _tick(bool all);
    void _schedule();
    qint64 _now() const { return _monotonic.elapsed(); }

    SeenWatch *_seen;
    QElapsedTimer _monotonic;
    QBasicTimer _timer;
    std::vector<ClockTick *> _steps;
    // When the next frame of Qt's animations is due, on the monotonic clock.
    qint64 _nextFrame = 0;
    bool _inTick = false;
    quint64 _ticks = 0;
};
