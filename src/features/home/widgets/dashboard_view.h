#pragma once

#include "core/models/server.h"
#include "core/models/split_tunnel_mode.h"
#include "core/models/user_profile.h"
#include "core/models/vpn_stats.h"
#include "core/models/vpn_status.h"
#include "core/vpn/singbox_progress.h"
#include "features/home/widgets/map_focus.h"
#include "features/home/widgets/metrics_strip.h"
#include "features/home/widgets/quick_action.h"
#include "features/home/widgets/server_marker.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class DashboardMapCard;
class QuickActionsCard;
class SecurityCard;
class SessionCard;

// Everything the dashboard shows, handed in by the home screen on every rebuild. The map's pulse
// is not part of it: the home screen's pulse hands it to the map directly.
struct DashboardViewModel {
    VpnStatus status = VpnStatus::disconnected;
    std::optional<Server> server;
    std::optional<UserProfile> profile;
    QString publicIp = QStringLiteral("—");
    VpnStats stats;
    QString connectionTime;
    std::vector<double> downloadHistory;
    std::vector<double> uploadHistory;
    std::vector<double> pingHistory;
    std::optional<int> ping;
    std::optional<int> jitter;
    std::optional<double> packetLoss;
    std::optional<SingboxProgress> engineProgress;
    std::optional<double> userLatitude;
    std::optional<double> userLongitude;
    std::optional<double> serverLatitude;
    std::optional<double> serverLongitude;
    std::optional<QString> city;
    std::vector<ServerMarker> markers;
    bool killSwitch = false;
    SplitTunnelMode splitTunnelMode;
    bool splitTunnelHasEffect = false;
    std::vector<QuickAction> quickActions;
    std::function<void()> toggleConnection;
    std::function<QCoro::Task<void>()> refreshLocation;
    std::function<void()> openLocations;
    // The latency grading of the metrics strip's ping (the quality monitor's colours).
    LatencyColourFn latencyColour;
};

// The home screen's default pane: the connection card on top, the map card taking the height
// the others leave, the metrics strip, and the security, quick-actions and session cards.
// It owns the map's view state (zoom multiplier, focus, whether a location refresh runs) for
// as long as it lives; a new dashboard starts at zoom 1.0, focus auto, not locating. A new model
// changes only what it changes: the state and the map's camera stay.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    explicit DashboardView(QWidget *parent = nullptr);

    void setModel(DashboardViewModel model);
    const DashboardViewModel &model() const { return _model; }

    // The top row; the view takes it over. Until one is given the row is left out.
    void setConnectionCard(QWidget *card);

    double zoomMultiplier() const { return _zoom; }
    MapFocus focus() const { return _focus; }
    bool locating() const { return _locating; }

    DashboardMapCard *mapCard() const { return _mapCard; }
    MetricsStrip *metricsStrip() const { return _metrics; }
    SecurityCard *securityCard() const { return _security; }
    QuickActionsCard *quickActionsCard() const { return _quickActions; }
    SessionCard *sessionCard() const { return _session; }

    static constexpr double zoomStep = 1.4;

#ifndef ZELMO_PRODUCTION
    // How many models the dashboard has been handed.
    int modelsSetForTesting() const {
        return _modelsSet;
    }
#endif

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _zoomBy(double factor);
    void _setFocus();
    QCoro::Task<void> _refreshUserLocation();
    // Hands the model and the view state to the children.
    void _rebuild();
    void _layout();

    DashboardViewModel _model;
    double _zoom = 1.0;
    MapFocus _focus = MapFocus::auto_;
    bool _locating = false;

    QPointer<QWidget> _connectionCard;
    DashboardMapCard *_mapCard;
    MetricsStrip *_metrics;
    SecurityCard *_security;
    QuickActionsCard *_quickActions;
    SessionCard *_session;
#ifndef ZELMO_PRODUCTION
    int _modelsSet = 0;
#endif
};
