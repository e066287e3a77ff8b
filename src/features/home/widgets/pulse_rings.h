#pragma once

#include "features/home/widgets/map_sprite.h"

#include <QColor>
#include <QPointF>

#include <vector>

// The rings of a pulsing dot: filled circles, each growing and fading with the pulse, drawn one
// over the other into one small picture. They are drawn pixel by pixel rather than as shapes:
// Qt fills a shape of more than about a hundred scanline pieces on its worker threads, and waking
// them for every ring of every frame cost far more than the painting.
class PulseRings {
public:
    PulseRings() = delete;

    struct Ring {
        double radius; // logical pixels
        QColor colour; // with its alpha
    };

    // The rings, in order, around a canvas point, at this pixel ratio. Each edge is antialiased by
    // how far the pixel's centre lies from the circle.
    static MapSprite render(const QPointF &centre, const std::vector<Ring> &rings, qreal ratio);
};
