#pragma once

#include "features/home/widgets/quick_action.h"

#include <QWidget>

#include <vector>

class QuickActionButton;
class DashboardCard;

// "Quick Actions": one button per action in a three-column grid, in list order.
class QuickActionsCard : public QWidget {
    Q_OBJECT
public:
    explicit QuickActionsCard(QWidget *parent = nullptr);

    void setActions(std::vector<QuickAction> actions);
    const std::vector<QuickActionButton *> &buttons() const { return _buttons; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();

    DashboardCard *_card;
    QWidget *_grid;
    std::vector<QuickActionButton *> _buttons;
};
