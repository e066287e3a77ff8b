#pragma once

#include "core/common/date_time.h"
#include "core/models/server.h"
#include "features/home/widgets/server_list_item.h"
#include "ui/widgets/hover_row.h"
#include "ui/widgets/slide_over_layer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class ActionButton;
class DrawerAction;
class QLineEdit;
class SelectionFade;
class Spinner;
class SquareCloseButton;
class VirtualList;

// What the home screen hands the drawer on every change.
struct LocationsInput {
    QList<Server> servers;
    bool loading = false;
    std::optional<Server> selected;
    QSet<qint64> favourites;
    using Pings = std::map<qint64, std::optional<int>>;
    // A key without a value: the last measurement gave no result.
    Pings pings;
    // Read in place of `pings` when set: the latency controller's own results, which outlive the
    // drawer (the home screen removes it first). Copying every server's result on each of a
    // sweep's steps would make the sweep's work grow with the square of the servers.
    const Pings *livePings = nullptr;
    // Changes whenever the live results may have.
    quint64 pingsRevision = 0;
    const Pings &latencies() const { return livePings ? *livePings : pings; }
    bool checking = false;
    bool stopping = false;
    std::optional<qint64> measuringId;
    int progressPosition = 0;
    int checkTotal = 0;
    bool updatingServices = false;
    std::optional<DateTime> lastServicesUpdate;
    std::optional<DateTime> lastPingCheck;
};

// Where the drawer's actions go.
struct LocationsActions {
    std::function<void(const Server &)> selectServer;
    std::function<void(qint64)> toggleFavourite;
    std::function<void()> quickConnect;
    std::function<void()> updateServices;
    std::function<void()> checkPing;
    std::function<void()> cancelCheck;
    std::function<void()> close;
};

// The drawer in which the user picks a location: 520 px from the right edge over a dimmed layer,
// sliding in over 220 ms. It owns only its search text, its tab and its sort switch, which start
// afresh each time it opens.
class LocationsView : public SlideOverLayer {
    Q_OBJECT
public:
    LocationsView(LocationsInput input, LocationsActions actions, QWidget *parent = nullptr);
    ~LocationsView() override;

    static constexpr int kDrawerWidth = 520;

    void setInput(LocationsInput input);
    const LocationsInput &input() const { return _input; }

    // The servers to list: the favourites only when asked, those whose country holds the query
    // (case-insensitively, as typed), fastest first when asked (servers without a latency last).
    static QList<Server> filtered(const LocationsInput &input, const QString &query, bool favouritesOnly,
                                  bool fastestFirst);
    // The same as positions in the servers input.
    static std::vector<int> filteredPositions(const LocationsInput &input, const QString &query,
                                              bool favouritesOnly, bool fastestFirst);
    // "Never"; "HH:mm" today; "yyyy/MM/dd HH:mm" on another day; in the language's digits.
    static QString formatActivityTime(const std::optional<DateTime> &time, const QString &languageCode,
                                      const QDateTime &now);
    // The progress label of a running check.
    static QString progressLabel(const LocationsInput &input, const QString &languageCode);

    QWidget *drawer() const { return panel(); }
    QLineEdit *searchField() const { return _search; }
    // The list of rows, painted in one widget; rows are built only as they come into view.
    VirtualList *list() const { return _list; }
    int rowCount() const { return int(_shown.size()); }
    ServerListItem::Input rowInput(int row) const;
    // The row showing a server, or -1.
    int rowOf(qint64 serverId) const;
    // The server a row shows, or -1.
    qint64 serverIdAt(int row) const;
    // How far a server's row shows the selected look: a new selection fades in over 150 ms as the
    // one it left fades out.
    double selectionAmount(qint64 serverId) const;
    void selectRow(int row);
    void toggleRowFavourite(int row);
    QString emptyText() const { return _emptyText; }
    bool favouritesOnly() const { return _favouritesOnly; }
    bool fastestFirst() const { return _fastestFirst; }
    void setFavouritesOnly(bool on);
    void setFastestFirst(bool on);
    DrawerAction *updateButton() const { return _update; }
    DrawerAction *pingButton() const { return _ping; }
    ActionButton *cancelButton() const { return _cancel; }
    ActionButton *quickConnectButton() const { return _quick; }
    SquareCloseButton *closeButton() const { return _closeButton; }

protected:
    void changeEvent(QEvent *event) override;
    void panelMoved() override { _layout(); }

private:
    void _rebuildList();
    bool _moveChangedRows();
    void _refresh();
    void _applyState();
    void _layout();
    void _announceChanges(const LocationsInput &before);

    LocationsInput _input;
    LocationsActions _actions;
    QString _query;
    bool _favouritesOnly = false;
    bool _fastestFirst = false;
    QString _emptyText;

    SquareCloseButton *_closeButton = nullptr;
    QLineEdit *_search = nullptr;
    QWidget *_clear = nullptr;
    DrawerAction *_update = nullptr;
    DrawerAction *_ping = nullptr;
    QWidget *_progress = nullptr;
    ActionButton *_cancel = nullptr;
    QWidget *_activity = nullptr;
    QWidget *_tabs = nullptr;
    VirtualList *_list = nullptr;
    std::vector<int> _shown;
    // Fastest first: every latency the rows were sorted by, by server id (the next one is kept for
    // its room).
    std::vector<std::pair<qint64, int>> _sortedBy;
    std::vector<std::pair<qint64, int>> _sortedByNext;
    // Where each server stands in the servers input, and the row each place is shown in (-1:
    // filtered out): a move renumbers rows without a look-up.
    QHash<qint64, int> _positionOfId;
    std::vector<int> _rowOfPosition;
    Spinner *_spinner = nullptr;
    ActionButton *_quick = nullptr;
    SelectionFade *_selectionFade = nullptr;
};

// One of the drawer's two action buttons: accent tint, border and icon; a spinner while its own
// operation runs; greyed while the other one runs; no taps while either runs.
class DrawerAction : public HoverRow {
    Q_OBJECT
public:
    DrawerAction(QString icon, QWidget *parent = nullptr);
    void setLabel(QString label);
    void setState(bool ownRunning, bool otherRunning);
    bool spinning() const { return _own; }
    bool greyed() const { return _other && !_own; }
    bool acceptsTaps() const override { return !_own && !_other; }
    QString label() const { return _label; }
    QAccessible::State accessibleState() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    QString accessibleText() const override { return _label; }

private:
    QString _icon;
    QString _label;
    bool _own = false;
    bool _other = false;
    QVariantAnimation _spin;
};
