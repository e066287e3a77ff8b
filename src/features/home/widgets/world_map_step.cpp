/*
 * Works out which rectangles of the canvas a step of the pulse changes, and which moving part sets
 * the pace of the steps. Both forms of the answer come from one list of parts and differ only in
 * how PaintPasses merges them. The two painters compared must differ in their pulse alone:
 * positions come from the next one, so a move of the camera or a dot is not covered. Nothing is
 * kept here, but the arc is asked of the layers, which may make it anew.
 */
#include "features/home/widgets/world_map_step.h"

#include "features/home/widgets/paint_passes.h"
#include "features/home/widgets/world_map_layers.h"
#include "features/home/widgets/world_map_painter.h"

#include <QRectF>

#include <algorithm>
#include <vector>

// Rounds outwards, so no partly covered pixel is lost: a reach of 3 around x = 10.5 spans 7.5 to
// 13.5 and becomes 7 to 14.
QRect WorldMapStep::around(const QPointF &at, double reach) {
    return QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

std::optional<PulseSteps::Motion> WorldMapStep::motion(const WorldMapPainter &frame) {
    if (!frame.pulses())
        return std::nullopt;
    // An arc means connected or connecting, so any status but connected is a tunnel coming up.
    if (frame.drawsArc())
        return frame.status == VpnStatus::connected ? PulseSteps::Motion::spark : PulseSteps::Motion::dashes;
    return PulseSteps::Motion::rings;
}

QRegion WorldMapStep::region(const WorldMapPainter &next, const WorldMapPainter &previous, const QSizeF &size,
                             WorldMapLayers &layers) {
    return PaintPasses::grouped(_parts(next, previous, size, layers));
}

std::vector<QRect> WorldMapStep::passes(const WorldMapPainter &next, const WorldMapPainter &previous,
                                        const QSizeF &size, WorldMapLayers &layers) {
    return PaintPasses::joined(_parts(next, previous, size, layers));
}

std::vector<QRect> WorldMapStep::_parts(const WorldMapPainter &next, const WorldMapPainter &previous,
                                        const QSizeF &size, WorldMapLayers &layers) {
    if (!next.pulses())
        return {};
    std::vector<QRect> parts;
    // Rings and dashes count as moved only when their whole step changes, while the spark below
    // moves with any change of the pulse.
    const bool ringsMoved = PulseSteps::ringStep(next.pulse) != PulseSteps::ringStep(previous.pulse);
    const QPointF user = next.userOnCanvas(size);
    if (next.userKnown && ringsMoved)
        parts.push_back(around(user, kDotReach));
    if (next.status == VpnStatus::connected || next.status == VpnStatus::connecting) {
        const QPointF server = next.serverOnCanvas(size);
        if (next.userKnown) {
            const WorldMapArc &arc = layers.arc(user, server);
            if (next.status == VpnStatus::connected) {
                if (next.pulse != previous.pulse) {
                    // Two squares, joined into one box when they meet: the spark starts the arc
                    // again twice a cycle.
                    parts.push_back(around(arc.sparkAt(previous.pulse), kSparkReach));
                    parts.push_back(around(arc.sparkAt(next.pulse), kSparkReach));
                }
            } else if (PulseSteps::dashStep(next.pulse) != PulseSteps::dashStep(previous.pulse)) {
                // The dashes lie on the flattened curve: the band of its segments holds them all,
                // taken a few segments at a time so the band stays a handful of rectangles.
                const std::vector<QPointF> &points = arc.points();
                // Neighbouring boxes share a point, so no segment falls between them. With 14
                // points the boxes cover points 0 to 6, 6 to 12 and 12 to 13.
                constexpr size_t kSegmentsABox = 6;
                for (size_t i = 0; i + 1 < points.size(); i += kSegmentsABox) {
                    QPointF low = points[i];
                    QPointF high = low;
                    for (size_t j = i + 1; j < std::min(points.size(), i + kSegmentsABox + 1); ++j) {
                        low = QPointF(std::min(low.x(), points[j].x()), std::min(low.y(), points[j].y()));
                        high = QPointF(std::max(high.x(), points[j].x()), std::max(high.y(), points[j].y()));
                    }
                    // Without the widening, a level run of the arc would give a box of no height
                    // and cut the dashes' pen.
                    parts.push_back(QRectF(low, high)
                                        .adjusted(-kDashReach, -kDashReach, kDashReach, kDashReach)
                                        .toAlignedRect());
                }
            }
        }
        // Outside the test for the user's place, because the server's dot pulses without an arc
        // too.
        if (ringsMoved)
            parts.push_back(around(server, kDotReach));
    }
    return parts;
}
