/*
 * Prepares a card's corner cut-outs and border once and lays them over a finished picture of the
 * map. The constructor builds both from the shape, leaving either empty when the shape has no use
 * for it, and apply() skips what is empty. inside() and covers() are plain arithmetic on size and
 * radius, usable without an instance.
 */
#include "features/home/widgets/world_map_chrome.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

WorldMapChrome::WorldMapChrome(const Shape &shape) : _shape(shape) {
    const QRectF bounds{QPointF(), QSizeF(shape.size)};
    if (shape.cornerRadius > 0) {
        QPainterPath all;
        all.addRect(bounds);
        QPainterPath rounded;
        rounded.addRoundedRect(bounds, shape.cornerRadius, shape.cornerRadius);
        // What remains is the four slivers between the square and the rounded outline.
        _corners = all.subtracted(rounded);
    }
    if (shape.border && !shape.size.isEmpty()) {
        // Allocated in device pixels; the ratio set next lets the painter work in card units.
        _border = QPixmap(shape.size * shape.ratio);
        _border.setDevicePixelRatio(shape.ratio);
        _border.fill(Qt::transparent);
        QPainter painter(&_border);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgba(shape.outline), 1));
        // A pen one unit wide straddles its line, so half a unit of inset keeps the whole stroke
        // within the picture.
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), shape.cornerRadius,
                                shape.cornerRadius);
    }
}

QRectF WorldMapChrome::inside(const QSize &size, double cornerRadius) {
    const double inset = cornerRadius > 0 ? 1 : 0;
    return QRectF(QPointF(), QSizeF(size)).adjusted(inset, inset, -inset, -inset);
}

bool WorldMapChrome::covers(const QSize &size, double cornerRadius, const QRect &rect) {
    if (!QRect(QPoint(), size).contains(rect))
        return false;
    // Rounded up so that a partly cut pixel counts as corner. With radius 12 on a 300 by 200 card,
    // a rectangle over columns 12 to 287 is covered at any height, as is one over rows 12 to 187
    // at any width.
    const int corner = static_cast<int>(std::ceil(std::max(cornerRadius, 0.0)));
    // Clear of the left and right corners' columns, or of the top and bottom corners' rows.
    return (rect.left() >= corner && rect.right() < size.width() - corner) ||
           (rect.top() >= corner && rect.bottom() < size.height() - corner);
}

void WorldMapChrome::apply(QPainter &painter) const {
    painter.save();
    if (!_corners.isEmpty()) {
        // Cut afterwards rather than paint the land through a rounded clip, which would cost a
        // mask on every frame of a glide.
        painter.setRenderHint(QPainter::Antialiasing);
        // Clear erases whatever the fill colour is; the normal mode must return before the border
        // is drawn, or the border would erase too.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(_corners, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (!_border.isNull())
        painter.drawPixmap(0, 0, _border);
    painter.restore();
}
