/*
 * Turns the time since start() into text and wakes itself at each whole second of that span
 * through a single-shot timer, which _tick() arms again. start() emits nothing itself, so its
 * caller has to show the new text.
 */
#include "features/home/connection_clock.h"

#include <QTimer>

#include <algorithm>

ConnectionClock::ConnectionClock(std::function<DateTime()> now, QObject *parent)
    : QObject(parent), _now(std::move(now)), _timer(new QTimer(this)) {
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, [this] {
        if (_tick())
            emit changed();
    });
}

void ConnectionClock::start() {
    _since = _now();
    _tick();
}

void ConnectionClock::stop() {
    _timer->stop();
    _since.reset();
    _text = QStringLiteral("00:00:00");
}

void ConnectionClock::setSeen(bool seen) {
    if (seen == _seen)
        return;
    _seen = seen;
    if (!seen)
        _timer->stop();
    else if (_tick())
        emit changed();
}

bool ConnectionClock::_tick() {
    if (!_since)
        return false;
    // With 2,345 ms elapsed the timer gets 1000 - 345 = 655 ms. A system clock set back gives a
    // negative span, which counts as 0 here and in format().
    const qint64 micros = _now().microsecondsSinceEpoch() - _since->microsecondsSinceEpoch();
    // At the next whole second of the connection, not a second from whenever this ran.
    if (_seen)
        _timer->start(static_cast<int>(1000 - std::max<qint64>(0, micros / 1000) % 1000));
    const QString text = format(std::chrono::seconds(micros / 1'000'000));
    if (text == _text)
        return false;
    _text = text;
    return true;
}

QString ConnectionClock::format(std::chrono::seconds elapsed) {
    const qint64 total = std::max<qint64>(0, elapsed.count());
    const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    // 3,725 s gives 1, 62 % 60 = 2 and 5: "01:02:05".
    return two(total / 3600) + QLatin1Char(':') + two(total / 60 % 60) + QLatin1Char(':') + two(total % 60);
}
