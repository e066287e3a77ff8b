/*
 * Measures the latency of each server and keeps the results for the views, which learn of them
 * through changed(). Both the timer and the callers reach _refreshAll, which lets one operation
 * hold _running at a time and hands over to _runRefresh. That sweep stops the engine, fetches
 * endpoints if none are kept, matches them to the servers, starts the engine with one tag per
 * server and measures one server after another. The steps are coroutines that can outlive the
 * controller, so they look at a LifetimeGuard after waiting before they touch a member again.
 */
#include "features/home/server_ping_controller.h"

#include "core/api/user_api.h"
#include "core/common/await_future.h"
#include "core/common/detached_task.h"
#include "core/common/http_session.h"
#include "core/common/lifetime_guard.h"
#include "core/storage/preferences.h"
#include "core/vpn/ping_service.h"
#include "core/vpn/real_delay_test.h"
#include "core/vpn/subscription_service.h"

#include <QHash>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

// Ends a sweep early at one of its checks of the cancel flag (or when nothing is to be measured).
struct Stopped {};

// Compares coordinates rounded to a tenth of a degree, so small differences between lookups do not
// count as a move: 52.52 and 52.49 both round to 525 and are equal, 52.56 gives 526 and is not.
// The city must match exactly.
bool sameGeo(const ServerGeo &a, const ServerGeo &b) {
    const auto tenths = [](double value) { return std::lround(value * 10); };
    return tenths(a.lat) == tenths(b.lat) && tenths(a.lon) == tenths(b.lon) && a.city == b.city;
}

} // namespace

ServerPingController::ServerPingController(QObject *parent)
    : QObject(parent), _ping(std::make_shared<PingService>()) {
    PingService::current = _ping.get();
    detached::start(_restoreActivityTimes());
}

ServerPingController::~ServerPingController() {
    dispose();
}

// The engine knows an endpoint only by this tag (id 7 gives "server-7"), so the endpoint list and
// the measurement must both take it from here.
QString ServerPingController::_tagFor(qint64 id) {
    return QStringLiteral("server-") + QString::number(id);
}

#ifndef ZELMO_PRODUCTION
void ServerPingController::setRefreshIntervalForTesting(std::chrono::milliseconds interval) {
    _refreshInterval = interval;
    // Without a timer the value simply waits for start(), which reads _refreshInterval.
    if (_timer != nullptr)
        _timer->setInterval(interval);
}

void ServerPingController::recordResultForTesting(qint64 id, std::optional<int> ms) {
    _pings[id] = ms;
    _notify();
}

void ServerPingController::setTunnelMeasurementForTesting(TunnelMeasurement measurement) {
    _tunnelMeasurementForTesting = std::move(measurement);
}
#endif

void ServerPingController::_notify() {
    // Counted before the signal, so a slot that reads revision() already gets the new number.
    ++_revision;
    if (!_disposed)
        emit changed();
}

void ServerPingController::start(QList<Server> servers) {
    if (_disposed)
        return;
    _servers = std::move(servers);
    // A second start() must not leave the earlier timer ticking beside the new one.
    delete _timer;
    _timer = nullptr;
    detached::start(_refreshAll());
    _timer = new QTimer(this);
    _timer->setInterval(_refreshInterval);
    QObject::connect(_timer, &QTimer::timeout, this, [this] {
        // The periodic sweep ignores a failure; the next tick tries again.
        auto sweep = [](QPointer<ServerPingController> self) -> QCoro::Task<> {
            try {
                if (self)
                    co_await self->_refreshAll();
            } catch (...) {
            }
        };
        // The pointer is passed as a parameter because the coroutine frame keeps its own copy of
        // it; a capture would live in the lambda object, which is gone once this slot returns.
        detached::start(sweep(this));
    });
    _timer->start();
}

void ServerPingController::setServers(QList<Server> servers) {
    _servers = std::move(servers);
}

QCoro::Task<> ServerPingController::checkNow(std::optional<qint64> id) {
    if (id)
        co_await _refreshConnected(*id);
    else
        co_await _refreshAll();
}

QCoro::Task<> ServerPingController::refreshNow() {
    co_await _refreshAll();
}

class ServerPingController::OperationScope {
public:
    explicit OperationScope(ServerPingController *owner)
        : _owner(owner), _ownerAlive(owner), _operation(owner->_beginOperation()) {}
    ~OperationScope() {
        // With the controller gone there is no _running left to clear, but the waiters still need
        // the promise finished.
        if (_ownerAlive)
            _owner->_endOperation(_operation);
        else
            _operation->finish();
    }
    // A copy would end the same operation a second time.
    OperationScope(const OperationScope &) = delete;
    OperationScope &operator=(const OperationScope &) = delete;

private:
    ServerPingController *_owner;
    LifetimeGuard _ownerAlive;
    std::shared_ptr<QPromise<void>> _operation;
};

std::shared_ptr<QPromise<void>> ServerPingController::_beginOperation() {
    auto operation = std::make_shared<QPromise<void>>();
    operation->start();
    _running = operation;
    return operation;
}

void ServerPingController::_endOperation(const std::shared_ptr<QPromise<void>> &operation) {
    // Only the operation that holds the slot may empty it. The slot is emptied before the promise
    // finishes, so a waiter that wakes finds it free and can begin its own operation.
    if (_running == operation)
        _running.reset();
    operation->finish();
}

QCoro::Task<> ServerPingController::_waitForRunning() {
    if (!_running)
        co_return;
    // Taken into the frame before the wait, since _running is reset while this coroutine is
    // suspended.
    QFuture<void> running = _running->future();
    co_await Await::future(running);
}

QCoro::Task<> ServerPingController::_refreshAll() {
    if (_servers.isEmpty() || _disposed)
        co_return;
    const LifetimeGuard self(this);
    if (_running) {
        co_await _waitForRunning();
        co_return;
    }
    // Nothing is awaited between the test of _running and this line, so two callers cannot both
    // find the slot free.
    const OperationScope operation(this);
    co_await _runRefresh(false);
}

void ServerPingController::_resetProgress() {
    _currentServerId.reset();
    _progressDone = 0;
    _progressTotal = 0;
    _checking = false;
    _cancelRequested = false;
}

QCoro::Task<> ServerPingController::_runRefresh(bool bustCache) {
    const LifetimeGuard self(this);
    // The frame's own share keeps the engine object alive across the waits, even if the controller
    // is destroyed meanwhile.
    const std::shared_ptr<PingService> ping = _ping;
    _cancelRequested = false;
    _checking = true;
    _progressDone = 0;
    _progressTotal = 0;
    _notify();

    // Every way out: the engine stopped when the sweep was cancelled, the progress reset.
    const auto finish = [&]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // Read before _resetProgress(), which clears the flag.
        if (_cancelRequested)
            co_await ping->stop();
        if (!self)
            co_return;
        _resetProgress();
        _notify();
    };

    // A catch block cannot co_await, so the failure is kept here and thrown again once finish()
    // has run.
    std::exception_ptr failure;
    try {
        // Stopped first, so that the engine later comes up with the endpoints of this sweep.
        co_await ping->stop();
        co_await PingService::killOrphaned();
        if (!self)
            co_return;
        // A disposed controller's engine must not start again.
        if (_disposed)
            throw Stopped{};
        // Endpoints from an earlier sweep are used again. The result of the fetch is not looked
        // at: after a failure the kept list stays, and if that is empty no server finds a match
        // and each is recorded without a result.
        if (_configs.isEmpty() || bustCache) {
            co_await _fetchSubscription(bustCache);
            if (!self)
                co_return;
            if (_disposed)
                throw Stopped{};
        }
        if (_cancelRequested)
            throw Stopped{};

        QList<Pair> pairs;
        // Nothing is awaited from here to the end of the loop, so setServers() cannot swap the
        // list in between and index i means the same server in both lists.
        const QList<std::optional<VlessConfig>> found =
            SubscriptionService::findForServers(_configs, _servers);
        for (qsizetype i = 0; i < _servers.size(); ++i) {
            const Server &server = _servers[i];
            if (found[i])
                pairs.append({server, *found[i]});
            else
                _pings[server.id] = std::nullopt;
        }
        if (pairs.isEmpty()) {
            _notify();
            throw Stopped{};
        }
        // Servers without an endpoint do not count: with 10 servers of which 8 matched, the total
        // is 8.
        _progressTotal = int(pairs.size());
        _notify();

        PingEndpoints endpoints;
        for (const Pair &pair : std::as_const(pairs))
            endpoints.append({_tagFor(pair.first.id), pair.second});
        co_await ping->ensureRunning(endpoints);
        if (!self)
            co_return;
        if (_cancelRequested || _disposed)
            throw Stopped{};

        // Stays true only when the loop gets through all pairs. A cancelled sweep keeps the
        // results it already has but does not move the time of the last check.
        bool complete = true;
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            if (_cancelRequested) {
                complete = false;
                break;
            }
            const qint64 id = pairs[i].first.id;
            // Counts the server under way, not the finished ones: the first of 8 shows as 1 while
            // it is still being measured.
            _progressDone = int(i + 1);
            _currentServerId = id;
            _notify();
            const std::optional<int> ms = co_await ping->measureBest(_tagFor(id));
            if (!self)
                co_return;
            if (_disposed)
                throw Stopped{};
            // A result that arrives after a cancel is dropped and the earlier one stays, because
            // the stop sent to the engine may have cut the measurement short.
            if (_cancelRequested || _disposed) {
                complete = false;
                break;
            }
            _pings[id] = ms;
            _notify();
        }
        if (complete) {
            co_await _recordPingCheck();
            if (!self)
                co_return;
            if (_disposed)
                throw Stopped{};
        }
        // Not awaited, so the sweep ends without waiting for the locations. A cancel inside the
        // loop still gets here; one before the loop does not.
        detached::start(_resolveGeos(pairs));
    } catch (const Stopped &) {
    } catch (...) {
        failure = std::current_exception();
    }
    co_await finish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<std::optional<int>> ServerPingController::_measureThroughTunnel() {
#ifndef ZELMO_PRODUCTION
    if (_tunnelMeasurementForTesting) {
        QCoro::Task<std::optional<int>> measuring = _tunnelMeasurementForTesting();
        co_return co_await std::move(measuring);
    }
#endif
    co_return co_await RealDelayTest::measureWithFallback();
}

QCoro::Task<> ServerPingController::_refreshConnected(qint64 id) {
    const LifetimeGuard self(this);
    // Another waiter may have taken its turn first: wait until nothing runs.
    while (_running) {
        co_await _waitForRunning();
        if (!self)
            co_return;
    }
    if (_disposed)
        co_return;
    const OperationScope operation(this);
    _cancelRequested = false;
    _checking = true;
    _currentServerId = id;
    // One of one from the start, since the progress counts the server under way.
    _progressDone = 1;
    _progressTotal = 1;
    _notify();
    std::exception_ptr failure;
    try {
        const std::optional<int> ms = co_await _measureThroughTunnel();
        if (!self)
            co_return;
        // A disposed controller's screen is going: its result and check time would be kept for
        // nobody, and the time would still reach the preferences.
        if (!_cancelRequested && !_disposed) {
            _pings[id] = ms;
            co_await _recordPingCheck();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // With the controller gone there is nothing to reset; the scope above still ends the operation
    // by itself.
    if (self) {
        _resetProgress();
        _notify();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ServerPingController::refreshLiveTunnelPing(qint64 id) {
    // Each traffic sample asks for one; measurements of up to 9 s would otherwise pile up and
    // finish out of order.
    if (_liveMeasuring || _disposed)
        co_return;
    const LifetimeGuard self(this);
    _liveMeasuring = true;
    if (!_liveClient)
        _liveClient = std::make_shared<HttpSession>(RealDelayTest::directIdleTimeout);
    const std::shared_ptr<HttpSession> client = _liveClient;
    const std::optional<int> ms = co_await RealDelayTest::measureWithFallback(std::nullopt, client);
    if (!self)
        co_return;
    _liveMeasuring = false;
    _pings[id] = ms;
    _notify();
}

void ServerPingController::closeLiveTunnelConnection() {
    // A measurement under way holds the client until it ends, and closes it then.
    _liveClient.reset();
}

void ServerPingController::cancelCheck() {
    // Outside a check there is nothing to cancel, and a repeated request would only stop the
    // engine again.
    if (!_checking || _cancelRequested)
        return;
    _cancelRequested = true;
    _notify();
    // Sent at once, without waiting for the sweep to reach its next look at the flag. A single
    // measurement drops its result when it sees the flag.
    detached::start(_ping->stop());
}

// Returns false for a missing address, an empty list and an exception alike. _configs is replaced
// only by a list with entries, so a failed refresh leaves the earlier endpoints usable.
QCoro::Task<bool> ServerPingController::_fetchSubscription(bool bustCache) {
    const LifetimeGuard self(this);
    try {
        const QMap<QString, QString> subscription = co_await UserApi::fetchSubscription();
        const QString url = subscription.value(QStringLiteral("subUrl"));
        if (url.isEmpty())
            co_return false;
        QList<VlessConfig> configs = co_await SubscriptionService::fetchAndParse(url, bustCache);
        if (!self || configs.isEmpty())
            co_return false;
        _configs = std::move(configs);
    } catch (...) {
        co_return false;
    }
    co_await _recordServicesUpdate();
    co_return true;
}

QCoro::Task<bool> ServerPingController::updateServices() {
    if (_updatingServices)
        co_return false;
    const LifetimeGuard self(this);
    _updatingServices = true;
    _notify();
    // This does not take the _running slot and may overlap a sweep. A sweep that has already built
    // its pairs works on its own copies and meets the new list only next time.
    const bool received = co_await _fetchSubscription(true);
    if (!self)
        co_return received;
    _updatingServices = false;
    _notify();
    co_return received;
}

QCoro::Task<> ServerPingController::_recordPingCheck() {
    const DateTime now = DateTime::now();
    // Shown first and stored afterwards: if storing fails, the time still stands for this run. No
    // member is touched after the wait, so no guard is needed.
    _lastPingCheckAt = now;
    _notify();
    try {
        co_await Preferences::setLastPingCheckAt(now);
    } catch (...) {
    }
}

QCoro::Task<> ServerPingController::_recordServicesUpdate() {
    const DateTime now = DateTime::now();
    _lastServicesUpdateAt = now;
    _notify();
    try {
        co_await Preferences::setLastServicesUpdateAt(now);
    } catch (...) {
    }
}

QCoro::Task<> ServerPingController::_restoreActivityTimes() {
    const LifetimeGuard self(this);
    std::optional<DateTime> services;
    std::optional<DateTime> check;
    try {
        // Both reads are begun before either is awaited, so they run side by side. If one fails,
        // neither time is restored.
        auto readingServices = Preferences::getLastServicesUpdateAt();
        auto readingCheck = Preferences::getLastPingCheckAt();
        services = co_await std::move(readingServices);
        check = co_await std::move(readingCheck);
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    // A sweep that finished before the stored times were read has the newer moment.
    if (!_lastServicesUpdateAt && services)
        _lastServicesUpdateAt = services->toLocal();
    if (!_lastPingCheckAt && check)
        _lastPingCheckAt = check->toLocal();
    _notify();
}

// The list is taken by value because this runs detached and outlasts the sweep that built it.
QCoro::Task<> ServerPingController::_resolveGeos(QList<Pair> pairs) {
    const LifetimeGuard self(this);
    // Each address once, where it first appears, with the code of its last pair; the index keeps
    // the pass linear in the servers.
    ServerGeoResolver::HostCodes hosts;
    QHash<QString, qsizetype> positions;
    positions.reserve(pairs.size());
    for (const Pair &pair : std::as_const(pairs)) {
        const QString &address = pair.second.address;
        const auto known = positions.constFind(address);
        if (known != positions.cend()) {
            // Two servers on one address, first with code DE and then NL, give a single entry in
            // the place of the first, with NL.
            hosts[*known].second = pair.first.countryCode;
            continue;
        }
        // The size before the append is the index the new entry will get: 0 for the first address.
        positions.insert(address, hosts.size());
        hosts.append({address, pair.first.countryCode});
    }
    co_await _geoResolver.resolveMany(hosts);
    if (!self)
        co_return;
    bool changedAny = false;
    for (const Pair &pair : std::as_const(pairs)) {
        const qint64 id = pair.first.id;
        const std::optional<ServerGeo> geo =
            co_await _geoResolver.resolve(pair.second.address, pair.first.countryCode);
        if (!self)
            co_return;
        if (!geo) {
            // The erase stands on the left so that it runs each time; on the right it would be
            // skipped as soon as changedAny was true.
            changedAny = _geos.erase(id) > 0 || changedAny;
            continue;
        }
        const auto stored = _geos.find(id);
        if (stored != _geos.end() && sameGeo(stored->second, *geo))
            continue;
        _geos[id] = *geo;
        changedAny = true;
    }
    if (changedAny) {
        // Raised once for the whole pass, however many locations changed.
        ++_geosRevision;
        _notify();
    }
}

void ServerPingController::dispose() {
    if (_disposed)
        return;
    // Set before the teardown, so a coroutine that resumes later sees it and stops.
    _disposed = true;
    _liveClient.reset();
    delete _timer;
    _timer = nullptr;
    _ping->dispose();
}
