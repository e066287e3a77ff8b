/*
 * Stacks rows from top to bottom and paints the card behind them. Adding a row fixes the list's
 * height, resizeEvent places the rows, and paintEvent takes the separator positions from where the
 * rows ended up.
 */
#include "features/account/manage_list.h"

#include "features/account/manage_item.h"
#include "ui/app_colors.h"

#include <QPainter>
#include <QPainterPath>

ManageList::ManageList(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("account-manage-list"));
}

void ManageList::addItem(ManageItem *item) {
    item->setParent(this);
    _items.append(item);
    // The new row's height stands for all of them, so rows must be equally high: three of 60 give
    // 180.
    setFixedHeight(static_cast<int>(_items.size()) * item->height());
    item->show();
}

void ManageList::resizeEvent(QResizeEvent *) {
    int y = 0;
    for (ManageItem *item : _items) {
        item->setGeometry(0, y, width(), item->height());
        y += item->height();
    }
}

void ManageList::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(palette.outline, 1));
    painter.setBrush(palette.surface);
    painter.drawRoundedRect(card, 18, 18);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(palette.outline, 1));
    // Starts at 1 because each line sits on the top edge of its row and the first row needs none.
    for (qsizetype i = 1; i < _items.size(); ++i) {
        const int y = _items[i]->y();
        painter.drawLine(18, y, width() - 18, y);
    }
}
