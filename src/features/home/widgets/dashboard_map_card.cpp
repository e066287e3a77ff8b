/*
 * Places the map and the controls that float over it, anchoring them to the edges of the card
 * whenever its size or the language changes.
 */
#include "features/home/widgets/dashboard_map_card.h"

#include "features/home/widgets/map_button.h"
#include "features/home/widgets/map_legend.h"
#include "features/home/widgets/world_map_widget.h"

#include <QEvent>

// The map is created first, so Qt stacks the legend and the buttons above it.
DashboardMapCard::DashboardMapCard(QWidget *parent)
    : QWidget(parent), _map(new WorldMapWidget(this)), _legend(new MapLegend(this)),
      _locate(new MapButton(QStringLiteral("earth"), this)),
      _recentre(new MapButton(QStringLiteral("crosshairs-gps"), this)),
      _zoomIn(new MapButton(QStringLiteral("plus"), this)),
      _zoomOut(new MapButton(QStringLiteral("minus"), this)) {
    _map->setFrame(14, true);
}

void DashboardMapCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layout();
}

void DashboardMapCard::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        _layout();
}

void DashboardMapCard::_layout() {
    constexpr int margin = 12;
    constexpr int gap = 6;
    _map->setGeometry(rect());
    const QSize legend = _legend->sizeHint();
    _legend->setGeometry(margin, height() - margin - legend.height(), legend.width(), legend.height());
    const int side = _locate->width();
    const int x = width() - margin - side;
    _locate->move(x, margin);
    // The stack is built upwards, each button from the one below: in a card 300 high with 30 pixel
    // buttons the tops are 258, 222 and 186.
    _zoomOut->move(x, height() - margin - side);
    _zoomIn->move(x, _zoomOut->y() - gap - side);
    _recentre->move(x, _zoomIn->y() - gap - side);
}
