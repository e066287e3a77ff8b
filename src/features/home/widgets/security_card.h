#pragma once

#include "core/models/split_tunnel_mode.h"
#include "core/models/vpn_status.h"
#include "ui/l10n/gen/l10n_text.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>

class AppLocalizations;
class DashboardCard;

// How far the connection protects the user, in four rows: the kill switch, DNS, IPv6, WebRTC.
struct SecurityCardModel {
    VpnStatus status = VpnStatus::disconnected;
    bool killSwitch = false;
    SplitTunnelMode splitTunnelMode;
    bool splitTunnelHasEffect = false;

    friend bool operator==(const SecurityCardModel &, const SecurityCardModel &) = default;
};

// One row as it is shown.
struct SecurityRowState {
    QString title;
    bool active = false;
    QString value; // "On", "Partial" or "Off"
    QString tooltip;
};

// A protection row: its icon, title and value; its tooltip after 400 ms of hovering.
class SecurityRow : public QWidget {
    Q_OBJECT
public:
    explicit SecurityRow(QWidget *parent = nullptr);
    void setState(SecurityRowState state);
    const SecurityRowState &state() const { return _state; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    SecurityRowState _state;
    QTimer _tooltipDelay;
};

class SecurityCard : public QWidget {
    Q_OBJECT
public:
    explicit SecurityCard(QWidget *parent = nullptr);

    void setModel(const SecurityCardModel &model);

    // The four rows for a model, in order.
    static std::array<SecurityRowState, 4> rows(const SecurityCardModel &model,
                                                const AppLocalizations &texts);
    // Base alone while active and not limited; "Limited by Split Tunnel" or "Connect to activate"
    // after a blank line otherwise.
    static QString tooltipFor(bool active, bool limited, const QString &base, const AppLocalizations &texts);

    std::array<SecurityRow *, 4> rowWidgets() const { return _rows; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _refresh();

    DashboardCard *_card;
    std::array<SecurityRow *, 4> _rows{};
    SecurityCardModel _model;
};
