/*
 * Joins the tunnel, the server list, the account and the latency controllers into one screen and
 * copies their combined state into the sidebar, the status bar, the current page and the locations
 * drawer. A controller's signal or a finished load updates the fields here and then calls
 * _rebuild(), which waits while the screen cannot be seen. Network and storage work runs in
 * coroutines; those that use the screen after a wait first ask a guard whether it still exists.
 * _onVpnChanged() starts and ends what belongs to one connection: clock, quality samples, traffic
 * histories and the tunnel's address.
 */
#include "features/home/home_screen.h"

#include "core/api/api_exception.h"
#include "core/api/device_api.h"
#include "core/api/servers_api.h"
#include "core/api/service_hosts.h"
#include "core/api/user_api.h"
#include "core/common/bidi_text.h"
#include "core/common/detached_task.h"
#include "core/common/http_client.h"
#include "core/common/ip_address_text.h"
#include "core/common/json.h"
#include "core/common/lifetime_guard.h"
#include "core/location/user_location_service.h"
#include "core/notifications/notification_service.h"
#include "core/storage/preferences.h"
#include "core/updates/update_checker.h"
#include "features/account/account_screen.h"
#include "features/app_pages.h"
#include "features/home/connection_clock.h"
#include "features/home/connection_quality_monitor.h"
#include "features/home/home_quick_actions.h"
#include "features/home/location_ping.h"
#include "features/home/server_markers.h"
#include "features/home/server_ping_controller.h"
#include "features/home/vpn_notifier.h"
#include "features/home/widgets/connection_card.h"
#include "features/home/widgets/dashboard_map_card.h"
#include "features/home/widgets/dashboard_view.h"
#include "features/home/widgets/desktop_status_bar.h"
#include "features/home/widgets/locations_view.h"
#include "features/home/widgets/tools_view.h"
#include "features/notifications/notifications_screen.h"
#include "features/settings/settings_screen.h"
#include "features/settings/split_tunnel_screen.h"
#include "features/updates/startup_update_dialog.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/home_texts.h"
#include "ui/l10n/gen/quick_action_texts.h"
#include "ui/l10n/gen/settings_texts.h"
#include "ui/l10n/gen/tools_texts.h"
#include "ui/theme_scope.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/seen_watch.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/window_chrome.h"
#include "ui/window_manager.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "core/common/timed_waiter.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

constexpr auto kReloadInterval = 60s;
constexpr auto kIpRetryInterval = 4s;
// The whole of one IP lookup (one source of the tunnel IP), from the call to the body's end.
constexpr auto kIpLookupLimit = 12s;
constexpr auto kTunnelIpLookupLimit = 10s;
// A resume within this time of the last successful registration does not register the device
// again.
constexpr qint64 kReRegisterAfterSeconds = 300;
// Counts the tunnel's change signals while connected, not seconds: each one adds a point to both
// traffic histories.
constexpr int kHistoryLength = 20;
// Also the mark for "no tunnel address yet": _publicIp() and the retry timer compare _tunnelIp
// with it, so the reset on disconnect must use this same value.
const QString kDash = QStringLiteral("—");

// Connecting counts as up. A press of the connect button during an attempt therefore ends it, and
// the choice of server is locked from the start of the attempt.
bool isUp(VpnStatus status) {
    return status == VpnStatus::connected || status == VpnStatus::connecting;
}

} // namespace

// Makes the controllers first, then the seen watch, then the views, and starts the loads last. The
// order matters: a coroutine runs at once up to its first wait, and _rebuild() reads the
// controllers and views without checking that they exist.
HomeScreen::HomeScreen(LocaleController *locale, QWidget *parent)
    : QWidget(parent), _locale(locale), _now([] { return DateTime::now(); }) {
    setObjectName(QStringLiteral("home"));
    // A return to the foreground after the app was inactive is a resume; the first activation of
    // the window is not (the loads of the start cover it).
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            _wasInactive = true;
        } else if (_wasInactive) {
            _wasInactive = false;
            _onResumed();
        }
    });
    _vpn = new VpnNotifier(this);
    connect(_vpn, &VpnNotifier::changed, this, &HomeScreen::_onVpnChanged);
    _pingCtrl = new ServerPingController(this);
    connect(_pingCtrl, &ServerPingController::changed, this, &HomeScreen::_onPingsChanged);
    _quality = new ConnectionQualityMonitor(this);
    connect(_quality, &ConnectionQualityMonitor::changed, this, &HomeScreen::_onPingsChanged);
    HomeQuickActions::Host actions;
    actions.status = [this] { return _vpn->status(); };
    actions.lookUpRealIp = [this] { return _loadRealIp(); };
    actions.lookUpTunnelIp = [this] { return _fetchVpnIp(); };
    actions.publicIp = [this] { return _publicIp(); };
    actions.reconnect = [this] { return _reconnectForSplitTunnel(); };
    _actions = new HomeQuickActions(std::move(actions), this);
    // A starting or ending action alters just the tiles, so the sidebar, the status bar and the
    // drawer are left alone.
    connect(_actions, &HomeQuickActions::changed, this, &HomeScreen::_rebuildMainView);
    _clock = new ConnectionClock([this] { return _now(); }, this);
    connect(_clock, &ConnectionClock::changed, this, &HomeScreen::_rebuild);
    _seen = new SeenWatch(this);
    connect(_seen, &SeenWatch::seenChanged, this, &HomeScreen::_onSeenChanged);
    // The clock takes itself to be seen until told otherwise, so it is given the watch's present
    // state here; later changes arrive through _onSeenChanged().
    _clock->setSeen(_seen->seen());

    _sidebar = new LeftSidebar(
        {}, [this](NavDestination destination) { _onNavigate(destination); },
        [this] { detached::start(_signOut()); },
        [this](bool value) { detached::start(_onKillSwitchChanged(value)); }, this);
    _statusBar = new DesktopStatusBar(this);
    _contentArea = new QWidget(this);
    _showContent();
    // The status line is given its colour, not a role: a new mode or accent gives it a new one.
    if (ThemeController *theme = ThemeScope::of(this))
        connect(theme, &ThemeController::changed, this, &HomeScreen::_rebuild);

    detached::start(_loadFavorites());
    detached::start(_loadSplitTunnel());
    detached::start(_loadAll());
    _reloadTimer = new QTimer(this);
    connect(_reloadTimer, &QTimer::timeout, this, [this] { detached::start(_reloadServersForRefresh()); });
    _reloadTimer->start(kReloadInterval);
    // The page is made before it is shown: the views get their state at once when it first can be
    // seen, so its first frame is the whole dashboard, not an empty one until the first load ends.
    _rebuild();
}

HomeScreen::~HomeScreen() {
    // Engine work begun by _toggleConnect() is given up first, as this screen will make no connect
    // that could use it.
    _enginesAhead.abandon();
    // Disposal order: lifecycle, timers, then each controller after it stops being listened to.
    disconnect(qGuiApp, nullptr, this, nullptr);
    // The watch is a child, deleted only once this part of the screen is gone: a hide delivered
    // while the children go must not reach a half-destroyed screen.
    disconnect(_seen, nullptr, this, nullptr);
    // The retry timer exists only while a connected tunnel's address is still being sought, hence
    // the null check.
    for (QTimer *timer : {_ipRetryTimer, _reloadTimer})
        if (timer)
            timer->stop();
    disconnect(_vpn, nullptr, this, nullptr);
    _vpn->dispose();
    disconnect(_pingCtrl, nullptr, this, nullptr);
    _pingCtrl->dispose();
    disconnect(_quality, nullptr, this, nullptr);
    _quality->dispose();
    // The map belongs to the dashboard page, a child that is deleted after this body; the pulse
    // must let go of it before that.
    _pulse.setMap(nullptr);
    if (_locations) {
        // The drawer reads the latency controller's results in place; whatever outlives this
        // screen keeps a copy of its own.
        LocationsInput frozen = _locations->input();
        frozen.pings = frozen.latencies();
        frozen.livePings = nullptr;
        _locations->setInput(std::move(frozen));
        OverlayHost::of(this) ? OverlayHost::of(this)->removeLayer(_locations) : void();
    }
    // The settings panel and the drawer are made without this screen as parent and sit in the
    // overlay host. Deleting the screen would not take them along, so they are removed by hand.
    if (_settings)
        OverlayHost::of(this) ? OverlayHost::of(this)->removeLayer(_settings) : void();
}

// ---- Loading --------------------------------------------------------------------------------

QCoro::Task<> HomeScreen::_loadAll() {
    // The location is left out of the waits below, so a slow detection does not hold up the end of
    // this load.
    detached::start(_loadUserGeo());
    // Tasks start at once; waiting for them in turn waits for all four.
    auto servers = _loadServers();
    auto user = _loadUser();
    auto ip = _loadRealIp();
    auto device = _refreshDeviceRegistration();
    co_await std::move(servers);
    co_await std::move(user);
    co_await std::move(ip);
    co_await std::move(device);
}

// The first load of the list: it chooses the first server unless one is chosen already and starts
// the latency controller. A failure also clears the loading flag, so the drawer does not go on
// showing a load that has ended. The list then comes with a later _reloadServersForRefresh(),
// which runs each minute.
QCoro::Task<> HomeScreen::_loadServers() {
    const LifetimeGuard self(this);
    try {
        auto fetching = ServersApi::fetchServers();
        QList<Server> list = co_await std::move(fetching);
        if (!self)
            co_return;
        _servers = list;
        if (!_selected && !list.isEmpty())
            _selected = list.first();
        _loadingServers = false;
        _rebuild();
        _pingCtrl->start(list);
    } catch (...) {
        if (self) {
            _loadingServers = false;
            _rebuild();
        }
    }
}

// Replaces the list but keeps the old one when the fetch fails, so a short network outage does not
// empty the drawer. It shows no message, since the timer calls it unasked.
QCoro::Task<> HomeScreen::_reloadServersForRefresh() {
    const LifetimeGuard self(this);
    QList<Server> list;
    try {
        auto fetching = ServersApi::fetchServers();
        list = co_await std::move(fetching);
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    _servers = list;
    if (_selected) {
        const qint64 id = _selected->id;
        // The selection is matched by id alone. With server 8 chosen, a new list of 5, 8, 9 keeps
        // it; a list of 5, 9 moves the choice to 5, and an empty list leaves none.
        const bool kept = std::any_of(list.begin(), list.end(), [id](const Server &s) { return s.id == id; });
        if (!kept)
            _selected = list.isEmpty() ? std::nullopt : std::optional<Server>(list.first());
    }
    _rebuild();
    _pingCtrl->setServers(list);
}

QCoro::Task<> HomeScreen::_loadFavorites() {
    const LifetimeGuard self(this);
    auto reading = Preferences::getFavoriteServerIds();
    const QList<qint64> ids = co_await std::move(reading);
    if (!self)
        co_return;
    _favourites = QSet<qint64>(ids.begin(), ids.end());
    _rebuild();
}

QCoro::Task<> HomeScreen::_loadSplitTunnel() {
    const LifetimeGuard self(this);
    auto reading = Preferences::getSplitTunnel();
    SplitTunnelConfig config = co_await std::move(reading);
    if (!self)
        co_return;
    _splitTunnel = std::move(config);
    _rebuild();
}

QCoro::Task<> HomeScreen::_loadUser() {
    auto fetching = UserApi::fetchMe();
    auto taking = _takeUser(std::move(fetching));
    co_await std::move(taking);
}

// Takes a fetch that is already under way, so _toggleConnect() can send the request early and hand
// it over later. A failure other than a 401 leaves the profile shown so far in place.
QCoro::Task<> HomeScreen::_takeUser(QCoro::Task<UserProfile> fetching) {
    const LifetimeGuard self(this);
    bool expired = false;
    try {
        UserProfile profile = co_await std::move(fetching);
        if (!self)
            co_return;
        _user = std::move(profile);
        _rebuild();
    } catch (const ApiException &error) {
        // C++ does not allow co_await inside a catch block, so the handler just notes the expired
        // session and the sign-out follows after it.
        expired = error.statusCode == 401;
    } catch (...) {
    }
    if (expired && self)
        co_await _signOut();
}

QCoro::Task<> HomeScreen::_loadUserGeo(bool forceRefresh) {
    const LifetimeGuard self(this);
    // A forced refresh clears the position first, so the map does not show the old place as if it
    // were the new answer while the detection runs.
    if (forceRefresh) {
        _userLatitude.reset();
        _userLongitude.reset();
        _rebuild();
    }
    auto detecting = UserLocationService::detect(forceRefresh);
    const std::optional<Location> location = co_await std::move(detecting);
    if (!self)
        co_return;
    // A detection that finds nothing clears both coordinates, so they are either both set or both
    // empty.
    _userLatitude = location ? std::optional<double>(location->latitude) : std::nullopt;
    _userLongitude = location ? std::optional<double>(location->longitude) : std::nullopt;
    _rebuild();
}

// Tells whether the answer held a usable address. Any failure, from the connection to a body of
// another shape, gives false and leaves the earlier _realIp standing. When the screen has gone
// meanwhile the address is not stored, yet the result is still true.
QCoro::Task<bool> HomeScreen::_loadRealIp() {
    const LifetimeGuard self(this);
    try {
        HttpRequest request;
        QUrl url(ServiceHosts::ipEchoUrl());
        url.setQuery(QStringLiteral("format=json"));
        request.url = url;
        request.connectTimeout = 8s;
        // A service that accepts and never answers must not hold the quick actions for ever.
        request.totalTimeout = kIpLookupLimit;
        auto sending = HttpClient::send(request);
        const HttpResponse response = co_await std::move(sending);
        const Json body = json::parse(response.body);
        if (!body.is_object() || !body.contains("ip") || !body["ip"].is_string())
            co_return false;
        const std::optional<QString> address =
            IpAddressText::ipv4OrIpv6(json::fromStd(body["ip"].get<std::string>()));
        if (!address)
            co_return false;
        if (self) {
            _realIp = *address;
            _rebuild();
        }
        co_return true;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<> HomeScreen::_refreshDeviceRegistration() {
    const LifetimeGuard self(this);
    bool expired = false;
    try {
        auto registering = DeviceApi::refreshCurrent();
        co_await std::move(registering);
        // Set after a success alone, so a failed registration remains due and is tried again at
        // the next resume.
        if (self)
            _lastDeviceRegistration = _now();
    } catch (const ApiException &error) {
        expired = error.statusCode == 401;
    } catch (...) {
    }
    if (expired && self)
        co_await _signOut();
}

// Reloads the account at each resume but registers the device again only when that is due: 200 s
// after the last success it is skipped, 301 s after it is sent. No success so far also counts as
// due.
void HomeScreen::_onResumed() {
    const bool due = !_lastDeviceRegistration ||
                     (_now().microsecondsSinceEpoch() - _lastDeviceRegistration->microsecondsSinceEpoch()) >
                         kReRegisterAfterSeconds * 1'000'000;
    if (due)
        detached::start(_refreshDeviceRegistration());
    detached::start(_loadUser());
}

// Takes the tunnel down, then ends the session, then replaces this page with the login page. Only
// the last step needs the screen; the logout is carried out even if the screen went away during
// the disconnect.
QCoro::Task<> HomeScreen::_signOut() {
    // Several requests may report an expired session at about the same time. The flag is set
    // before the first wait, so the first of them signs out and the others return here.
    if (_signingOut)
        co_return;
    _signingOut = true;
    _enginesAhead.abandon();
    const LifetimeGuard self(this);
    auto disconnecting = _vpn->disconnect();
    co_await std::move(disconnecting);
    auto loggingOut = UserApi::logout();
    co_await std::move(loggingOut);
    if (!self)
        co_return;
    if (AppNavigator *navigator = AppNavigator::of(this))
        navigator->replace(createLoginPage(_locale));
}

void HomeScreen::_onToggleFav(qint64 id) {
    // The star changes on the screen at once and is stored afterwards. Both sets are passed on as
    // copies, because _favourites may change again while the write is running.
    const QSet<qint64> before = _favourites;
    if (_favourites.contains(id))
        _favourites.remove(id);
    else
        _favourites.insert(id);
    _rebuild();
    detached::start(_storeFavourites(before, _favourites));
}

QCoro::Task<> HomeScreen::_storeFavourites(QSet<qint64> before, QSet<qint64> after) {
    const LifetimeGuard self(this);
    SnackBarHost *host = SnackBarHost::of(this);
    const QString failed = AppLocalizations::of(this).pick(settings_texts::kNotStored);
    bool stored = true;
    try {
        auto writing = Preferences::setFavoriteServerIds(QList<qint64>(after.begin(), after.end()));
        co_await std::move(writing);
    } catch (...) {
        stored = false;
    }
    // A star that was not stored is put back, unless a later change has moved on since.
    if (!stored && self && _favourites == after) {
        // Example: 3 is starred and then 7 while the first write still runs. If that write fails,
        // its set {3} no longer equals {3, 7}, so nothing is put back and no message appears.
        _favourites = before;
        _rebuild();
        if (host)
            AppSnackBar::show(host, failed, AppSnackBarKind::error);
    }
}

void HomeScreen::_onPingsChanged() {
    _rebuild();
}

// ---- Status reactions -----------------------------------------------------------------------

void HomeScreen::_onVpnChanged() {
    // A change signal need not mean a new status: it also comes while the tunnel stays connected.
    // The status seen last time is kept to tell a real transition from a repeat.
    const std::optional<VpnStatus> previous = _lastSeenStatus;
    const VpnStatus current = _vpn->status();
    _lastSeenStatus = current;
    _maybeNotify(current);
    if (current == VpnStatus::connected) {
        _downloadHistory.append(_vpn->stats().download);
        _uploadHistory.append(_vpn->stats().upload);
        while (_downloadHistory.size() > kHistoryLength)
            _downloadHistory.removeFirst();
        while (_uploadHistory.size() > kHistoryLength)
            _uploadHistory.removeFirst();
    }
    // A clock at rest marks the first signal of a new connection; later ones find it running and
    // skip this block. Raising the round makes lookups of an earlier tunnel drop their answers.
    // The busy flag is cleared by hand, since a lookup of an old round no longer does so, and
    // before _chainVpnIp() sets it for the new one.
    if (current == VpnStatus::connected && !_clock->running()) {
        _quality->start();
        _clock->start();
        ++_tunnelRound;
        _vpnIpChainBusy = false;
        detached::start(_chainVpnIp());
        _startVpnIpRetry();
    } else if (current == VpnStatus::disconnected || current == VpnStatus::error) {
        _quality->stop();
        _connectedServer.reset();
        delete _ipRetryTimer;
        _ipRetryTimer = nullptr;
        // Must be asked before _clock->stop(), after which running() is false. The round thus
        // moves once at the end of a connection and not for further signals while the tunnel is
        // down.
        if (_clock->running()) {
            ++_tunnelRound;
            _vpnIpChainBusy = false;
        }
        _clock->stop();
        _tunnelIp = kDash;
        _downloadHistory.clear();
        _uploadHistory.clear();
    }
    if (current == VpnStatus::connecting)
        _errorShownForAttempt = false;
    // The error status may be signalled several times for one failed attempt. The flag keeps that
    // to one dialog, and the next change to connecting allows a new one.
    if (current == VpnStatus::error && _vpn->errorMessage() && !_errorShownForAttempt) {
        _errorShownForAttempt = true;
        detached::start(_showError(_vpn->isDownloadError()
                                       ? AppLocalizations::of(this).pick(home_texts::kEngineDownloadFailed)
                                       : *_vpn->errorMessage()));
    }
    if (current == VpnStatus::connected) {
        // _toggleConnect() records the server it connects to; without such a record the selected
        // one stands in for it.
        const std::optional<Server> server = _connectedServer ? _connectedServer : _selected;
        if (server)
            detached::start(_pingCtrl->refreshLiveTunnelPing(server->id));
    }
    if (current != VpnStatus::connected)
        _pingCtrl->closeLiveTunnelConnection();
    // Measures the servers again once the tunnel has gone. Connected to disconnected does so,
    // connecting to connected does not, and the very first signal has no previous status to
    // compare with.
    if (previous && isUp(*previous) && !isUp(current) && !_servers.isEmpty())
        detached::start(_pingCtrl->refreshNow());
    _rebuild();
}

// Shows a system notification once per change of status. A disconnect is told only when the status
// right before was connected: giving up an attempt that was still connecting stays silent.
// Connecting itself is remembered but not announced.
void HomeScreen::_maybeNotify(VpnStatus status) {
    if (_lastNotifiedStatus == status)
        return;
    const std::optional<VpnStatus> before = _lastNotifiedStatus;
    _lastNotifiedStatus = status;
    const AppLocalizations &texts = AppLocalizations::of(this);
    QString title;
    QString body;
    if (status == VpnStatus::connected) {
        const std::optional<Server> server = _connectedServer ? _connectedServer : _selected;
        title = texts.pick(home_texts::kNotifyConnectedTitle);
        body = texts.pick(home_texts::kNotifyConnectedBefore) +
               (server ? BidiText::isolated(server->country) : QString()) +
               texts.pick(home_texts::kNotifyConnectedAfter);
    } else if (status == VpnStatus::disconnected && before == VpnStatus::connected) {
        title = texts.pick(home_texts::kNotifyDisconnectedTitle);
        body = texts.pick(home_texts::kNotifyDisconnectedBody);
    } else if (status == VpnStatus::error) {
        title = texts.pick(home_texts::kNotifyFailedTitle);
        body = texts.pick(home_texts::kNotifyFailedBody);
    } else {
        return;
    }
    detached::start(NotificationService::_show(title, body));
}

void HomeScreen::_onSeenChanged(bool seen) {
    // The clock tells of a second it moved on by asking for a rebuild, which is owed until now.
    _clock->setSeen(seen);
    // If the clock's signal has just caused a rebuild, the debt is settled already and a second
    // one is left out. However many changes came while unseen, one rebuild covers them.
    if (seen && _rebuildOwed)
        _rebuild();
}

// Asks the sources one after another and stops at the first IPv4 address. A source that fails,
// times out or answers with something else just leads to the next, so with 10 s for each of the
// four a lookup can take about 40 s. When none helps, _tunnelIp stays as it was and the retry
// timer asks again later.
QCoro::Task<bool> HomeScreen::_fetchVpnIp() {
    const LifetimeGuard self(this);
    const auto withJson = [](QString address) {
        // The address is the service's root; the query is all that is added.
        QUrl url(address);
        url.setQuery(QStringLiteral("format=json"));
        return url;
    };
    QUrl geo(ServiceHosts::geoIpWhoIsUrl());
    if (geo.path().isEmpty())
        geo.setPath(QStringLiteral("/"));
    const QList<QUrl> sources = {withJson(ServiceHosts::ipEchoUrl()), withJson(ServiceHosts::ipEchoIpv4Url()),
                                 geo, withJson(ServiceHosts::ipEchoIpv4PlainUrl())};
    // Taken once before the loop and compared after the waits, so a lookup that began in one
    // connection cannot write its address into the next.
    const quint64 round = _tunnelRound;
    for (const QUrl &source : sources) {
        // The tunnel this lookup was for has gone (or the page): nothing more to learn.
        if (!self || _tunnelRound != round)
            co_return false;
        try {
            HttpRequest request;
            request.url = source;
            request.connectTimeout = 6s;
            request.totalTimeout = kTunnelIpLookupLimit;
            auto sending = HttpClient::send(request);
            const HttpResponse response = co_await std::move(sending);
            const QString body = QString::fromUtf8(response.body).trimmed();
            QString value = body;
            // A body that starts with a brace is read as JSON, with the address under "ip" or,
            // failing that, "query". Any other body is taken as the address itself. The check
            // below decides in either case whether the value is usable.
            if (body.startsWith(QLatin1Char('{'))) {
                const Json object = json::parse(body);
                const char *key = object.contains("ip") ? "ip" : object.contains("query") ? "query" : nullptr;
                value = key ? json::requireString(object, key) : QString();
            }
            const std::optional<QString> address = IpAddressText::ipv4(value);
            if (!address)
                continue;
            // An answer that arrives after the disconnect belongs to no connection shown.
            if (!self || _tunnelRound != round)
                co_return false;
            _tunnelIp = *address;
            _rebuild();
            co_return true;
        } catch (...) {
        }
    }
    co_return false;
}

// Wraps one lookup with the busy flag that the retry timer reads. The flag is cleared only in the
// round that set it; otherwise a late lookup of an ended tunnel would clear the flag of the new
// tunnel's lookup and let a second one start beside it.
QCoro::Task<> HomeScreen::_chainVpnIp() {
    const LifetimeGuard self(this);
    const quint64 round = _tunnelRound;
    _vpnIpChainBusy = true;
    auto fetching = _fetchVpnIp();
    co_await std::move(fetching);
    if (self && _tunnelRound == round)
        _vpnIpChainBusy = false;
}

// Asks again at each interval until an address has been found, then removes the timer. A timer
// left from an earlier connection is deleted first; deleting a null pointer does nothing, so the
// first call needs no check.
void HomeScreen::_startVpnIpRetry() {
    delete _ipRetryTimer;
    _ipRetryTimer = new QTimer(this);
    connect(_ipRetryTimer, &QTimer::timeout, this, [this] {
        if (_vpn->status() != VpnStatus::connected)
            return;
        if (_tunnelIp == kDash) {
            // A lookup still under way (at most its limit per source) is not joined by another.
            if (!_vpnIpChainBusy)
                detached::start(_chainVpnIp());
            return;
        }
        // The timer is inside its own signal here, so it is deleted later and not at once. The
        // pointer is cleared right away, so a disconnect that comes before that does not delete
        // the timer a second time.
        _ipRetryTimer->deleteLater();
        _ipRetryTimer = nullptr;
    });
    _ipRetryTimer->start(kIpRetryInterval);
}

// Ends when the dialog has been closed. Nothing of the screen is used after that wait, so there is
// no guard.
QCoro::Task<> HomeScreen::_showError(QString text) {
    const AppLocalizations &texts = AppLocalizations::of(this);
    ++_errorDialogs;
    auto *card =
        new AlertCard(texts.pick(home_texts::kErrorTitle), text,
                      {AlertCard::Button{texts.pick(home_texts::kOk), AlertCard::ButtonRole::primary, true}});
    auto showing = AppDialog::show(this, card, DialogOptions{.barrierDismissible = true});
    co_await std::move(showing);
}

QCoro::Task<bool> HomeScreen::_showAdminDialog() {
    const AppLocalizations &texts = AppLocalizations::of(this);
    auto *card = new AlertCard(
        texts.pick(home_texts::kAdminTitle), texts.pick(home_texts::kAdminContent),
        {AlertCard::Button{texts.pick(home_texts::kCancel), AlertCard::ButtonRole::secondary, false},
         AlertCard::Button{texts.pick(home_texts::kRestartAsAdmin), AlertCard::ButtonRole::primary, true}});
    // The dialog cannot be dismissed by a click beside it, so one of the buttons has to be
    // pressed.
    auto showing = AppDialog::show(this, card, DialogOptions{.barrierDismissible = false});
    const QVariant result = co_await std::move(showing);
    // The result is the value of the pressed button: false for cancel, true for the restart. A
    // dialog that ends without a value gives an empty QVariant, which reads as false, so the app
    // is not restarted unasked.
    co_return result.toBool();
}

// ---- Actions --------------------------------------------------------------------------------

QCoro::Task<> HomeScreen::_toggleConnect() {
    const LifetimeGuard self(this);
    // Covers a press while connecting as well: the button then ends the attempt instead of
    // starting another.
    if (isUp(_vpn->status())) {
        auto disconnecting = _vpn->disconnect();
        co_await std::move(disconnecting);
        co_return;
    }
    // The administrator check starts PowerShell, which takes its time on Windows. The account
    // reload and the subscription fetch do not depend on it and change nothing by themselves, so
    // they run meanwhile. What they bring is used only once the check has passed, in the order it
    // always was; a missing right or a missing server leaves the subscription unheeded. The
    // account reload is a reload like any other, whichever way the connect ends: a session it
    // finds expired (the client has deleted the tokens by then) signs the user out.
    auto checking = _vpn->checkAdmin();
    auto fetchingUser = UserApi::fetchMe();
    auto fetchingEndpoints = VpnNotifier::fetchEndpoints();
    const bool admin = co_await std::move(checking);
    if (!self)
        co_return;
    if (!admin) {
        detached::start(_takeUser(std::move(fetchingUser)));
        auto asking = _showAdminDialog();
        const bool restart = co_await std::move(asking);
        if (restart && self) {
            auto relaunching = _vpn->relaunchAsAdmin();
            co_await std::move(relaunching);
        }
        co_return;
    }
    if (!_selected) {
        detached::start(_takeUser(std::move(fetchingUser)));
        co_await _showError(AppLocalizations::of(this).pick(home_texts::kSelectServerFirst));
        co_return;
    }
    // The engines' files are checked (or fetched) meanwhile too: the connect's first step, which
    // needs neither the user nor the endpoint. It waits for the right, since it may write files,
    // and never begins for a user who is signing out.
    if (_signingOut)
        co_return;
    _enginesAhead = EnginesAhead::start();
    // The local copy goes on to connect(), while the member stays here so that _signOut() and the
    // destructor can give the work up during the waits in between.
    EnginesAhead engines = _enginesAhead;
    auto reloading = _takeUser(std::move(fetchingUser));
    // Waited for before the connect: a 401 found here runs the whole sign-out inside _takeUser(),
    // and the check below then keeps the tunnel from being started for a session that has ended.
    co_await std::move(reloading);
    if (!self || _signingOut)
        co_return;
    // Recorded before connect(), whose signals lead to _onVpnChanged() and the views that read it.
    // It is kept apart from _selected because a reload of the list may move the selection while
    // the tunnel is up.
    _connectedServer = _selected;
    _rebuild();
    auto connecting = _vpn->connect(*_selected, std::move(fetchingEndpoints), std::move(engines));
    co_await std::move(connecting);
}

// Chooses the server with the lowest known latency and connects to it. With the tunnel up or
// coming up the choice is skipped, and the call amounts to a disconnect.
void HomeScreen::_quickConnect() {
    if (!isUp(_vpn->status())) {
        if (_servers.isEmpty())
            return;
        QList<Server> sorted = _servers;
        const auto &pings = _pingCtrl->pings();
        const auto latency = [&pings](const Server &server) -> std::optional<int> {
            const auto found = pings.find(server.id);
            return found == pings.end() ? std::nullopt : found->second;
        };
        // Measured servers come before unmeasured ones and are ordered by latency: A 80, B none, C
        // 35 becomes C, A, B. The sort is stable, so equal latencies keep the list's order, and
        // with nothing measured the first server of the list is taken.
        std::stable_sort(sorted.begin(), sorted.end(), [&](const Server &a, const Server &b) {
            const std::optional<int> la = latency(a), lb = latency(b);
            if (la && lb)
                return *la < *lb;
            return la.has_value() && !lb.has_value();
        });
        _selected = sorted.first();
        _rebuild();
    }
    detached::start(_toggleConnect());
}

void HomeScreen::_onSelectServer(const Server &server) {
    // The tunnel in use goes to the server chosen before, so a tap in the drawer is ignored until
    // it is down.
    if (isUp(_vpn->status()))
        return;
    _selected = server;
    _rebuild();
}

// Serves the split tunnel page and the reconnect action. _toggleConnect() works by the status it
// finds, so the disconnect has to be over before it is called; the short pause lies between the
// two. The new connection goes through the same checks as a pressed button.
QCoro::Task<> HomeScreen::_reconnectForSplitTunnel() {
    if (!isUp(_vpn->status()))
        co_return;
    const LifetimeGuard self(this);
    auto disconnecting = _vpn->disconnect();
    co_await std::move(disconnecting);
    if (!self)
        co_return;
    co_await TimedWaiter::sleep(400ms);
    if (!self)
        co_return;
    co_await _toggleConnect();
}

QCoro::Task<> HomeScreen::_onKillSwitchChanged(bool value) {
    const LifetimeGuard self(this);
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString enabled = texts.pick(home_texts::kKillSwitchEnabled);
    const QString disabled = texts.pick(home_texts::kKillSwitchDisabled);
    SnackBarHost *host = SnackBarHost::of(this);
    // Turning the switch on asks for consent first, turning it off does not. Closing the dialog
    // without pressing OK counts as a no: nothing is saved and no message is shown.
    if (value) {
        auto *card = new AlertCard(
            texts.pick(home_texts::kKillSwitchTitle), texts.pick(home_texts::kKillSwitchContent),
            {AlertCard::Button{texts.pick(home_texts::kCancel), AlertCard::ButtonRole::secondary, false},
             AlertCard::Button{texts.pick(home_texts::kOk), AlertCard::ButtonRole::primary, true}});
        auto asking = AppDialog::show(this, card, DialogOptions{.barrierDismissible = true});
        const QVariant answer = co_await std::move(asking);
        if (!self || answer.toBool() != true)
            co_return;
    }
    auto saving = _vpn->setKillSwitch(value);
    co_await std::move(saving);
    if (self && host)
        AppSnackBar::show(host, value ? enabled : disabled, AppSnackBarKind::info);
}

// ---- Navigation and views -------------------------------------------------------------------

void HomeScreen::_onNavigate(NavDestination destination) {
    // Worked out before _destination changes below. It is used at the very end, where the settings
    // are read again because the page being left may have altered them.
    const bool leavingSplitTunnel =
        _destination == NavDestination::splitTunnel && destination != NavDestination::splitTunnel;
    _settingsOpen = destination == NavDestination::settings;
    // Locations works as a toggle: choosing it again closes the drawer, and any other destination
    // closes it too. Settings and locations lie over the page and leave _destination alone, so the
    // page beneath is still there once they close.
    _locationsOpen = destination == NavDestination::locations ? !_locationsOpen : false;
    const NavDestination previous = _destination;
    if (destination != NavDestination::settings && destination != NavDestination::locations)
        _destination = destination;
    OverlayHost *overlays = OverlayHost::of(this);
    if (_settingsOpen && !_settings && overlays) {
        auto *panel = new SettingsScreen([this] { _closeOverlay(); }, _locale);
        _settings = panel;
        overlays->addLayer(panel);
    } else if (!_settingsOpen && _settings && overlays) {
        overlays->removeLayer(_settings);
    }
    if (!_locationsOpen && _locations && overlays)
        overlays->removeLayer(_locations);
    // The page is rebuilt only when it really changed, so opening a panel does not throw away what
    // the page beneath holds. The drawer is not made in this method: _rebuild() ends up in
    // _syncLocations(), which adds it.
    if (previous != _destination)
        _showContent();
    _rebuild();
    if (leavingSplitTunnel)
        detached::start(_loadSplitTunnel());
}

// The flags are cleared before _rebuild(); with _locationsOpen still set, _syncLocations() would
// feed the drawer or add it again.
void HomeScreen::_closeOverlay() {
    _settingsOpen = false;
    _locationsOpen = false;
    if (OverlayHost *overlays = OverlayHost::of(this)) {
        if (_settings)
            overlays->removeLayer(_settings);
        if (_locations)
            overlays->removeLayer(_locations);
    }
    _rebuild();
}

// Makes the drawer the first time it is needed while open and afterwards just gives it fresh
// input, so the same view stays in place across rebuilds.
void HomeScreen::_syncLocations() {
    if (!_locationsOpen)
        return;
    LocationsInput input;
    input.servers = _servers;
    input.loading = _loadingServers;
    input.selected = _dashboardServer();
    input.favourites = _favourites;
    // A pointer to the controller's own results, not a copy, so a rebuild costs little with many
    // servers. The pointer stays the same when the results change, and the revision beside it
    // tells the two states apart. The destructor swaps it for a copy before the controller goes.
    input.livePings = &_pingCtrl->pings();
    input.pingsRevision = _pingCtrl->revision();
    input.checking = _pingCtrl->checking();
    // Stopping holds only while a check is still running; a cancel request left over from one that
    // has ended does not count.
    input.stopping = _pingCtrl->cancelRequested() && _pingCtrl->checking();
    input.measuringId = _pingCtrl->currentServerId();
    input.progressPosition = _pingCtrl->progressDone();
    input.checkTotal = _pingCtrl->progressTotal();
    input.updatingServices = _pingCtrl->updatingServices();
    input.lastServicesUpdate = _pingCtrl->lastServicesUpdateAt();
    input.lastPingCheck = _pingCtrl->lastPingCheckAt();
    if (_locations) {
        _locations->setInput(std::move(input));
        return;
    }
    OverlayHost *overlays = OverlayHost::of(this);
    if (!overlays)
        return;
    LocationsActions actions;
    actions.selectServer = [this](const Server &server) { _onSelectServer(server); };
    actions.toggleFavourite = [this](qint64 id) { _onToggleFav(id); };
    actions.quickConnect = [this] { _quickConnect(); };
    actions.updateServices = [this] { detached::start(_updateServices()); };
    actions.checkPing = [this] { detached::start(_checkPings()); };
    actions.cancelCheck = [this] { _pingCtrl->cancelCheck(); };
    actions.close = [this] { _closeOverlay(); };
    _locations = new LocationsView(std::move(input), std::move(actions));
    overlays->addLayer(_locations);
}

QCoro::Task<> HomeScreen::_updateServices() {
    const LifetimeGuard self(this);
    const AppLocalizations &texts = AppLocalizations::of(this);
    const QString updated = texts.pick(quick_action_texts::kServicesUpdated);
    const QString notUpdated = texts.pick(quick_action_texts::kServicesNotUpdated);
    SnackBarHost *host = SnackBarHost::of(this);
    // Account and list together.
    auto user = _loadUser();
    auto servers = _reloadServersForRefresh();
    // Both are waited for before the services are updated, so the latency controller works on the
    // list just fetched. Failures of these two are swallowed in their own coroutines; the message
    // below depends on updateServices() alone.
    co_await std::move(user);
    co_await std::move(servers);
    if (!self)
        co_return;
    auto updating = _pingCtrl->updateServices();
    const bool ok = co_await std::move(updating);
    if (self && host)
        AppSnackBar::show(host, ok ? updated : notUpdated, AppSnackBarKind::info);
}

QCoro::Task<> HomeScreen::_checkPings() {
    std::optional<qint64> only;
    // With the tunnel up or coming up the check is narrowed to the server in use; otherwise no id
    // is given.
    if (isUp(_vpn->status())) {
        const std::optional<Server> server = _connectedServer ? _connectedServer : _selected;
        if (server)
            only = server->id;
    }
    auto checking = _pingCtrl->checkNow(only);
    co_await std::move(checking);
}

const std::optional<QString> &HomeScreen::runningAction() const {
    return _actions->running();
}

LocationsView *HomeScreen::locationsView() const {
    return _locations.data();
}

// While the tunnel is up the dashboard stays with the server it was opened to, even if a reload
// has moved the selection to another one.
std::optional<Server> HomeScreen::_dashboardServer() const {
    if (isUp(_vpn->status()) && _connectedServer)
        return _connectedServer;
    return _selected;
}

// The tunnel's address counts only while connected and once it has been read; in any other case
// this is the address from _loadRealIp().
QString HomeScreen::_publicIp() const {
    return _vpn->status() == VpnStatus::connected && _tunnelIp != kDash ? _tunnelIp : _realIp;
}

std::optional<QString> HomeScreen::_usableCityName(const QString &text) {
    return ConnectionCard::_usableCity(text);
}

// Disconnected and error share one label; _statusBarAccent() tells them apart by showing the error
// in red.
QString HomeScreen::_statusBarLabel() const {
    const AppLocalizations &texts = AppLocalizations::of(this);
    switch (_vpn->status()) {
    case VpnStatus::connecting:
        return texts.pick(home_texts::kStatusConnecting);
    case VpnStatus::connected:
        return texts.pick(home_texts::kStatusConnected);
    default:
        return texts.pick(home_texts::kStatusNotConnected);
    }
}

QColor HomeScreen::_statusBarAccent() const {
    const AppPalette &palette = AppPalette::current();
    switch (_vpn->status()) {
    case VpnStatus::connecting:
        return palette.warning;
    case VpnStatus::connected:
        return palette.success;
    case VpnStatus::error:
        return accentRed();
    default:
        return palette.mutedText;
    }
}

void HomeScreen::_showContent() {
    // The page goes later: this often runs inside one of its own handlers (the account page's
    // close button), which must not be freed while it runs.
    if (_content) {
        // deleteLater() frees the page only when control is back in the event loop. Until then it
        // would still show, so it is hidden at once.
        _content->hide();
        _content->deleteLater();
    }
    _content = nullptr;
    // The card belongs to the dashboard page and goes with it. It stays null on the other pages,
    // which is why _rebuildMainView() checks it before use.
    _card = nullptr;
    switch (_destination) {
    case NavDestination::notifications:
        _content = new NotificationsScreen(_contentArea);
        break;
    case NavDestination::account:
        // The page keeps its sign-out callback past its own awaits (an account deletion that ends
        // after the page, or this screen, is gone still signs out), so it holds this screen weakly.
        _content = new AccountScreen(
            _user, [this] { _onNavigate(NavDestination::dashboard); },
            [self = QPointer<HomeScreen>(this)] {
                if (self)
                    detached::start(self->_signOut());
            },
            _contentArea);
        break;
    case NavDestination::tools:
        _content = new ToolsView(_contentArea);
        break;
    case NavDestination::splitTunnel:
        _content = new SplitTunnelScreen(
            isUp(_vpn->status()), [this] { return _reconnectForSplitTunnel(); }, _contentArea);
        break;
    default: {
        auto *dashboard = new DashboardView(_contentArea);
        _card = new ConnectionCard(
            {}, [this] { detached::start(_toggleConnect()); },
            [this] {
                // _onNavigate() would close a drawer that is already open, since locations is a
                // toggle there; the card is meant to open it only.
                if (!_locationsOpen)
                    _onNavigate(NavDestination::locations);
            });
        dashboard->setConnectionCard(_card);
        _content = dashboard;
        break;
    }
    }
    // No layout manages the page, so it gets its size here and again in _layoutColumns().
    _content->setGeometry(_contentArea->rect());
    _content->show();
}

// Null while another page is shown; _rebuildMainView() uses this to find out which page it has to
// fill.
DashboardView *HomeScreen::dashboard() const {
    return qobject_cast<DashboardView *>(_content);
}

ToolsView *HomeScreen::toolsView() const {
    return qobject_cast<ToolsView *>(_content);
}

void HomeScreen::_rebuild() {
    // An unseen screen does no work and just notes that a rebuild is owed; _onSeenChanged() makes
    // up for it. State changes may therefore call this freely, without asking whether the window
    // is visible.
    if (!_seen->seen()) {
        _rebuildOwed = true;
        return;
    }
    _rebuildOwed = false;
    SidebarInput sidebar;
    sidebar.profile = _user;
    // An open panel takes the highlight from the page beneath it, and closing the panel gives it
    // back, as _destination has not changed.
    sidebar.selected = _settingsOpen    ? NavDestination::settings
                       : _locationsOpen ? NavDestination::locations
                                        : _destination;
    sidebar.killSwitch = _vpn->killSwitch();
    _sidebar->setInput(std::move(sidebar));
    _statusBar->setStatus(_statusBarLabel(), _statusBarAccent());
    // Compared at each rebuild, so a new preferred height moves the columns without waiting for a
    // resize of the window.
    if (_statusBar->height() != DesktopStatusBar::preferredHeight())
        _layoutColumns();
    _rebuildMainView();
    _syncLocations();
    _syncPulse();
}

void HomeScreen::_syncPulse() {
    // Only the dashboard's map shows the pulse. Under an open panel's dimmed layer each of its
    // frames would repaint the map and the layer over it, sixty times a second, for nothing a
    // person watches there: it holds still until the panel closes.
    DashboardView *view = dashboard();
    _pulse.setMap(view ? view->mapCard()->map() : nullptr);
    _pulse.setCovered(_settingsOpen || _locationsOpen);
}

void HomeScreen::_rebuildMainView() {
    // Asked here as well as in _rebuild(), because the quick actions call this method directly.
    // The debt noted here is settled by a full rebuild.
    if (!_seen->seen()) {
        _rebuildOwed = true;
        return;
    }
    const AppLocalizations &texts = AppLocalizations::of(this);
    if (auto *splitTunnel = qobject_cast<SplitTunnelScreen *>(_content)) {
        splitTunnel->setConnected(isUp(_vpn->status()));
    } else if (auto *account = qobject_cast<AccountScreen *>(_content)) {
        // The profile is set only when it differs, so the many rebuilds that have nothing to do
        // with the account leave its page untouched.
        if (account->profile() != _user)
            account->setProfile(_user);
    } else if (ToolsView *tools = toolsView()) {
        tools->setContent(texts.pick(kToolsTitle), texts.pick(kToolsSubtitle), _actions->_quickActions());
    } else if (DashboardView *view = dashboard()) {
        const std::optional<Server> server = _dashboardServer();
        // Points into the controller's results and is used only within this call; the models below
        // receive values copied from it.
        const ServerGeo *geo = nullptr;
        if (server)
            if (const auto found = _pingCtrl->geos().find(server->id); found != _pingCtrl->geos().end())
                geo = &found->second;
        // The server's own city comes first. If it is missing or not usable, the city found for
        // the server's location takes its place, under the same test.
        std::optional<QString> city =
            server ? _usableCityName(server->city.value_or(QString())) : std::nullopt;
        if (!city && geo)
            city = _usableCityName(geo->city);
        if (_card) {
            ConnectionCardInput card;
            card.status = _vpn->status();
            card.server = server;
            card.publicIp = _publicIp();
            // The card prefers the server's own city by its own rule; this one is its fallback.
            card.city = city;
            card.progress = _vpn->progress();
            _card->setInput(std::move(card));
        }
        DashboardViewModel model;
        model.status = _vpn->status();
        model.server = server;
        model.profile = _user;
        model.publicIp = _publicIp();
        model.stats = _vpn->stats();
        model.connectionTime = _clock->text();
        model.downloadHistory.assign(_downloadHistory.begin(), _downloadHistory.end());
        model.uploadHistory.assign(_uploadHistory.begin(), _uploadHistory.end());
        const QList<double> quality = _quality->history();
        model.pingHistory.assign(quality.begin(), quality.end());
        // While connected, the delay measured through the tunnel wins. Before the monitor's first
        // hit, or when its samples are all misses, the controller's result for the server fills
        // in: no hit and a stored 42 ms shows 42.
        if (_vpn->status() == VpnStatus::connected && _quality->pingMs()) {
            model.ping = _quality->pingMs();
        } else if (server) {
            const auto found = _pingCtrl->pings().find(server->id);
            model.ping = found == _pingCtrl->pings().end() ? std::nullopt : found->second;
        }
        model.jitter = _quality->jitterMs();
        model.packetLoss = _quality->packetLossPct();
        model.engineProgress = _vpn->progress();
        model.userLatitude = _userLatitude;
        model.userLongitude = _userLongitude;
        if (server) {
            // Each coordinate falls back on its own: the server's value if it has one, otherwise
            // the located one, otherwise none.
            model.serverLatitude = server->lat ? server->lat : geo ? std::optional(geo->lat) : std::nullopt;
            model.serverLongitude = server->lng ? server->lng : geo ? std::optional(geo->lon) : std::nullopt;
        }
        model.city = std::move(city);
        model.markers = _markers();
        model.killSwitch = _vpn->killSwitch();
        model.splitTunnelMode = _splitTunnel.mode();
        model.splitTunnelHasEffect = _splitTunnel.hasEffect();
        model.quickActions = _actions->_quickActions();
        model.toggleConnection = [this] { detached::start(_toggleConnect()); };
        model.refreshLocation = [this] { return _loadUserGeo(true); };
        model.openLocations = [this] {
            if (!_locationsOpen)
                _onNavigate(NavDestination::locations);
        };
        // The theme and the accent are read when the view asks for a colour, so the function stays
        // right after a change of either.
        model.latencyColour = [](std::optional<int> ms, const std::optional<QString> &code) {
            return QColor::fromRgba(LocationPing::color(ms, code, AppColors::isDark(), accentRed().rgba()));
        };
        view->setModel(std::move(model));
    }
}

// Keeps the markers between rebuilds, since the clock alone asks for one each second while
// connected. They are made again only when the server list or the located positions have changed.
const std::vector<ServerMarker> &HomeScreen::_markers() const {
    const quint64 geos = _pingCtrl->geosRevision();
    // Qt's lists share their data until one is written to, so this test is a quick look at a
    // pointer. Only when it fails are the servers compared one by one.
    bool sameServers = _markerServers.isSharedWith(_servers);
    if (!sameServers && _markerServers == _servers) {
        // The same list fetched again: shared from now on, so the next rebuild need not compare
        // a large provider's thousands of servers again.
        _markerServers = _servers;
        sameServers = true;
    }
    if (!sameServers || _markerGeosRevision != geos) {
        _markerCache = serverMarkers(_servers, _pingCtrl->geos());
        _markerServers = _servers;
        // The revision is stored together with the list. Were it left out, the comparison above
        // would go on failing and the markers would be made anew at each rebuild.
        _markerGeosRevision = geos;
    }
    return _markerCache;
}

// Sets the places by hand: the sidebar takes the full height at the left, and the status bar and
// the page share the remaining width. It runs on a resize and when the bar's preferred height has
// changed.
void HomeScreen::_layoutColumns() {
    _sidebar->setGeometry(0, 0, LeftSidebar::kWidth, height());
    const int bar = DesktopStatusBar::preferredHeight();
    _statusBar->setGeometry(LeftSidebar::kWidth, 0, width() - LeftSidebar::kWidth, bar);
    _contentArea->setGeometry(LeftSidebar::kWidth, bar, width() - LeftSidebar::kWidth, height() - bar);
    if (_content)
        _content->setGeometry(_contentArea->rect());
}

void HomeScreen::resizeEvent(QResizeEvent *) {
    _layoutColumns();
}

void HomeScreen::changeEvent(QEvent *event) {
    // The texts are picked while the views are being filled, so a new language shows up only after
    // a rebuild.
    if (event->type() == QEvent::LanguageChange)
        _rebuild();
    QWidget::changeEvent(event);
}

void HomeScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), AppPalette::current().windowBackground);
    // The rest runs with the first paint alone, which is taken as the sign that the screen is
    // really on display. The flag is set before the timer starts, so a repaint right after does
    // not begin a second update check.
    if (_firstFrameSeen)
        return;
    _firstFrameSeen = true;
    QPointer<HomeScreen> self(this);
    // The zero delay lets this paint finish before the update check starts, so nothing it opens
    // comes up in the middle of painting.
    QTimer::singleShot(0, this, [self] {
        if (self)
            detached::start(UpdateChecker::checkOnStartup(self, &StartupUpdateDialog::show));
    });
}

// Made without a parent, so it belongs to the caller until it is placed in another widget.
QWidget *createHomePage(LocaleController *locale) {
    return new HomeScreen(locale);
}
