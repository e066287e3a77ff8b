#include "core/vpn/readiness_poll.h"

#include "core/common/detached_task.h"
#include "core/common/http_client.h"
#include "core/common/lifetime_guard.h"
#include "core/common/socket_connect.h"
#include "core/common/timed_waiter.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

QCoro::Task<bool> ReadinessPoll::accepts(quint16 port, std::chrono::milliseconds limit) {
    QTcpSocket socket;
    auto connecting = SocketConnect::within(socket, QStringLiteral("127.0.0.1"), port, limit);
    const bool connected = co_await std::move(connecting);
    socket.abort();
    co_return connected;
}

QCoro::Task<std::optional<qint64>> ReadinessPoll::measureThroughProxy(QUrl url, quint16 proxyPort) {
    const Limits limits;
    return measureThroughProxy(std::move(url), proxyPort, limits);
}

QCoro::Task<std::optional<qint64>> ReadinessPoll::measureThroughProxy(QUrl url, quint16 proxyPort,
                                                                      Limits limits) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The connection limit covers only reaching the local proxy...
    auto reaching = accepts(proxyPort, limits.connect);
    if (!co_await std::move(reaching)) {
        co_return std::nullopt;
    }

    HttpRequest request;
    request.url = std::move(url);
    request.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxyPort);
    // ...and everything up to the response head, across the tunnel, has the head limit.
    request.headDeadline = limits.head;
    try {
        auto streaming = HttpClient::stream(request, [](const QByteArray &) { return true; });
        const HttpHead head = co_await std::move(streaming);
        if (head.status == 200)
            co_return stopwatch.elapsed();
    } catch (...) {
    }
    co_return std::nullopt;
}

ReadinessPoll::ReadinessPoll(QObject *parent)
    : QObject(parent), _timer(new QTimer(this)), _quickTimer(new QTimer(this)) {
    // A coarse timer may move an 800 ms tick by 5 %, which a connect would wait on.
    _timer->setTimerType(Qt::PreciseTimer);
    _quickTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(_timer, &QTimer::timeout, this, &ReadinessPoll::tick);
    QObject::connect(_quickTimer, &QTimer::timeout, this, &ReadinessPoll::quickTick);
}

void ReadinessPoll::start(Handlers handlers) {
    stop();
    _handlers = std::move(handlers);
    _ticks = 0;
    _inFlight = 0;
    _watching = bool(_handlers.accepting);
    _sinceStart.start();
    _timer->start(_cadence.interval);
    _quickTimer->start(_cadence.quickInterval);
    if (_watching)
        detached::start(watchProxy(_poll));
    else
        quickTick();
}

void ReadinessPoll::stop() {
    _timer->stop();
    _quickTimer->stop();
    ++_poll;
}

void ReadinessPoll::tick() {
    ++_ticks;
    if (!_handlers.stillWanted()) {
        stop();
        return;
    }
    if (_ticks > maxTicks) {
        stop();
        _handlers.onRanOut();
        return;
    }
    // Whatever is in flight: a probe that hangs never holds back the next one.
    launchProbe();
}

bool ReadinessPoll::inQuickPhase() const {
    return _sinceStart.elapsed() < _cadence.quickPhase.count();
}

void ReadinessPoll::quickTick() {
    if (!inQuickPhase()) {
        _quickTimer->stop();
        return;
    }
    if (!_handlers.stillWanted()) {
        stop();
        return;
    }
    if (_inFlight == 0 && !_watching)
        launchProbe();
}

QCoro::Task<> ReadinessPoll::watchProxy(quint64 poll) {
    const LifetimeGuard self(this);
    // A copy: a new start replaces the handlers while a try is under way.
    const std::function<QCoro::Task<bool>()> accepting = _handlers.accepting;
    while (true) {
        bool accepts = false;
        try {
            auto trying = accepting();
            accepts = co_await std::move(trying);
        } catch (...) {
            // A try that fails is a refusal.
        }
        if (!self || _poll != poll)
            co_return;
        if (!_handlers.stillWanted()) {
            stop();
            co_return;
        }
        if (accepts || !inQuickPhase()) {
            _watching = false;
            if (accepts && _inFlight == 0)
                launchProbe();
            co_return;
        }
        co_await TimedWaiter::sleep(_cadence.portRetry);
        if (!self || _poll != poll)
            co_return;
    }
}

void ReadinessPoll::launchProbe() {
    ++_inFlight;
    // Not awaited: the timers go on while it runs.
    detached::start(runProbe(_poll));
}

QCoro::Task<> ReadinessPoll::runProbe(quint64 poll) {
    const LifetimeGuard self(this);
    std::optional<qint64> elapsed;
    try {
        auto measuring = _handlers.probe();
        elapsed = co_await std::move(measuring);
    } catch (...) {
        // A probe that fails is one that did not pass.
    }
    if (!self || _poll != poll)
        co_return;
    --_inFlight;
    if (!elapsed || !_handlers.stillWanted())
        co_return;
    stop();
    _handlers.onReady();
}
