#include "ui/widgets/elevation_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

void paintElevationShadow(QPainter &painter, const QRectF &surface, double radius, double elevation) {
    if (elevation <= 0 || surface.isEmpty())
        return;
    // Rings of growing size, each faint: where they overlap near the edge they add up to the
    // shadow's full strength, and their outer parts fade to nothing.
    const int rings = std::max(1, static_cast<int>(std::lround(elevation * 2)));
    const double strength = std::min(0.3, 0.1 + elevation * 0.02);
    const QRectF lowered = surface.translated(0, elevation / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath outside;
    outside.addRect(lowered.adjusted(-rings - 1, -rings - 1, rings + 1, rings + 1));
    QPainterPath inside;
    inside.addRoundedRect(surface, radius, radius);
    // The surface covers its own area; keeping the shadow out of it lets a translucent surface
    // show what is under it, not a dark patch.
    painter.setClipPath(outside.subtracted(inside), Qt::IntersectClip);
    painter.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(255 * strength / rings))));
    for (int i = 1; i <= rings; ++i) {
        QPainterPath ring;
        ring.addRoundedRect(lowered.adjusted(-i, -i, i, i), radius + i, radius + i);
        painter.drawPath(ring);
    }
    painter.restore();
}
