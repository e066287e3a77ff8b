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
// and the one after maxTicks ends the poll as run out. While the poll watches for the local proxy
// to accept, a refused try is followed by the next after portRetry.
struct ReadinessCadence {
    std::chrono::milliseconds interval{800};
    std::chrono::milliseconds quickPhase{2000};
    std::chrono::milliseconds quickInterval{50};
    std::chrono::milliseconds portRetry{2};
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

    // Whether a TCP connection to the loopback port opens within the limit; it is closed again at
    // once. The probe's first step.
    static QCoro::Task<bool> accepts(quint16 port, std::chrono::milliseconds limit);

    using Probe = std::function<QCoro::Task<std::optional<qint64>>()>;
    struct Handlers {
        Probe probe;
        // Whether the local proxy that the probes go through accepts a connection now. When set,
        // the poll starts by watching it instead of probing, and sends the first probe the moment
        // it accepts: until then a probe could only fail at its first step, and the next quick
        // tick would come up to a quick interval after the tunnel could have passed. The watch
        // ends with the quick phase; the regular ticks probe whatever it says.
        std::function<QCoro::Task<bool>()> accepting;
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
    // Starts a new poll with its first probe (or its watch for the local proxy); an earlier poll
    // ends, and its probes still in flight no longer count.
    void start(Handlers handlers);
    void stop();

private:
    void tick();
    void quickTick();
    void launchProbe();
    QCoro::Task<> runProbe(quint64 poll);
    QCoro::Task<> watchProxy(quint64 poll);
    bool inQuickPhase() const;

    QTimer *_timer;
    QTimer *_quickTimer;
    Cadence _cadence;
    QElapsedTimer _sinceStart;
    Handlers _handlers;
    int _ticks = 0;
    // Probes of the current poll not yet ended.
    int _inFlight = 0;
    // The current poll still waits for the local proxy to accept: no quick probe goes out.
    bool _watching = false;
    quint64 _poll = 0;
};
