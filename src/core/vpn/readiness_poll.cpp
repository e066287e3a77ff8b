#include "core/vpn/readiness_poll.h"

#include "core/common/detached_task.h"
#include "core/common/http_client.h"
#include "core/common/socket_connect.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A TCP connection to the loopback port opens within the limit; it is closed again at once.
QCoro::Task<bool> reachable(quint16 port, std::chrono::milliseconds limit) {
    QTcpSocket socket;
    auto connecting = SocketConnect::within(socket, QStringLiteral("127.0.0.1"), port, limit);
    const bool connected = co_await std::move(connecting);
    socket.abort();
    co_return connected;
}

} // namespace

QCoro::Task<std::optional<qint64>> ReadinessPoll::measureThroughProxy(QUrl url, quint16 proxyPort) {
    const Limits limits;
    return measureThroughProxy(std::move(url), proxyPort, limits);
}

QCoro::Task<std::optional<qint64>> ReadinessPoll::measureThroughProxy(QUrl url, quint16 proxyPort,
                                                                      Limits limits) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The connection limit covers only reaching the local proxy...
    auto reaching = reachable(proxyPort, limits.connect);
    if (!co_await std::move(reaching))
        co_return std::nullopt;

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
    _sinceStart.start();
    _timer->start(_cadence.interval);
    _quickTimer->start(_cadence.quickInterval);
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

void ReadinessPoll::quickTick() {
    if (_sinceStart.elapsed() >= _cadence.quickPhase.count()) {
        _quickTimer->stop();
        return;
    }
    if (!_handlers.stillWanted()) {
        stop();
        return;
    }
    if (_inFlight == 0)
        launchProbe();
}

void ReadinessPoll::launchProbe() {
    ++_inFlight;
    // Not awaited: the timers go on while it runs.
    detached::start(runProbe(_poll));
}

QCoro::Task<> ReadinessPoll::runProbe(quint64 poll) {
    QPointer<ReadinessPoll> self(this);
    std::optional<qint64> elapsed;
    try {
        auto measuring = _handlers.probe();
        elapsed = co_await std::move(measuring);
    } catch (...) {
        // A probe that fails is one that did not pass.
    }
    if (!self || self->_poll != poll)
        co_return;
    --_inFlight;
    if (!elapsed || !_handlers.stillWanted())
        co_return;
    stop();
    _handlers.onReady();
}
