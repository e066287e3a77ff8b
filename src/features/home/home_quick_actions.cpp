/*
 * Builds the quick action tiles and runs the action behind a pressed one. A press goes through
 * _runAction(), which marks the key as running, waits for the action and frees the tile again
 * whether it succeeded or threw. The actions read the tunnel's state and addresses through the
 * Host callbacks and answer with a dialog or a snack bar on the view. Since the view may be
 * destroyed during a wait, texts and the message host are fetched beforehand and the guard is
 * asked afterwards.
 */
#include "features/home/home_quick_actions.h"

#include "core/api/service_hosts.h"
#include "core/common/bidi_text.h"
#include "core/common/lifetime_guard.h"
#include "core/vpn/diagnostics_service.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/home_texts.h"
#include "ui/l10n/gen/quick_action_texts.h"
#include "ui/l10n/gen/settings_texts.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/overlay_host.h"

#include <exception>

namespace {

namespace texts = quick_action_texts;

// Connecting counts as up, so a reconnect is also accepted while the tunnel is still coming up.
bool isUp(VpnStatus status) {
    return status == VpnStatus::connected || status == VpnStatus::connecting;
}

QString oneDecimal(double value) {
    return QString::number(value, 'f', 1);
}

} // namespace

HomeQuickActions::HomeQuickActions(Host host, QWidget *view)
    : QObject(view), _host(std::move(host)), _view(view) {}

std::vector<QuickAction> HomeQuickActions::_quickActions() const {
    struct Entry {
        const char *key;
        const char *icon;
        const L10nText &label;
        Action action;
    };
    // Built once for the whole run, so it holds just keys, icon names and references to the texts.
    // The label is picked on each call, which lets a change of language reach the tiles with the
    // next list.
    static const Entry entries[] = {
        {"speed", "speedometer", texts::kSpeedTest, &HomeQuickActions::_actionSpeedTest},
        {"ip", "search-web", texts::kIpCheck, &HomeQuickActions::_actionIpCheck},
        {"dns", "dns-outline", texts::kDnsLeakTest, &HomeQuickActions::_actionDnsLeakTest},
        {"refreshIp", "refresh", texts::kRefreshIp, &HomeQuickActions::_actionRefreshIp},
        {"reconnect", "sync", texts::kReconnect, &HomeQuickActions::_actionReconnect},
        {"logs", "file-document-outline", texts::kExportLogs, &HomeQuickActions::_actionExportLogs},
    };
    const AppLocalizations &localized = AppLocalizations::of(_view);
    // A tile's callback has to start a non-const action, while making the list changes nothing in
    // this object.
    auto *self = const_cast<HomeQuickActions *>(this);
    std::vector<QuickAction> actions;
    actions.reserve(std::size(entries));
    for (const Entry &entry : entries) {
        const QString key = QString::fromLatin1(entry.key);
        const Action action = entry.action;
        actions.push_back({QString::fromLatin1(entry.icon), localized.pick(entry.label),
                           [self, key, action] { return self->_runAction(key, action); }, _running == key});
    }
    return actions;
}

QCoro::Task<> HomeQuickActions::_runAction(QString key, Action action) {
    // There is no wait between this check and setting _running below, so two quick presses cannot
    // both get through.
    if (_running)
        co_return;
    const LifetimeGuard self(this);
    _running = key;
    emit changed();
    std::exception_ptr failure;
    try {
        auto running = (this->*action)();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared after every action, so a failing one leaves no tile busy; its failure goes on to
    // the uncaught-error hook.
    if (self) {
        _running.reset();
        emit changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> HomeQuickActions::_actionSpeedTest() {
    const LifetimeGuard self(this);
    const AppLocalizations &localized = AppLocalizations::of(_view);
    // Picked before the wait, because the view that gives the texts may be gone after it.
    const QString title = localized.pick(texts::kSpeedTestTitle);
    const QString middle = localized.pick(texts::kSpeedResultMiddle);
    const QString end = localized.pick(texts::kSpeedResultEnd);
    const QString failed = localized.pick(texts::kSpeedTestFailed);
    auto measuring = DiagnosticsService::measureDownload();
    const std::optional<SpeedTestResult> result = co_await std::move(measuring);
    if (!self)
        co_return;
    QString text = failed;
    if (result) {
        const auto wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(result->elapsed).count();
        // An mbps of 93.46 over 5,230 ms gives "93.5" and "5.2", with the localized pieces placed
        // between and after them.
        text = oneDecimal(result->mbps) + middle + oneDecimal(static_cast<double>(wholeMs) / 1000) + end;
    }
    auto showing = _showInfo(title, text);
    co_await std::move(showing);
}

QCoro::Task<> HomeQuickActions::_actionIpCheck() {
    const LifetimeGuard self(this);
    const AppLocalizations &localized = AppLocalizations::of(_view);
    const QString title = localized.pick(texts::kIpCheckTitle);
    const QString publicLabel = localized.pick(texts::kIpCheckPublic);
    const QString tunnelLabel = localized.pick(texts::kIpCheckTunnel);
    const QString viaVpn = localized.pick(texts::kRouteConnected);
    const QString direct = localized.pick(texts::kRouteDirect);
    // The lookup's own answer is not used here. The dialog shows what publicIp() gives afterwards,
    // so after a failed lookup it shows the address the host had before.
    if (_host.status() == VpnStatus::connected) {
        auto fetching = _host.lookUpTunnelIp();
        co_await std::move(fetching);
    } else {
        auto loading = _host.lookUpRealIp();
        co_await std::move(loading);
    }
    if (!self)
        co_return;
    // The status is read again, since the tunnel may have come up or dropped while the lookup ran;
    // the route named is the one at the time of the dialog.
    const QString route = _host.status() == VpnStatus::connected ? viaVpn : direct;
    auto showing = _showInfo(title, publicLabel + BidiText::isolated(_host.publicIp()) + tunnelLabel + route);
    co_await std::move(showing);
}

QCoro::Task<> HomeQuickActions::_actionDnsLeakTest() {
    const LifetimeGuard self(this);
    const AppLocalizations &localized = AppLocalizations::of(_view);
    const QString opened = localized.pick(texts::kDnsLeakOpened);
    const QString failed = localized.pick(settings_texts::kLinkFailed);
    SnackBarHost *host = SnackBarHost::of(_view);
    auto opening = DiagnosticsService::openInBrowser(ServiceHosts::dnsLeakTestUrl());
    const bool started = co_await std::move(opening);
    // Success is claimed only when a browser really started.
    if (self && host)
        AppSnackBar::show(host, started ? opened : failed,
                          started ? AppSnackBarKind::info : AppSnackBarKind::error);
}

QCoro::Task<> HomeQuickActions::_actionRefreshIp() {
    const LifetimeGuard self(this);
    const AppLocalizations &localized = AppLocalizations::of(_view);
    const QString refreshed = localized.pick(texts::kPublicIpRefreshed);
    const QString failed = localized.pick(texts::kPublicIpNotRefreshed);
    SnackBarHost *host = SnackBarHost::of(_view);
    const bool connected = _host.status() == VpnStatus::connected;
    // Both lookups at once; the tasks start when they are made.
    auto direct = _host.lookUpRealIp();
    // Stays empty without a connection, so a tunnel lookup is neither started nor waited for then.
    std::optional<QCoro::Task<bool>> tunnel;
    if (connected)
        tunnel.emplace(_host.lookUpTunnelIp());
    // Both results are waited for before the message appears, and one address is enough: a failed
    // direct lookup with a successful tunnel lookup still reports a refresh.
    bool gotAddress = co_await std::move(direct);
    if (tunnel) {
        const bool viaTunnel = co_await std::move(*tunnel);
        gotAddress = gotAddress || viaTunnel;
    }
    if (self && host)
        AppSnackBar::show(host, gotAddress ? refreshed : failed,
                          gotAddress ? AppSnackBarKind::info : AppSnackBarKind::error);
}

QCoro::Task<> HomeQuickActions::_actionReconnect() {
    // Neither this object nor the view is touched after the reconnect's wait, so this action needs
    // no guard.
    const QString connectFirst = AppLocalizations::of(_view).pick(texts::kConnectFirst);
    if (isUp(_host.status())) {
        auto reconnecting = _host.reconnect();
        co_await std::move(reconnecting);
        co_return;
    }
    if (SnackBarHost *host = SnackBarHost::of(_view))
        AppSnackBar::show(host, connectFirst, AppSnackBarKind::info);
}

QCoro::Task<> HomeQuickActions::_actionExportLogs() {
    const LifetimeGuard self(this);
    const AppLocalizations &localized = AppLocalizations::of(_view);
    const QString none = localized.pick(texts::kNoLogs);
    const QString savedBefore = localized.pick(texts::kLogsSavedBefore);
    const QString savedAfter = localized.pick(texts::kLogsSavedAfter);
    SnackBarHost *host = SnackBarHost::of(_view);
    auto exporting = DiagnosticsService::exportLogs();
    const std::optional<QString> path = co_await std::move(exporting);
    if (!self)
        co_return;
    if (!path) {
        if (host)
            AppSnackBar::show(host, none, AppSnackBarKind::info);
        co_return;
    }
    if (host)
        AppSnackBar::show(host, savedBefore + *path + savedAfter, AppSnackBarKind::info);
    // The message with the path is shown first, so the user knows where the file is whether or not
    // the folder opens.
    auto revealing = DiagnosticsService::revealInExplorer(*path);
    co_await std::move(revealing);
}

QCoro::Task<> HomeQuickActions::_showInfo(QString title, QString text) {
    const QString ok = AppLocalizations::of(_view).pick(home_texts::kOk);
    auto *card = new AlertCard(title, text, {AlertCard::Button{ok, AlertCard::ButtonRole::primary, true}});
    // The calling action waits for this to finish, so its tile stays busy and other actions are
    // refused until then.
    auto showing = AppDialog::show(_view, card, DialogOptions{.barrierDismissible = true});
    co_await std::move(showing);
}
