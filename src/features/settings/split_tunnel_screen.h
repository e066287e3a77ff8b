#pragma once

#include "core/models/split_tunnel_config.h"
#include "core/system/windows_app_entry.h"
#include "features/settings/split_tunnel_screen_view.h"
#include "ui/widgets/action_button.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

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
    // The stored settings have been read (or found unreadable); edits before that are written
    // only then.
    bool settingsLoaded() const { return _loaded; }
    bool saving() const { return _inFlight > 0; }
    bool loadingCatalog() const { return _loadingCatalog; }
    bool isConnected() const { return _isConnected; }
    bool pendingReconnect() const { return _pendingReconnect; }
    bool reconnecting() const { return _reconnecting; }
    const std::optional<QString> &error() const { return _error; }
    // The search field's text without its surrounding blanks.
    const QString &query() const { return _query; }
    const QList<WindowsAppEntry> &catalog() const { return _catalog; }
    bool showsWarning() const;
    QList<WindowsAppEntry> selectedEntries() const;
    QList<WindowsAppEntry> availableEntries() const;
    QList<AppRow *> appRows() const { return _view->appRows(); }
    QList<HostChip *> chips(bool force) const { return _view->chips(force); }
    QList<ModeCard *> modeCards() const { return _view->modeCards(); }
    ActionButton *reconnectButton() const { return _view->reconnectButton(); }
    ActionButton *refreshButton() const { return _view->refreshButton(); }
    ActionButton *clearAllButton() const { return _view->clearAllButton(); }
    ActionButton *addManuallyButton() const { return _view->addManuallyButton(); }
    ActionButton *browseButton() const { return _view->browseButton(); }
    QLineEdit *searchField() const { return _view->searchField(); }
    // The small progress circle in the applications' title row while a save runs, else null.
    QWidget *savingIndicator() const { return _view->savingIndicator(); }
    QLineEdit *hostField(bool force) const { return _view->hostField(force); }
    ActionButton *hostAddButton(bool force) const { return _view->hostAddButton(force); }
    // Every text the page shows now, for tests.
    QStringList shownTexts() const { return _view->shownTexts(); }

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
    // The text of one host field, added to its list and cleared once saved.
    QCoro::Task<void> _submitHost(bool force);

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _bootstrap();
    bool _isSelected(const QString &value) const;
    WindowsAppEntry _entryFor(const QString &value) const;
    bool _matchesQuery(const WindowsAppEntry &entry) const;

    bool _isConnected;
    Reconnect _onReconnect;

    SplitTunnelConfig _config;
    SplitTunnelConfig _lastWritten;
    bool _loaded = false;
    bool _editedBeforeLoad = false;
    QList<WindowsAppEntry> _catalog;
    bool _loadingCatalog = true;
    int _inFlight = 0;
    int _saveCount = 0;
    bool _pendingReconnect = false;
    bool _reconnecting = false;
    std::optional<QString> _error;
    QString _query;

    // Last, so it goes first: its connections end before the widgets it built do.
    std::unique_ptr<SplitTunnelScreenView> _view;
};
