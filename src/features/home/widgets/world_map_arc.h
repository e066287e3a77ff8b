#pragma once

#include <QPainterPath>
#include <QPointF>

#include <vector>

// The connection's arc between two points of the canvas: a quadratic curve that always bows
// upward, by 22 % of its length and at most 90 pixels, and the same curve flattened into short
// segments with the distance along it at each point, so that the dashes, the spark and the band a
// step repaints find their places without searching the curve. Made once for a pair of points and
// kept while they stay (WorldMapLayers).
class WorldMapArc {
public:
    WorldMapArc(const QPointF &start, const QPointF &end);

    const QPointF &start() const { return _start; }
    const QPointF &end() const { return _end; }
    const QPainterPath &path() const { return _path; }
    // The flattened curve's points, from the start to the end.
    const std::vector<QPointF> &points() const { return _points; }
    double length() const { return _distances.back(); }

    // The point this far along the flattened curve, held on it.
    QPointF at(double distance) const;
    // Where the spark is at this phase of the pulse: it runs the whole arc twice a cycle.
    QPointF sparkAt(double pulse) const;
    // The piece of the flattened curve from one distance along it to another: its points, and the
    // same added to a path.
    std::vector<QPointF> pointsOf(double from, double to) const;
    void addPiece(QPainterPath &out, double from, double to) const;

    static QPainterPath _buildPath(const QPointF &start, const QPointF &end);

private:
    QPointF _start;
    QPointF _end;
    QPainterPath _path;
    std::vector<QPointF> _points;
    std::vector<double> _distances;
};
