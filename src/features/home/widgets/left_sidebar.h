#pragma once

#include "core/common/date_time.h"
#include "core/models/user_profile.h"
#include "ui/widgets/hover_row.h"

#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;
class StateFade;
class SidebarRow;

// The home screen's destinations.
enum class NavDestination { dashboard, locations, splitTunnel, tools, notifications, settings, account };

struct SidebarInput {
    std::optional<UserProfile> profile;
    NavDestination selected = NavDestination::dashboard;
    bool killSwitch = false;

    friend bool operator==(const SidebarInput &, const SidebarInput &) = default;
};

// The plan box's lines, derived from the profile at a given moment.
struct PlanSummary {
    QString head;
    bool expired = false;
    // Present only when the plan has a traffic allowance.
    std::optional<double> fraction;
    QString trafficLine;

    friend bool operator==(const PlanSummary &, const PlanSummary &) = default;
};

// The fixed navigation column at the window's left edge (left in both languages): brand, seven
// rows, the user row, the plan box and Log out. It keeps no state of its own but its rows' hover;
// every tap goes to a callback.
class LeftSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 212;

    LeftSidebar(SidebarInput input, std::function<void(NavDestination)> navigate,
                std::function<void()> signOut, std::function<void(bool)> setKillSwitch,
                QWidget *parent = nullptr);

    void setInput(SidebarInput input);
    const SidebarInput &input() const { return _input; }
    // The moment the plan box derives days left from (the clock, unless a test sets another).
    void setClock(std::function<DateTime()> clock);

    static QString _formatGb(double gb);
    static QString displayName(const std::optional<UserProfile> &profile);
    static PlanSummary planSummary(const UserProfile &profile, const DateTime &now, bool persian);

    // The rows in order (dashboard … settings), the user row and the log-out button, for tests.
    const QList<SidebarRow *> &rows() const { return _rows; }
    QWidget *userRow() const { return _userRow; }
    QWidget *logOutButton() const { return _logOut; }
    QWidget *planBox() const { return _plan; }
    DateTime now() const { return _clock(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _refresh();
    void _layout();
    std::optional<PlanSummary> _planNow() const;

    SidebarInput _input;
    // What the plan box showed at the last refresh: its days left move on with the clock.
    std::optional<PlanSummary> _planShown;
    std::function<void(NavDestination)> _navigate;
    std::function<void()> _signOut;
    std::function<void(bool)> _setKillSwitch;
    std::function<DateTime()> _clock;
    QWidget *_logo;
    QList<SidebarRow *> _rows;
    QWidget *_userRow;
    QWidget *_plan;
    QWidget *_logOut;
};

// One navigation row: icon, label, optional mini switch; selected look with the accent bar. A
// destination reads as a page tab, selected while shown; the row with the switch as a check box.
class SidebarRow : public HoverRow {
    Q_OBJECT
public:
    SidebarRow(QString icon, QWidget *parent = nullptr);
    void setState(QString label, bool selected, std::optional<bool> toggle);
    QString label() const { return _label; }
    bool selected() const { return _selected; }
    std::optional<bool> toggle() const { return _toggle; }
    QSize sizeHint() const override { return {LeftSidebar::kWidth - 24, 40}; }
    QAccessible::State accessibleState() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    QString accessibleText() const override { return _label; }

private:
    QString _icon;
    QString _label;
    bool _selected = false;
    std::optional<bool> _toggle;
    QVariantAnimation *_knob;
    StateFade *_selectedFade;
};
