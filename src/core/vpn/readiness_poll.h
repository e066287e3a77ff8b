#pragma once

#include <QElapsedTimer>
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

// When the readiness poll probes. A freshly started tunnel usually works within a few dozen
// milliseconds, so for the quick phase at the start a probe also goes out on every quick tick
// while none is in flight; the regular ticks run from the start, each with a probe of its own,
// and the one after maxTicks ends the poll as run out.
struct ReadinessCadence {
    std::chrono::milliseconds interval{800};
    std::chrono::milliseconds quickPhase{2000};
    std::chrono::milliseconds quickInterval{50};
};

// Tells when a freshly started tunnel carries traffic: HTTPS requests through the tunnel's local
// proxy, the first one at the start, then as the cadence gives them. The first probe that passes
// ends the poll as ready; the 76th regular tick ends it as run out. Probes are not awaited by the
// timers, so several may be in flight; only the first to pass, while the poll still runs and its
// owner still wants it, counts.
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

    using Cadence = ReadinessCadence;
    // Applies from the next start.
    void setCadence(Cadence cadence) { _cadence = cadence; }
    const Cadence &cadence() const { return _cadence; }
    // Starts a new poll with its first probe; an earlier poll ends, and its probes still in
    // flight no longer count.
    void start(Handlers handlers);
    void stop();

private:
    void tick();
    void quickTick();
    void launchProbe();
    QCoro::Task<> runProbe(quint64 poll);

    QTimer *_timer;
    QTimer *_quickTimer;
    Cadence _cadence;
    QElapsedTimer _sinceStart;
    Handlers _handlers;
    int _ticks = 0;
    // Probes of the current poll not yet ended.
    int _inFlight = 0;
    quint64 _poll = 0;
};
