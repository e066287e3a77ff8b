#pragma once

// What the map's tests share: a frame with every moving part, the frame drawn straight from
// nothing (as no kept picture is), and how two pictures differ.
#include "features/home/widgets/world_map_painter.h"

#include <QImage>
#include <QRegion>
#include <QSize>

#include <string>

namespace map_test {

// A frame with the user's dot, the server's, four markers (one at the server) and, while a
// tunnel is up or coming up, the arc.
WorldMapPainter pulsingFrame(const LandShapes &land, VpnStatus status, bool userKnown);

// The frame as the map shows it, drawn straight from nothing: the dashboard's background, ocean
// and land in the card's rounded shape, then the markers and every moving part drawn on the
// canvas itself, within the shape.
QImage drawnFromNothing(const WorldMapPainter &frame, const QSize &size, qreal ratio, double cornerRadius,
                        bool border);

// Where two pictures of one size differ: how many pixels, by how much at most in a channel, the
// first such pixel, and how many lie outside a region (given in the pictures' pixels).
struct Difference {
    int count = 0;
    int largest = 0;
    QPoint first{-1, -1};
    int outside = 0;
    QPoint firstOutside{-1, -1};
    std::string text() const;
};
Difference difference(const QImage &a, const QImage &b, const QRegion &region = QRegion());

// The most a picture put together from kept pictures may differ from the frame drawn from
// nothing: each blended once rather than shape by shape, a pixel of a dot may round a level or two
// the other way.
constexpr int kTolerance = 3;

} // namespace map_test
