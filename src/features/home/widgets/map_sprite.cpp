/*
 * Makes transparent images aligned to device pixels, for drawing map parts once and reusing them.
 */
#include "features/home/widgets/map_sprite.h"

#include <cmath>

MapSprite MapSprite::covering(const QRectF &area, qreal ratio) {
    // Edges move outward: at ratio 1.5, a left edge of 10.5 becomes device pixel 15, placed at
    // logical 10.
    const double left = std::floor(area.left() * ratio);
    const double top = std::floor(area.top() * ratio);
    const double right = std::ceil(area.right() * ratio);
    const double bottom = std::ceil(area.bottom() * ratio);
    QImage image(static_cast<int>(right - left), static_cast<int>(bottom - top),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    return {std::move(image), QPointF(left / ratio, top / ratio)};
}
