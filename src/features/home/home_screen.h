#pragma once

#include "core/common/date_time.h"
#include "core/models/server.h"
#include "core/models/split_tunnel_config.h"
#include "core/models/user_profile.h"
#include "core/models/vpn_status.h"
#include "core/vpn/engines_ahead.h"
#include "features/home/connection_clock.h"
#include "features/home/map_pulse.h"
#include "features/home/widgets/left_sidebar.h"
#include "features/home/widgets/server_marker.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class ConnectionCard;
class ConnectionQualityMonitor;
class DashboardView;
class DesktopStatusBar;
class HomeQuickActions;
class LocaleController;
class LocationsView;
class QTimer;
class SeenWatch;
class ServerPingController;
class ToolsView;
class VpnNotifier;

// The page of a signed-in user. It owns the connection controller, the latency controller, the
// quality monitor and the quick actions for its whole life, loads what the dashboard shows,
// reloads the server list every minute, reacts to the tunnel's changes and signs the user out (at
// most once).
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(LocaleController *locale, QWidget *parent = nullptr);
    ~HomeScreen() override;

    VpnNotifier &vpn() const { return *_vpn; }
    ServerPingController &pingController() const { return *_pingCtrl; }
    ConnectionQualityMonitor &quality() const { return *_quality; }
    HomeQuickActions &quickActions() const { return *_actions; }

    // State, for the views and for tests.
    const std::optional<Server> &selectedServer() const { return _selected; }
    const std::optional<Server> &connectedServer() const { return _connectedServer; }
    const QList<Server> &servers() const { return _servers; }
    const std::optional<UserProfile> &user() const { return _user; }
    const QString &realIp() const { return _realIp; }
    const QString &tunnelIp() const { return _tunnelIp; }
    bool loadingServers() const { return _loadingServers; }
    bool signingOut() const { return _signingOut; }
    // The engines' preparation begun ahead of the latest connect.
    const EnginesAhead &enginesAhead() const { return _enginesAhead; }
    const std::optional<DateTime> &lastDeviceRegistration() const { return _lastDeviceRegistration; }
    NavDestination destination() const { return _destination; }
    bool settingsOpen() const { return _settingsOpen; }
    bool locationsOpen() const { return _locationsOpen; }
    const QString &connectionClock() const { return _clock->text(); }
    const QList<double> &downloadHistory() const { return _downloadHistory; }
    const QList<double> &uploadHistory() const { return _uploadHistory; }
    const QSet<qint64> &favourites() const { return _favourites; }
    const SplitTunnelConfig &splitTunnel() const { return _splitTunnel; }
    double pulse() const { return _pulse.value(); }
    const MapPulse &mapPulse() const { return _pulse; }
    // How often the "Connection Error" dialog has been shown.
    int errorDialogsShown() const { return _errorDialogs; }
    // The key of the quick action that runs, if one does.
    const std::optional<QString> &runningAction() const;

    LeftSidebar *sidebar() const { return _sidebar; }
    ConnectionCard *connectionCard() const { return _card; }
    DesktopStatusBar *statusBar() const { return _statusBar; }
    QWidget *content() const { return _content; }
    // The main view when it is the dashboard or the Tools page, else null.
    DashboardView *dashboard() const;
    ToolsView *toolsView() const;
    LocationsView *locationsView() const;

    static QString _formatDuration(std::chrono::seconds elapsed) { return ConnectionClock::format(elapsed); }
    static std::optional<QString> _usableCityName(const QString &text);
    // The status line's label and colour.
    QString _statusBarLabel() const;
    QColor _statusBarAccent() const;
    // The IP shown: the tunnel-side one while connected and known, else the one seen without it.
    QString _publicIp() const;
    std::optional<Server> _dashboardServer() const;
    // The map's markers, grouped again only when the servers or their geolocations changed: every
    // rebuild (a traffic sample each second) asks for them.
    const std::vector<ServerMarker> &_markers() const;

    // The actions of the card, the sidebar and the drawer.
    QCoro::Task<> _toggleConnect();
    void _quickConnect();
    void _onSelectServer(const Server &server);
    void _onToggleFav(qint64 id);
    QCoro::Task<> _onKillSwitchChanged(bool value);
    QCoro::Task<> _reconnectForSplitTunnel();
    void _onNavigate(NavDestination destination);
    void _closeOverlay();
    QCoro::Task<> _signOut();
    QCoro::Task<> _loadUser();
    // The user record of a fetch already under way, taken as _loadUser takes it.
    QCoro::Task<> _takeUser(QCoro::Task<UserProfile> fetching);
    QCoro::Task<> _refreshDeviceRegistration();
    QCoro::Task<> _reloadServersForRefresh();
    // The application came back to the foreground.
    void _onResumed();
    // The drawer's two actions.
    QCoro::Task<> _updateServices();
    QCoro::Task<> _checkPings();

#ifndef ZELMO_PRODUCTION
    // The moment the resume rule measures from (the clock, unless a test sets another).
    void setClockForTesting(std::function<DateTime()> clock) {
        _now = std::move(clock);
    }
#endif

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _loadAll();
    QCoro::Task<> _loadServers();
    QCoro::Task<> _loadFavorites();
    QCoro::Task<> _loadSplitTunnel();
    QCoro::Task<> _loadUserGeo(bool forceRefresh = false);
    // Both give whether a lookup gave an address.
    QCoro::Task<bool> _loadRealIp();
    QCoro::Task<bool> _fetchVpnIp();
    // One lookup of the tunnel-IP retry chain; the chain starts no other while it runs.
    QCoro::Task<> _chainVpnIp();
    QCoro::Task<> _storeFavourites(QSet<qint64> before, QSet<qint64> after);
    QCoro::Task<> _showError(QString text);
    QCoro::Task<bool> _showAdminDialog();
    void _startVpnIpRetry();
    void _onVpnChanged();
    void _onPingsChanged();
    void _maybeNotify(VpnStatus status);
    // Hands the state to the views. While the screen cannot be seen (the window hidden to the
    // notification area or minimised) it only notes that the views are behind; they catch up once,
    // the moment the screen is seen again, before its first frame.
    void _rebuild();
    // The main view's part of a rebuild.
    void _rebuildMainView();
    void _onSeenChanged(bool seen);
    // Points the pulse at the dashboard's map and tells it whether a panel covers it.
    void _syncPulse();
    void _showContent();
    void _syncLocations();
    void _layoutColumns();

    LocaleController *_locale;
    VpnNotifier *_vpn;
    ServerPingController *_pingCtrl;
    ConnectionQualityMonitor *_quality;
    HomeQuickActions *_actions;
    std::optional<Server> _selected;
    std::optional<Server> _connectedServer;
    QList<Server> _servers;
    std::optional<UserProfile> _user;
    QString _realIp = QStringLiteral("—");
    QString _tunnelIp = QStringLiteral("—");
    std::optional<double> _userLatitude;
    std::optional<double> _userLongitude;
    bool _settingsOpen = false;
    bool _locationsOpen = false;
    bool _loadingServers = true;
    bool _signingOut = false;
    // Abandoned when the user signs out or the screen goes: no connect will take it then.
    EnginesAhead _enginesAhead;
    std::optional<DateTime> _lastDeviceRegistration;
    NavDestination _destination = NavDestination::dashboard;
    SplitTunnelConfig _splitTunnel;
    QTimer *_ipRetryTimer = nullptr;
    // Moves on whenever the tunnel comes up or goes down: a tunnel-IP lookup begun in an earlier
    // round is dropped, whenever it ends.
    quint64 _tunnelRound = 0;
    bool _vpnIpChainBusy = false;
    QTimer *_reloadTimer;
    ConnectionClock *_clock;
    QList<double> _downloadHistory;
    QList<double> _uploadHistory;
    QSet<qint64> _favourites;
    std::optional<VpnStatus> _lastNotifiedStatus;
    std::optional<VpnStatus> _lastSeenStatus;
    MapPulse _pulse;
    SeenWatch *_seen;
    bool _rebuildOwed = false;
    // The error dialog is shown once per failed attempt: an attempt's failure arrives as several
    // changes while the status stays "error".
    bool _errorShownForAttempt = false;
    int _errorDialogs = 0;
    bool _firstFrameSeen = false;
    bool _wasInactive = false;
    std::function<DateTime()> _now;

    LeftSidebar *_sidebar;
    DesktopStatusBar *_statusBar;
    QWidget *_contentArea;
    QWidget *_content = nullptr;
    ConnectionCard *_card = nullptr;
    mutable std::vector<ServerMarker> _markerCache;
    mutable QList<Server> _markerServers;
    mutable std::optional<quint64> _markerGeosRevision;
    QPointer<LocationsView> _locations;
    QPointer<QWidget> _settings;
};
