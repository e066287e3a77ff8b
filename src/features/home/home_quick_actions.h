#pragma once

#include "core/models/vpn_status.h"
#include "features/home/widgets/quick_action.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

// The six quick actions of the dashboard's card and the Tools page. They run one at a time: a
// second one while another runs does nothing. Notifies when an action starts and when it ends, so
// the views can mark its tile busy and free it again.
class HomeQuickActions : public QObject {
    Q_OBJECT
public:
    // What the actions take from the screen that shows them. The lookups give whether they found
    // an address; the screen keeps what they found.
    struct Host {
        std::function<VpnStatus()> status;
        std::function<QCoro::Task<bool>()> lookUpRealIp;
        std::function<QCoro::Task<bool>()> lookUpTunnelIp;
        // The IP shown on the dashboard.
        std::function<QString()> publicIp;
        // Disconnects and connects again (does nothing unless the tunnel is up or coming up).
        std::function<QCoro::Task<>()> reconnect;
    };

    // The view gives the texts, the message host and the dialogs' place, and owns this object.
    HomeQuickActions(Host host, QWidget *view);

    // The key of the action that runs, if one does.
    const std::optional<QString> &running() const { return _running; }

    // The six tiles, in order, the running one busy.
    std::vector<QuickAction> _quickActions() const;

    using Action = QCoro::Task<> (HomeQuickActions::*)();
    QCoro::Task<> _runAction(QString key, Action action);
    QCoro::Task<> _actionSpeedTest();
    QCoro::Task<> _actionIpCheck();
    QCoro::Task<> _actionDnsLeakTest();
    QCoro::Task<> _actionRefreshIp();
    QCoro::Task<> _actionReconnect();
    QCoro::Task<> _actionExportLogs();
    QCoro::Task<> _showInfo(QString title, QString text);

signals:
    void changed();

private:
    const Host _host;
    QWidget *const _view;
    std::optional<QString> _running;
};
