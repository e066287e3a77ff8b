#pragma once

#include "core/models/server.h"
#include "core/models/vpn_stats.h"
#include "core/models/vpn_status.h"
#include "core/vpn/engines_ahead.h"
#include "core/vpn/singbox_progress.h"
#include "core/vpn/vless_config.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class WindowsVpnService;

// The home screen's connection controller. It owns the screen's one tunnel service, turns the
// user's connect and disconnect into the tunnel's steps, mirrors the service's status, traffic and
// engine progress for the views, keeps the kill-switch setting and is the only place that engages
// the kill switch: on every drop from connected that the user did not ask for, while the setting
// is on. Notifies after every change, and never after dispose().
class VpnNotifier : public QObject {
    Q_OBJECT
public:
    explicit VpnNotifier(QObject *parent = nullptr);
    // Disposes the notifier when that has not been done.
    ~VpnNotifier() override;

    WindowsVpnService &service() { return *_service; }
    VpnStatus status() const { return _status; }
    const VpnStats &stats() const { return _stats; }
    // The last failure's message, for the error dialog.
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    // The last connect failed while preparing an engine.
    bool isDownloadError() const { return _isDownloadError; }
    bool killSwitch() const { return _killSwitch; }
    // Engine preparation while connecting.
    const std::optional<SingboxProgress> &progress() const { return _progress; }
    // A user disconnect is running.
    bool disconnecting() const { return _disconnecting; }

    // Ignored while connecting. Never fails: a failure becomes the error status and its message.
    QCoro::Task<> connect(Server server);
    // The same with the subscription's endpoints already on their way (fetchEndpoints started
    // earlier): their failure is the connect's, as if it had fetched them itself. So is that of the
    // engines' preparation when it was begun ahead too.
    QCoro::Task<> connect(Server server, QCoro::Task<QList<VlessConfig>> endpoints);
    QCoro::Task<> connect(Server server, QCoro::Task<QList<VlessConfig>> endpoints, EnginesAhead engines);
    // The subscription's endpoints as a connect fetches them: the subscription address from the
    // backend, then the subscription. Changes nothing, so it may start before the connect is
    // decided; fails with the texts the connect shows ("No subscription URL available", "No VPN
    // configs in subscription", or the backend's or the transport's own).
    static QCoro::Task<QList<VlessConfig>> fetchEndpoints();
    // The user's disconnect; a failure of the service passes on.
    QCoro::Task<> disconnect();
    // Stores the setting, then (turning it off) lifts a block in force; the lift happens also when
    // the notifier goes meanwhile or the store fails, whose failure then passes on.
    QCoro::Task<> setKillSwitch(bool value);
    // Whether the process runs with administrator rights. A yes is kept: the rights of a running
    // process do not change.
    QCoro::Task<bool> checkAdmin();
    QCoro::Task<> relaunchAsAdmin();
    // Synchronous and silent: engines killed, process-id files deleted, no status event, no
    // notification afterwards.
    void dispose();

    // The stored setting read into killSwitch; started by the constructor.
    QCoro::Task<> _loadKillSwitch();

signals:
    void changed();

private:
    void _onStatus(VpnStatus status);
    void _onStats(VpnStats stats);
    void _onBinaryProgress(SingboxProgress progress);
    QCoro::Task<> _connect(Server server, std::optional<QCoro::Task<QList<VlessConfig>>> endpoints,
                           EnginesAhead engines);
    QCoro::Task<> _connectSteps(Server server, quint64 attempt,
                                std::optional<QCoro::Task<QList<VlessConfig>>> endpoints,
                                EnginesAhead engines);
    void _notify();

    std::unique_ptr<WindowsVpnService> _service;
    VpnStatus _status = VpnStatus::disconnected;
    VpnStats _stats = VpnStats::zero;
    std::optional<QString> _errorMessage;
    bool _isDownloadError = false;
    bool _killSwitch = false;
    // setKillSwitch ran: a stored value read later is older than the user's choice.
    bool _killSwitchChosen = false;
    std::optional<SingboxProgress> _progress;
    bool _disconnecting = false;
    // The administrator check has said yes.
    bool _admin = false;
    // Moves on with every connect, user disconnect and dispose: a connect overtaken by one of
    // them stops at its next step instead of bringing the tunnel up after all.
    quint64 _attempt = 0;
    bool _disposed = false;
};
