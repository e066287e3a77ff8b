#pragma once

#include "core/common/date_time.h"
#include "core/models/server.h"
#include "core/vpn/vless_config.h"
#include "features/home/server_geo.h"
#include "features/home/server_geo_resolver.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPromise>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class HttpSession;
class PingService;
class QTimer;

// The home screen's latencies: a sweep of every server through one latency engine when the list
// arrives and every 600 s, one on demand, a single measurement of the connected server through
// the tunnel, the geolocation of the endpoints for the map, and the moments of the last check and
// of the last refresh of the subscription's endpoints (kept in the preferences).
//
// Sweeps and single measurements never overlap: each waits for the running one, and a sweep asked
// for while one runs is dropped after that wait. Flags are read between asynchronous steps, so a
// cancel takes effect at the next step. Notifies after every change, and never after dispose().
class ServerPingController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshInterval{600'000};

    explicit ServerPingController(QObject *parent = nullptr);
    ~ServerPingController() override;

    // server id → latency in ms; none: measured without a result, or no endpoint; absent: never
    // measured.
    const std::map<qint64, std::optional<int>> &pings() const { return _pings; }
    const std::map<qint64, ServerGeo> &geos() const { return _geos; }
    // Counts the notifications, so a view that reads this controller's results in place can tell
    // when they may have changed.
    quint64 revision() const { return _revision; }
    // Counts the changes of geos(), so a view can tell when what it drew from them is stale.
    quint64 geosRevision() const { return _geosRevision; }
    const QList<Server> &servers() const { return _servers; }
    bool checking() const { return _checking; }
    bool cancelRequested() const { return _cancelRequested; }
    bool updatingServices() const { return _updatingServices; }
    std::optional<qint64> currentServerId() const { return _currentServerId; }
    int progressDone() const { return _progressDone; }
    int progressTotal() const { return _progressTotal; }
    const std::optional<DateTime> &lastServicesUpdateAt() const { return _lastServicesUpdateAt; }
    const std::optional<DateTime> &lastPingCheckAt() const { return _lastPingCheckAt; }

    // Takes the list and sweeps it now and every 600 s.
    void start(QList<Server> servers);
    // Replaces the list without a sweep (after a reload of the server list).
    void setServers(QList<Server> servers);
    // Without an id a sweep; with one a single measurement of that server through the tunnel.
    QCoro::Task<> checkNow(std::optional<qint64> id = std::nullopt);
    QCoro::Task<> refreshNow();
    // One measurement through the tunnel, beside whatever runs; skipped while one still runs. The
    // measurements keep one open connection from each to the next.
    QCoro::Task<> refreshLiveTunnelPing(qint64 id);
    // Closes that connection: the tunnel it went through is down.
    void closeLiveTunnelConnection();
    void cancelCheck();
    // Fetches the subscription's endpoints anew; true when some were received.
    QCoro::Task<bool> updateServices();
    void dispose();

    PingService &pingService() { return *_ping; }
    ServerGeoResolver &geoResolver() { return _geoResolver; }

    static QString _tagFor(qint64 id);
#ifndef ZELMO_PRODUCTION
    // Test seam: the period of the periodic sweeps.
    void setRefreshIntervalForTesting(std::chrono::milliseconds interval);
    // Test seam: one result of a sweep, recorded and notified as the sweep records it.
    void recordResultForTesting(qint64 id, std::optional<int> ms);
    using TunnelMeasurement = std::function<QCoro::Task<std::optional<int>>()>;
    // Test seam: what the single measurement of the connected server runs in place of the
    // measurement through the tunnel; empty brings back the real one.
    void setTunnelMeasurementForTesting(TunnelMeasurement measurement);
#endif
    // Resolves once the stored check times have been read.
    QCoro::Task<> _restoreActivityTimes();

    using Pair = QPair<Server, VlessConfig>;
    // The geolocation pass after a sweep over its pairs of server and endpoint.
    QCoro::Task<> _resolveGeos(QList<Pair> pairs);

signals:
    void changed();

private:
    QCoro::Task<> _refreshAll();
    QCoro::Task<> _refreshConnected(qint64 id);
    QCoro::Task<> _runRefresh(bool bustCache);
    QCoro::Task<bool> _fetchSubscription(bool bustCache);
    QCoro::Task<> _recordPingCheck();
    QCoro::Task<> _recordServicesUpdate();
    QCoro::Task<std::optional<int>> _measureThroughTunnel();
    QCoro::Task<> _waitForRunning();
    // Marks a new running operation for the life of the coroutine frame that holds it, and ends
    // it on every way out, a failure or the controller gone included: an operation left running
    // would keep every later sweep and measurement waiting for good.
    class OperationScope;
    std::shared_ptr<QPromise<void>> _beginOperation();
    void _endOperation(const std::shared_ptr<QPromise<void>> &operation);
    void _resetProgress();
    void _notify();

    std::map<qint64, std::optional<int>> _pings;
    std::map<qint64, ServerGeo> _geos;
    quint64 _geosRevision = 0;
    quint64 _revision = 0;
    QList<Server> _servers;
    bool _checking = false;
    bool _cancelRequested = false;
    bool _updatingServices = false;
    std::optional<qint64> _currentServerId;
    int _progressDone = 0;
    int _progressTotal = 0;
    std::optional<DateTime> _lastServicesUpdateAt;
    std::optional<DateTime> _lastPingCheckAt;

    QList<VlessConfig> _configs;
    QTimer *_timer = nullptr;
    std::chrono::milliseconds _refreshInterval = refreshInterval;
    // The running sweep or single measurement; its future is what the others wait for.
    std::shared_ptr<QPromise<void>> _running;
    bool _liveMeasuring = false;
    // The live measurements' client, kept between them; made on the first.
    std::shared_ptr<HttpSession> _liveClient;
    bool _disposed = false;
#ifndef ZELMO_PRODUCTION
    TunnelMeasurement _tunnelMeasurementForTesting;
#endif
    // Shared with the steps still running, which may resume after the controller is gone.
    std::shared_ptr<PingService> _ping;
    ServerGeoResolver _geoResolver;
};
