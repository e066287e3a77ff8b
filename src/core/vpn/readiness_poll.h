#pragma once

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

// Reaching the local proxy is quick or broken; the CONNECT answer and the TLS handshake cross the
// whole path to the server, which can be slow while the tunnel works, so they share the wait for
// the response head.
struct ReadinessLimits {
    std::chrono::milliseconds connect{std::chrono::seconds(4)};
    std::chrono::milliseconds head{std::chrono::seconds(8)};
};

// Tells when a freshly started tunnel carries traffic: on every tick of a timer, an HTTPS request
// through the tunnel's local proxy. The first probe that passes ends the poll as ready; the 76th
// tick ends it as run out. Probes are not awaited by the timer, so several may be in flight; only
// the first to pass, while the poll still runs and its owner still wants it, counts.
class ReadinessPoll : public QObject {
    Q_OBJECT
public:
    static constexpr int maxTicks = 75;

    using Limits = ReadinessLimits;

    // The elapsed milliseconds of a GET of `url` through the HTTP proxy at 127.0.0.1:proxyPort
    // whose answer is 200; none for any other answer, a time-out or an error. The body is read to
    // its end (without a limit of its own) and dropped.
    static QCoro::Task<std::optional<qint64>> measureThroughProxy(QUrl url, quint16 proxyPort, Limits limits);
    // With the default limits (an overload: GCC 12 destroys an aggregate default argument twice
    // when the call is awaited).
    static QCoro::Task<std::optional<qint64>> measureThroughProxy(QUrl url, quint16 proxyPort);

    using Probe = std::function<QCoro::Task<std::optional<qint64>>()>;
    struct Handlers {
        Probe probe;
        // Checked on every tick and when a probe passes: false ends the poll without a word.
        std::function<bool()> stillWanted;
        std::function<void()> onReady;
        std::function<void()> onRanOut;
    };

    explicit ReadinessPoll(QObject *parent = nullptr);

    // 800 ms unless set.
    void setInterval(std::chrono::milliseconds interval) { _interval = interval; }
    // Starts a new poll; an earlier one ends, and its probes still in flight no longer count.
    void start(Handlers handlers);
    void stop();

private:
    void tick();
    QCoro::Task<> runProbe(quint64 poll);

    QTimer *_timer;
    std::chrono::milliseconds _interval{800};
    Handlers _handlers;
    int _ticks = 0;
    quint64 _poll = 0;
};
