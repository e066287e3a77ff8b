#pragma once

#include <QRectF>

class QPainter;

// The soft shadow under a raised surface (a dialog, a side panel): painted before the surface,
// around the surface's rounded rectangle, darkest at its edge and fading out over about twice
// the elevation in pixels, a little lower than the surface as if lit from above. Elevation 0
// paints nothing.
void paintElevationShadow(QPainter &painter, const QRectF &surface, double radius, double elevation);
