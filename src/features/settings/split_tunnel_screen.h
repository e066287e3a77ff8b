#pragma once

#include "core/models/split_tunnel_config.h"
#include "core/system/windows_app_entry.h"
#include "ui/widgets/action_button.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ActionButton;
class AppRow;
class HostChip;
class ModeCard;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The split-tunnel editor in the home screen's content pane. There is no Save button: every edit
// is shown at once, written to the preferences and taken back when the write fails. A change saved
// while the tunnel runs leaves the tunnel alone and offers a reconnect, which the home screen does.
//
// What the home screen gives it:
// - isConnected: the tunnel is connected or connecting; set it again with setConnected whenever
//   that changes (the reconnect banner follows it).
// - onReconnect: the home screen's _reconnectForSplitTunnel (disconnect, wait 400 ms, connect with
//   the saved settings). A failure it throws reaches the app's uncaught-error handling.
class SplitTunnelScreen : public QWidget {
    Q_OBJECT
public:
    using Reconnect = std::function<QCoro::Task<void>()>;

    SplitTunnelScreen(bool isConnected, Reconnect onReconnect, QWidget *parent = nullptr);
    ~SplitTunnelScreen() override;

    void setConnected(bool isConnected);

    // State, for the views and tests.
    const SplitTunnelConfig &config() const { return _config; }
    bool saving() const { return _inFlight > 0; }
    bool loadingCatalog() const { return _loadingCatalog; }
    bool pendingReconnect() const { return _pendingReconnect; }
    bool reconnecting() const { return _reconnecting; }
    const std::optional<QString> &error() const { return _error; }
    bool showsWarning() const;
    QList<WindowsAppEntry> selectedEntries() const;
    QList<WindowsAppEntry> availableEntries() const;
    QList<AppRow *> appRows() const;
    QList<HostChip *> chips(bool force) const;
    QList<ModeCard *> modeCards() const;
    ActionButton *reconnectButton() const { return _reconnectButton; }
    ActionButton *refreshButton() const { return _refreshButton; }
    ActionButton *clearAllButton() const { return _clearAll; }
    ActionButton *addManuallyButton() const { return _addManuallyButton; }
    ActionButton *browseButton() const { return _browseButton; }
    QLineEdit *searchField() const { return _search; }
    // The small progress circle in the applications' title row while a save runs, else null.
    QWidget *savingIndicator() const { return _savingIndicator; }
    QLineEdit *hostField(bool force) const { return force ? _forceField : _bypassField; }
    ActionButton *hostAddButton(bool force) const { return force ? _forceAdd : _bypassAdd; }
    // Every text the page shows now, for tests.
    QStringList shownTexts() const;

    QCoro::Task<void> _save(SplitTunnelConfig next);
    QCoro::Task<void> _reconnect();
    QCoro::Task<void> _reloadCatalog(bool force = false);
    void _setMode(SplitTunnelMode mode);
    void _toggle(const QString &value);
    void _add(const QString &raw);
    void _remove(const QString &value);
    QCoro::Task<void> _clearAllApps();
    QCoro::Task<void> _addManually();
    QCoro::Task<void> _browseExe();
    QCoro::Task<void> _addHost(bool force, QString text);
    void _removeHost(const QString &text, bool force);

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _bootstrap();
    QCoro::Task<void> _submitHost(bool force);
    void _build();
    void _refresh();
    void _fillBanners();
    void _fillRouting();
    void _fillHosts(bool force);
    void _fillApps();
    bool _isSelected(const QString &value) const;
    WindowsAppEntry _entryFor(const QString &value) const;
    bool _matchesQuery(const WindowsAppEntry &entry) const;
    void _retext();

    bool _isConnected;
    Reconnect _onReconnect;

    SplitTunnelConfig _config;
    SplitTunnelConfig _lastWritten;
    QList<WindowsAppEntry> _catalog;
    bool _loadingCatalog = true;
    int _inFlight = 0;
    int _saveCount = 0;
    bool _pendingReconnect = false;
    bool _reconnecting = false;
    std::optional<QString> _error;
    QString _query;

    QScrollArea *_scroll = nullptr;
    QWidget *_banners = nullptr;
    QWidget *_routing = nullptr;
    QWidget *_forceBody = nullptr;
    QWidget *_bypassBody = nullptr;
    QWidget *_appHead = nullptr;
    QWidget *_appList = nullptr;
    QLineEdit *_search = nullptr;
    QLineEdit *_forceField = nullptr;
    QLineEdit *_bypassField = nullptr;
    ActionButton *_forceAdd = nullptr;
    ActionButton *_bypassAdd = nullptr;
    ActionButton *_refreshButton = nullptr;
    QPointer<ActionButton> _reconnectButton;
    QPointer<ActionButton> _clearAll;
    QPointer<QWidget> _savingIndicator;
    ActionButton *_addManuallyButton = nullptr;
    ActionButton *_browseButton = nullptr;
    QList<QWidget *> _titled; // widgets whose texts depend on the language, rebuilt on a change
    QWidget *_header = nullptr;
    QWidget *_footer = nullptr;
};
