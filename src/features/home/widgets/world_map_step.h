#pragma once

#include "features/home/widgets/pulse_steps.h"

#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QSizeF>

#include <optional>
#include <vector>

struct WorldMapPainter;
class WorldMapLayers;

// What a step of the pulse changes on the map: the parts it moves, where they were and where they
// are now. Nothing outside it changes, so a step repaints only that, over the kept base.
class WorldMapStep {
public:
    WorldMapStep() = delete;

    // How far beyond its point each moving part reaches: a dot's largest ring has a radius of 26
    // and its glow's picture half a side of 31; the spark's picture half a side of 15; the dashes
    // half their 1.6-pixel pen. One more for the antialiased edge, and the dashes one more for the
    // rounding of their flattened curve.
    static constexpr double kDotReach = 32;
    static constexpr double kSparkReach = 16;
    static constexpr double kDashReach = 3;

    // The square around a point of the canvas out to a reach, on whole pixels.
    static QRect around(const QPointF &at, double reach);

    // The fastest of the frame's moving parts, which sets how often the pulse steps: the spark
    // while a tunnel is up, the dashes while one comes up (both with the user's place known), else
    // the rings of any dot on a loaded map; none while nothing pulses.
    static std::optional<PulseSteps::Motion> motion(const WorldMapPainter &frame);

    // What the step from the previous painter (the same frame at another phase) to the next
    // changes on a canvas of this size: each pulsing dot with its rings and glow when the rings
    // stepped, the spark where it was and where it is (connected), the band of the dashes when
    // they stepped (connecting). Those that touch or overlap are joined into their bounding box
    // (see PaintPasses). Empty when the step shows nothing. The arc is the one the layers keep.
    static QRegion region(const WorldMapPainter &next, const WorldMapPainter &previous, const QSizeF &size,
                          WorldMapLayers &layers);
    // The same parts as paint passes (see PaintPasses::joined): the band of the dashes stays a
    // handful of small rectangles rather than the box around the whole arc.
    static std::vector<QRect> passes(const WorldMapPainter &next, const WorldMapPainter &previous,
                                     const QSizeF &size, WorldMapLayers &layers);

private:
    static std::vector<QRect> _parts(const WorldMapPainter &next, const WorldMapPainter &previous,
                                     const QSizeF &size, WorldMapLayers &layers);
};
