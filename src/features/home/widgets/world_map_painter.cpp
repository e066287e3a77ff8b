#include "features/home/widgets/world_map_painter.h"

#include "features/home/widgets/blur_sprite.h"
#include "features/home/widgets/world_map_geometry.h"
#include "ui/app_colors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// An arc flattened into short segments with the distance along it at each point, so dashes and
// the spark find their places without searching the curve.
struct Polyline {
    std::vector<QPointF> points;
    std::vector<double> distances;

    explicit Polyline(const QPainterPath &path) {
        // The arc is a straight segment or one curve (a quadratic is kept as a cubic).
        const bool curve = path.elementCount() == 4;
        const int steps = curve ? 48 : 1;
        points.reserve(static_cast<size_t>(steps) + 1);
        distances.reserve(static_cast<size_t>(steps) + 1);
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const QPointF first = path.elementAt(0);
            const QPointF last = path.elementAt(path.elementCount() - 1);
            const QPointF point = curve ? cubicAt(path, t) : first + (last - first) * t;
            distances.push_back(points.empty() ? 0.0
                                               : distances.back() + QLineF(points.back(), point).length());
            points.push_back(point);
        }
    }

    static QPointF cubicAt(const QPainterPath &path, double t) {
        const QPointF p0 = path.elementAt(0), p1 = path.elementAt(1), p2 = path.elementAt(2),
                      p3 = path.elementAt(3);
        const double u = 1 - t;
        return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
    }
    double length() const { return distances.back(); }

    QPointF at(double distance) const {
        if (distance <= 0)
            return points.front();
        const auto it = std::lower_bound(distances.begin(), distances.end(), distance);
        if (it == distances.end())
            return points.back();
        const size_t i = static_cast<size_t>(it - distances.begin());
        const double span = distances[i] - distances[i - 1];
        const double f = span > 0 ? (distance - distances[i - 1]) / span : 0;
        return points[i - 1] + (points[i] - points[i - 1]) * f;
    }

    void addPiece(QPainterPath &out, double from, double to) const {
        out.moveTo(at(from));
        for (size_t i = 0; i < distances.size(); ++i)
            if (distances[i] > from && distances[i] < to)
                out.lineTo(points[i]);
        out.lineTo(at(to));
    }
};

bool sameOptional(const std::optional<double> &a, const std::optional<double> &b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

} // namespace

QColor WorldMapPainter::oceanColour() {
    return QColor::fromRgba(argb(AppColors::isDark() ? 0xFF0D0D0F : 0xFFD3D8E0));
}

QPointF WorldMapPainter::toCanvas(const QPointF &p, const QSizeF &size) const {
    const double scale = std::max(size.width(), size.height()) * zoom;
    return {(p.x() - centre.x()) * scale + size.width() / 2,
            (p.y() - centre.y()) * scale + size.height() / 2};
}

QPointF WorldMapPainter::serverPoint() const {
    if (serverLatitude && serverLongitude)
        return _onWorld(WorldMapGeometry::_mercatorOffset(*serverLatitude, *serverLongitude));
    return WorldMapGeometry::countryPointOrUs(countryCode);
}

QPointF WorldMapPainter::_onWorld(const QPointF &normalised) {
    if (!std::isfinite(normalised.x()) || !std::isfinite(normalised.y()))
        return WorldMapGeometry::defaultCentre;
    return {std::clamp(normalised.x(), 0.0, 1.0), std::clamp(normalised.y(), 0.0, 1.0)};
}

QColor WorldMapPainter::_healthColor(ServerHealth health) {
    switch (health) {
    case ServerHealth::healthy:
        return AppPalette::current().success;
    case ServerHealth::busy:
        return AppPalette::current().warning;
    case ServerHealth::full:
        break;
    }
    return accentRed();
}

void WorldMapPainter::paint(QPainter &painter, const QSizeF &size) const {
    paintBase(painter, size);
    if (loaded)
        paintOverlay(painter, size);
}

void WorldMapPainter::paintBase(QPainter &painter, const QSizeF &size) const {
    painter.fillRect(QRectF(QPointF(), size), oceanColour());
    if (!loaded || land == nullptr)
        return;
    painter.save();
    painter.setClipRect(QRectF(QPointF(), size), Qt::IntersectClip);
    const double scale = std::max(size.width(), size.height()) * zoom;
    const QTransform toCanvas(scale, 0, 0, scale, size.width() / 2 - centre.x() * scale,
                              size.height() / 2 - centre.y() * scale);
    // The part of the world in view, a pixel wider for the borders.
    const QRectF inView = toCanvas.inverted().mapRect(QRectF(QPointF(), size).adjusted(-1, -1, 1, 1));
    painter.setTransform(toCanvas, true);
    const QPainterPath visible = land->within(inView);
    // The fill is drawn without antialiasing (its edge lies under the smooth border anyway),
    // which makes a glide's frames several times cheaper.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mapLand());
    painter.drawPath(visible);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen border(mapLandBorder(), 0.7);
    border.setCosmetic(true);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(visible);
    painter.restore();
}

void WorldMapPainter::paintOverlay(QPainter &painter, const QSizeF &size) const {
    painter.save();
    painter.setClipRect(QRectF(QPointF(), size), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ServerMarker &marker : markers) {
        QPointF point;
        if (marker.latitude && marker.longitude) {
            point = _onWorld(WorldMapGeometry::_mercatorOffset(*marker.latitude, *marker.longitude));
        } else {
            const auto centreOfCountry = WorldMapGeometry::countryCentre(marker.countryCode.toLower());
            if (!centreOfCountry)
                continue;
            point = WorldMapGeometry::_mercatorOffset(centreOfCountry->first, centreOfCountry->second);
        }
        const QPointF at = toCanvas(point, size);
        const QColor colour = _healthColor(marker.health);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(colour, 0.9));
        painter.drawEllipse(at, 3.4, 3.4);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(colour, 0.35), 2.2));
        painter.drawEllipse(at, 3.4, 3.4);
    }
    const QPointF user = toCanvas(_onWorld(userPoint), size);
    if (userKnown)
        _drawDot(painter, user, accentRed(), 3, pulse);
    if (status == VpnStatus::connected || status == VpnStatus::connecting) {
        const QPointF server = toCanvas(serverPoint(), size);
        if (userKnown) {
            const QPainterPath arc = _buildArcPath(user, server);
            if (status == VpnStatus::connected)
                _drawSolidArc(painter, arc, AppPalette::current().success, pulse);
            else
                _drawDashedArc(painter, arc, accentRed(), pulse);
        }
        _drawDot(painter, server, AppPalette::current().success, 2, pulse);
    }
    painter.restore();
}

void WorldMapPainter::_drawDot(QPainter &painter, const QPointF &at, const QColor &colour, int rings,
                               double pulse) {
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < rings; ++i) {
        const double m = std::fmod(static_cast<double>(i) / rings + pulse, 1.0);
        painter.setBrush(withAlpha(colour, (1 - m) * 0.25));
        const double r = 6 + 20 * m;
        painter.drawEllipse(at, r, r);
    }
    BlurSprite::paint(painter, at, 7, 8, withAlpha(colour, 0.2));
    painter.setBrush(colour);
    painter.drawEllipse(at, 5, 5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawEllipse(at, 5, 5);
}

QPainterPath WorldMapPainter::_buildArcPath(const QPointF &start, const QPointF &end) {
    QPainterPath path(start);
    const double d = QLineF(start, end).length();
    if (d < 1) {
        path.lineTo(end);
        return path;
    }
    QPointF normal(-(end.y() - start.y()) / d, (end.x() - start.x()) / d);
    if (normal.y() > 0)
        normal = -normal;
    const double bulge = std::min(d * 0.22, 90.0);
    path.quadTo((start + end) / 2 + normal * bulge, end);
    return path;
}

void WorldMapPainter::_drawSolidArc(QPainter &painter, const QPainterPath &path, const QColor &colour,
                                    double pulse) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(colour, 0.4), 1.6));
    painter.drawPath(path);
    const Polyline line(path);
    const QPointF spark = line.at(std::fmod(2 * pulse, 1.0) * line.length());
    BlurSprite::paint(painter, spark, 3, 4, colour);
}

std::vector<std::pair<double, double>> WorldMapPainter::_dashes(double length, double pulse) {
    constexpr double dash = 8;
    constexpr double period = 14;
    std::vector<std::pair<double, double>> pieces;
    const double phase = std::isfinite(pulse) ? std::fmod(pulse * period * 2, period) : 0.0;
    for (double start = phase - period; start < length && pieces.size() < kMaxDashes; start += period) {
        const double from = std::clamp(start, 0.0, length);
        const double to = std::clamp(start + dash, 0.0, length);
        if (to > from)
            pieces.emplace_back(from, to);
    }
    return pieces;
}

void WorldMapPainter::_drawDashedArc(QPainter &painter, const QPainterPath &path, const QColor &colour,
                                     double pulse) {
    const Polyline line(path);
    QPainterPath dashes;
    for (const auto &[from, to] : _dashes(line.length(), pulse))
        line.addPiece(dashes, from, to);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(colour, 0.55), 1.6));
    painter.drawPath(dashes);
}

bool WorldMapPainter::_sameMarkers(const std::vector<ServerMarker> &a, const std::vector<ServerMarker> &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].countryCode != b[i].countryCode || a[i].health != b[i].health ||
            !sameOptional(a[i].latitude, b[i].latitude) || !sameOptional(a[i].longitude, b[i].longitude))
            return false;
    return true;
}

bool WorldMapPainter::shouldRepaint(const WorldMapPainter &previous) const {
    return loaded != previous.loaded || status != previous.status || pulse != previous.pulse ||
           countryCode != previous.countryCode || !sameOptional(serverLatitude, previous.serverLatitude) ||
           !sameOptional(serverLongitude, previous.serverLongitude) || userKnown != previous.userKnown ||
           userPoint != previous.userPoint || centre != previous.centre || zoom != previous.zoom ||
           !_sameMarkers(markers, previous.markers);
}

bool WorldMapPainter::onlyPulseMoved(const WorldMapPainter &previous) const {
    WorldMapPainter unmoved = *this;
    unmoved.pulse = previous.pulse;
    return pulse != previous.pulse && !unmoved.shouldRepaint(previous);
}

bool WorldMapPainter::drawsArc() const {
    return userKnown && (status == VpnStatus::connected || status == VpnStatus::connecting);
}

bool WorldMapPainter::pulseStepShows(const WorldMapPainter &previous) const {
    if (drawsArc())
        return true;
    // The pulse runs from 0 to 1 and starts again: the way forward from the previous value (with
    // room for the rounding of the subtraction).
    const double moved = std::fmod(pulse - previous.pulse + 1.0, 1.0);
    return moved >= kDotPulseStep - 1e-9;
}

QRectF WorldMapPainter::pulseArea(const QSizeF &size) const {
    // A dot's largest ring has a radius of 26 and its glow sprite half a side of 31; the arc's
    // spark reaches 15 beyond the path. One more for the antialiased edge.
    constexpr double dotReach = 32;
    constexpr double arcReach = 16;
    QRectF area;
    const auto addDot = [&area](const QPointF &at) {
        area |= QRectF(at.x() - dotReach, at.y() - dotReach, 2 * dotReach, 2 * dotReach);
    };
    const QPointF user = toCanvas(_onWorld(userPoint), size);
    if (userKnown)
        addDot(user);
    if (status == VpnStatus::connected || status == VpnStatus::connecting) {
        const QPointF server = toCanvas(serverPoint(), size);
        if (drawsArc())
            area |=
                _buildArcPath(user, server).boundingRect().adjusted(-arcReach, -arcReach, arcReach, arcReach);
        addDot(server);
    }
    return area;
}
