#pragma once

#include "core/common/date_time.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

// How long the tunnel has been up, as the dashboard shows it ("HH:MM:SS"). It steps at each whole
// second of the connection while it can be seen; while it cannot, nothing shows it and it holds
// still, and the moment it is seen again it reads the time as it is.
class ConnectionClock : public QObject {
    Q_OBJECT
public:
    explicit ConnectionClock(std::function<DateTime()> now, QObject *parent = nullptr);

    // Counts from now.
    void start();
    // Back to "00:00:00".
    void stop();
    bool running() const { return _since.has_value(); }
    void setSeen(bool seen);
    const QString &text() const { return _text; }

    // Whole hours, minutes and seconds, each of at least two digits; the hours never wrap.
    static QString format(std::chrono::seconds elapsed);

signals:
    // The text moved on.
    void changed();

private:
    // Reads the time and, while seen, waits for the next whole second; whether the text moved.
    bool _tick();

    std::function<DateTime()> _now;
    std::optional<DateTime> _since;
    QString _text = QStringLiteral("00:00:00");
    QTimer *_timer;
    bool _seen = true;
};
