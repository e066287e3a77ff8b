/*
 * Turns two canvas points into a painted path and a table of samples along it, then answers
 * questions of distance from the table alone. The constructor takes the path from _buildPath and
 * records each sample with the length walked so far. at() searches those lengths and interpolates
 * between two neighbours; sparkAt, pointsOf and addPiece are built on it, so they agree with one
 * another to the pixel. Nothing changes after construction.
 */
#include "features/home/widgets/world_map_arc.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace {

QPointF cubicAt(const QPainterPath &path, double t) {
    const QPointF p0 = path.elementAt(0), p1 = path.elementAt(1), p2 = path.elementAt(2),
                  p3 = path.elementAt(3);
    const double u = 1 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

} // namespace

WorldMapArc::WorldMapArc(const QPointF &start, const QPointF &end)
    : _start(start), _end(end), _path(_buildPath(start, end)) {
    // The arc is a straight segment or one curve (a quadratic is kept as a cubic).
    const bool curve = _path.elementCount() == 4;
    // The 48 steps are equal in t, not in length, which is why the distances are measured instead
    // of computed from the index.
    const int steps = curve ? 48 : 1;
    _points.reserve(static_cast<size_t>(steps) + 1);
    _distances.reserve(static_cast<size_t>(steps) + 1);
    const QPointF first = _path.elementAt(0);
    const QPointF last = _path.elementAt(_path.elementCount() - 1);
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const QPointF point = curve ? cubicAt(_path, t) : first + (last - first) * t;
        // A running sum of chord lengths from 0; it never decreases, which the binary search in
        // at() relies on.
        _distances.push_back(_points.empty() ? 0.0
                                             : _distances.back() + QLineF(_points.back(), point).length());
        _points.push_back(point);
    }
}

QPainterPath WorldMapArc::_buildPath(const QPointF &start, const QPointF &end) {
    QPainterPath path(start);
    const double d = QLineF(start, end).length();
    // Closer than a pixel there is no usable direction, and dividing by d could divide by zero.
    if (d < 1) {
        path.lineTo(end);
        return path;
    }
    // Canvas y grows downward, so a normal with positive y is flipped to point up. From (0, 0) to
    // (100, 0) it becomes (0, -1), the control point lands at (50, -22), and the curve itself
    // peaks 11 pixels up.
    QPointF normal(-(end.y() - start.y()) / d, (end.x() - start.x()) / d);
    if (normal.y() > 0)
        normal = -normal;
    const double bulge = std::min(d * 0.22, 90.0);
    path.quadTo((start + end) / 2 + normal * bulge, end);
    return path;
}

QPointF WorldMapArc::at(double distance) const {
    if (distance <= 0)
        return _points.front();
    // The first entry is 0 and the distance is above 0 here, so the match is never the first
    // sample and i - 1 is valid.
    const auto it = std::lower_bound(_distances.begin(), _distances.end(), distance);
    if (it == _distances.end())
        return _points.back();
    const size_t i = static_cast<size_t>(it - _distances.begin());
    const double span = _distances[i] - _distances[i - 1];
    const double f = span > 0 ? (distance - _distances[i - 1]) / span : 0;
    return _points[i - 1] + (_points[i] - _points[i - 1]) * f;
}

QPointF WorldMapArc::sparkAt(double pulse) const {
    // A pulse of 0.75 gives 1.5, wrapped to 0.5: halfway along the second run.
    return at(std::fmod(2 * pulse, 1.0) * length());
}

std::vector<QPointF> WorldMapArc::pointsOf(double from, double to) const {
    std::vector<QPointF> points{at(from)};
    // Both comparisons are strict, so a sample lying exactly on an end is not added twice.
    for (size_t i = 0; i < _distances.size(); ++i)
        if (_distances[i] > from && _distances[i] < to)
            points.push_back(_points[i]);
    points.push_back(at(to));
    return points;
}

void WorldMapArc::addPiece(QPainterPath &out, double from, double to) const {
    const std::vector<QPointF> points = pointsOf(from, to);
    // Starting a new subpath lets several pieces gather in one path without lines joining them.
    out.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        out.lineTo(points[i]);
}
