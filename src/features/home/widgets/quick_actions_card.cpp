/*
 * Lays out one button per action in a three-column grid inside a titled card. setActions() matches
 * buttons to actions by position, reusing those it has, and _place() computes the cells from the
 * card's current size. It therefore runs after the card is resized and when new buttons appear.
 */
#include "features/home/widgets/quick_actions_card.h"

#include "features/home/widgets/dashboard_card.h"
#include "features/home/widgets/quick_action_button.h"
#include "ui/l10n/gen/dashboard_texts.h"

#include <cmath>

QuickActionsCard::QuickActionsCard(QWidget *parent) : QWidget(parent), _grid(new QWidget) {
    _card = new DashboardCard(kQuickActions, _grid, this);
}

void QuickActionsCard::setActions(std::vector<QuickAction> actions) {
    while (_buttons.size() > actions.size()) {
        delete _buttons.back();
        _buttons.pop_back();
    }
    const bool grew = _buttons.size() < actions.size();
    while (_buttons.size() < actions.size()) {
        auto *button = new QuickActionButton(_grid);
        // A child added to a parent that is already visible stays hidden until shown.
        button->show();
        _buttons.push_back(button);
    }
    for (size_t i = 0; i < actions.size(); ++i)
        _buttons[i]->setAction(std::move(actions[i]));
    // New buttons have no place in the grid yet.
    if (grew)
        _place();
}

void QuickActionsCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // First, as _place() reads the card's rectangle.
    _card->setGeometry(rect());
    _place();
}

void QuickActionsCard::_place() {
    constexpr int columns = 3;
    constexpr double gap = 8;
    _grid->setGeometry(_card->rect().adjusted(DashboardCard::padding,
                                              DashboardCard::padding + DashboardCard::titleHeight,
                                              -DashboardCard::padding, -DashboardCard::padding));
    const double rowsCount = std::ceil(static_cast<double>(_buttons.size()) / columns);
    // Without buttons the cell height below would divide by zero.
    if (rowsCount == 0)
        return;
    const double cellWidth = (_grid->width() - gap * (columns - 1)) / columns;
    // Five buttons in a body of 316 by 100 make two rows: cells are 100 wide and min(38, 46) = 38
    // high, and top is (100 - 76 - 8) / 2 - 4 = 4. The button at index 4 then sits at x 108, y 50.
    const double cellHeight = std::min(38.0, (_grid->height() - gap * (rowsCount - 1)) / rowsCount);
    // Centred in the body's height, like the security card's rows beside it.
    const double top =
        std::max(0.0, (_grid->height() - rowsCount * cellHeight - gap * (rowsCount - 1)) / 2 - 4);
    for (size_t i = 0; i < _buttons.size(); ++i) {
        const double x = static_cast<double>(i % columns) * (cellWidth + gap);
        const double y = top + std::floor(static_cast<double>(i) / columns) * (cellHeight + gap);
        _buttons[i]->setGeometry(QRectF(x, y, cellWidth, cellHeight).toRect());
    }
}
