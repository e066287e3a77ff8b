#pragma once

#include "features/home/widgets/map_sprite.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <vector>

// A dash of the arc that marches while a tunnel comes up: a piece of the flattened arc, stroked
// with square ends, drawn pixel by pixel into a small picture rather than stroked as a path. Qt
// strokes a path of more than about a hundred scanline pieces on its worker threads, and the dashes
// of one step are several hundred: waking those threads for every step cost more than all the
// step's painting. Each edge is antialiased by how far the pixel's centre lies from it.
class DashStroke {
public:
    DashStroke() = delete;

    // The dash through these canvas points (logical pixels), this wide, in this colour (with its
    // alpha), on the part of the canvas within the area, at this pixel ratio. An empty picture when
    // the dash reaches nowhere into the area.
    static MapSprite render(const std::vector<QPointF> &points, double width, const QColor &colour,
                            const QRectF &within, qreal ratio);
};
