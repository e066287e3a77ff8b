#include "features/home/vpn_notifier.h"

#include "core/api/api_exception.h"
#include "core/api/user_api.h"
#include "core/common/app_error.h"
#include "core/common/detached_task.h"
#include "core/common/lifetime_guard.h"
#include "core/storage/preferences.h"
#include "core/vpn/kill_switch.h"
#include "core/vpn/ping_service.h"
#include "core/vpn/singbox_download_exception.h"
#include "core/vpn/subscription_service.h"
#include "core/vpn/windows_vpn_service.h"
#include "features/home/vpn_failure_texts.h"

namespace {

// A connect overtaken by a user disconnect, a newer connect or dispose: it ends without a trace.
struct Overtaken {};

} // namespace

VpnNotifier::VpnNotifier(QObject *parent) : QObject(parent), _service(std::make_unique<WindowsVpnService>()) {
    // The service delivers each event in a posted turn of the event loop, and its connect and
    // disconnect resume their caller only in a turn posted after those events (the event queue
    // keeps its order). The listeners are direct connections, so each event is handled inside
    // its own turn: the "disconnected" of a user disconnect reaches _onStatus while
    // `disconnecting` is still set, before disconnect() below resumes and clears it. A queued
    // connection here would post a second turn behind the caller's resumption and break that.
    QObject::connect(_service.get(), &WindowsVpnService::statusStream, this, &VpnNotifier::_onStatus,
                     Qt::DirectConnection);
    QObject::connect(_service.get(), &WindowsVpnService::statsStream, this, &VpnNotifier::_onStats,
                     Qt::DirectConnection);
    QObject::connect(_service.get(), &WindowsVpnService::binaryProgressStream, this,
                     &VpnNotifier::_onBinaryProgress, Qt::DirectConnection);
    detached::start(_loadKillSwitch());
}

VpnNotifier::~VpnNotifier() {
    dispose();
}

void VpnNotifier::_notify() {
    if (!_disposed)
        emit changed();
}

QCoro::Task<> VpnNotifier::connect(Server server) {
    std::optional<QCoro::Task<QList<VlessConfig>>> notYetFetched;
    EnginesAhead notYetBegun;
    auto connecting = _connect(std::move(server), std::move(notYetFetched), std::move(notYetBegun));
    co_await std::move(connecting);
}

QCoro::Task<> VpnNotifier::connect(Server server, QCoro::Task<QList<VlessConfig>> endpoints) {
    EnginesAhead notBegun;
    auto connecting = connect(std::move(server), std::move(endpoints), std::move(notBegun));
    co_await std::move(connecting);
}

QCoro::Task<> VpnNotifier::connect(Server server, QCoro::Task<QList<VlessConfig>> endpoints,
                                   EnginesAhead engines) {
    std::optional<QCoro::Task<QList<VlessConfig>>> fetching(std::move(endpoints));
    auto connecting = _connect(std::move(server), std::move(fetching), std::move(engines));
    co_await std::move(connecting);
}

QCoro::Task<QList<VlessConfig>> VpnNotifier::fetchEndpoints() {
    const QMap<QString, QString> subscription = co_await UserApi::fetchSubscription();
    const QString url = subscription.value(QStringLiteral("subUrl"));
    if (url.isEmpty())
        throw AppError(vpn_failure_texts::noSubscriptionUrl());
    const QList<VlessConfig> configs = co_await SubscriptionService::fetchAndParse(url, false);
    if (configs.isEmpty())
        throw AppError(vpn_failure_texts::noConfigsInSubscription());
    co_return configs;
}

QCoro::Task<> VpnNotifier::_connect(Server server, std::optional<QCoro::Task<QList<VlessConfig>>> endpoints,
                                    EnginesAhead engines) {
    if (_status == VpnStatus::connecting || _disposed)
        co_return;
    const LifetimeGuard self(this);
    const quint64 attempt = ++_attempt;
    _errorMessage.reset();
    _isDownloadError = false;
    _status = VpnStatus::connecting;
    _notify();

    std::exception_ptr failure;
    bool downloadFailure = false;
    std::optional<QString> shown;
    try {
        auto steps = _connectSteps(std::move(server), attempt, std::move(endpoints), std::move(engines));
        co_await std::move(steps);
    } catch (const Overtaken &) {
        co_return;
    } catch (const SingboxDownloadException &) {
        failure = std::current_exception();
        downloadFailure = true;
    } catch (const ApiException &error) {
        failure = std::current_exception();
        shown = error.shownMessage();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self || _disposed || _attempt != attempt)
        co_return;
    const QString message = shown ? *shown : ::errorMessage(failure);
    _status = VpnStatus::error;
    _isDownloadError = downloadFailure;
    _errorMessage = message.isEmpty() ? vpn_failure_texts::tunnelTestFailed() : message;
    _notify();
}

QCoro::Task<> VpnNotifier::_connectSteps(Server server, quint64 attempt,
                                         std::optional<QCoro::Task<QList<VlessConfig>>> endpoints,
                                         EnginesAhead engines) {
    const LifetimeGuard self(this);
    const auto goOn = [&] {
        if (!self || _disposed || _attempt != attempt)
            throw Overtaken{};
    };

    if (!endpoints)
        endpoints.emplace(fetchEndpoints());
    // The settings are read meanwhile; nothing is changed before the endpoint is known.
    auto readingSplitTunnel = Preferences::getSplitTunnel();
    const QList<VlessConfig> configs = co_await std::move(*endpoints);
    goOn();

    const std::optional<VlessConfig> endpoint = SubscriptionService::findForServer(
        configs, server.country, server.name, server.countryCode, server.port);
    if (!endpoint)
        throw AppError(vpn_failure_texts::noConfigFor(server.country, server.port));

    const SplitTunnelConfig splitTunnel = co_await std::move(readingSplitTunnel);
    goOn();

    // Two steps that do not depend on each other, side by side: the lift of a block left from an
    // earlier drop, whatever the setting says now (without a marker this does nothing), and the
    // stop of the latency engine, so that none runs while the tunnel comes up.
    auto lifting = _service->deactivateKillSwitch();
    auto stoppingLatency = PingService::killOrphaned();
    co_await std::move(lifting);
    co_await std::move(stoppingLatency);
    goOn();

    auto connecting = _service->connect(*endpoint, splitTunnel, std::move(engines));
    co_await std::move(connecting);
}

QCoro::Task<> VpnNotifier::disconnect() {
    const LifetimeGuard self(this);
    ++_attempt;
    _disconnecting = true;
    std::exception_ptr failure;
    try {
        co_await _service->disconnect();
        if (self) {
            // After every user disconnect, whatever the setting: a block that an earlier drop
            // left in force is lifted (without a marker this does nothing).
            co_await _service->deactivateKillSwitch();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        _disconnecting = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> VpnNotifier::setKillSwitch(bool value) {
    const LifetimeGuard self(this);
    _killSwitch = value;
    _killSwitchChosen = true;
    _notify();
    // Stored first: the choice must outlive this notifier (a sign-out may dispose of it while
    // the firewall is being restored).
    std::exception_ptr failure;
    try {
        co_await Preferences::setKillSwitch(value);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!value) {
        // The setting off means no block: one in force is lifted at once rather than at the next
        // connect, also when this notifier has gone meanwhile or the setting was not stored.
        if (self)
            co_await _service->deactivateKillSwitch();
        else
            co_await KillSwitch::deactivateKillSwitch();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<bool> VpnNotifier::checkAdmin() {
    // Elevation is fixed when the process starts: once the check has said yes, every later
    // answer would be yes too, and each check is a PowerShell run. A no (or a check that could
    // not tell) is asked again every time.
    if (_admin)
        co_return true;
    const LifetimeGuard self(this);
    const bool admin = co_await WindowsVpnService::isAdminMode();
    if (admin && self)
        _admin = true;
    co_return admin;
}

QCoro::Task<> VpnNotifier::relaunchAsAdmin() {
    co_await _service->relaunchAsAdmin();
}

void VpnNotifier::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    ++_attempt;
    QObject::disconnect(_service.get(), nullptr, this, nullptr);
    _service->dispose();
}

QCoro::Task<> VpnNotifier::_loadKillSwitch() {
    const LifetimeGuard self(this);
    const bool stored = co_await Preferences::getKillSwitch();
    if (!self || _disposed || _killSwitchChosen)
        co_return;
    _killSwitch = stored;
    _notify();
}

void VpnNotifier::_onStatus(VpnStatus status) {
    const VpnStatus previous = _status;
    _status = status;
    if (status == VpnStatus::disconnected)
        _stats = VpnStats::zero;
    // Every drop from connected that the user did not ask for: a clean engine exit as much as a
    // crash, which is exactly the drop a kill switch is there for.
    const bool dropped = status == VpnStatus::disconnected || status == VpnStatus::error;
    if (dropped && previous == VpnStatus::connected && _killSwitch && !_disconnecting)
        detached::start(_service->activateKillSwitch());
    if (status == VpnStatus::error && !_errorMessage)
        _errorMessage = vpn_failure_texts::tunnelTestFailed();
    if (status != VpnStatus::error)
        _errorMessage.reset();
    if (status != VpnStatus::connecting)
        _progress.reset();
    _notify();
}

void VpnNotifier::_onStats(VpnStats stats) {
    _stats = stats;
    _notify();
}

void VpnNotifier::_onBinaryProgress(SingboxProgress progress) {
    if (progress.stage == QStringLiteral("ready"))
        _progress.reset();
    else
        _progress = std::move(progress);
    _notify();
}
