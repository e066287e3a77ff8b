#include "features/home/widgets/world_map_painter.h"

#include "features/home/widgets/blur_sprite.h"
#include "features/home/widgets/painted_pixel_ratio.h"
#include "features/home/widgets/pulse_rings.h"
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

// How far beyond its point each moving part reaches: a dot's largest ring has a radius of 26 and
// its glow sprite half a side of 31; the spark's sprite half a side of 15; the dashes half their
// 1.6-pixel pen; a marker its ring's radius and half its pen. One more for the antialiased edge,
// and the dashes one more for the rounding of their flattened curve.
constexpr double kDotReach = 32;
constexpr double kSparkReach = 16;
constexpr double kDashReach = 3;
constexpr double kMarkerReach = 6;

QRect around(const QPointF &at, double reach) {
    return QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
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

void WorldMapPainter::paintOverlay(QPainter &painter, const QSizeF &size, const QRegion &within) const {
    WorldMapLayers layers;
    paintOverlay(painter, size, within, layers);
}

void WorldMapPainter::paintOverlay(QPainter &painter, const QSizeF &size, const QRegion &within,
                                   WorldMapLayers &layers) const {
    const auto reaches = [&within](const QRect &extent) {
        return within.isEmpty() || within.intersects(extent);
    };
    const qreal ratio = paintedPixelRatio(painter);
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
        if (!reaches(around(at, kMarkerReach)))
            continue;
        const QColor colour = _healthColor(marker.health);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(colour, 0.9));
        painter.drawEllipse(at, 3.4, 3.4);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(colour, 0.35), 2.2));
        painter.drawEllipse(at, 3.4, 3.4);
    }
    const QPointF user = toCanvas(_onWorld(userPoint), size);
    const bool tunnel = status == VpnStatus::connected || status == VpnStatus::connecting;
    const QPointF server = toCanvas(serverPoint(), size);
    const double phase = ringPhase();
    const int ringStep = int(std::lround(phase * kRingSteps)) % kRingSteps;
    if (!userKnown)
        layers.userRings.reset();
    if (!tunnel)
        layers.serverRings.reset();
    if (status != VpnStatus::connected || !userKnown)
        layers.solidArc.reset();
    if (userKnown && reaches(around(user, kDotReach))) {
        const MapSprite &rings =
            _keptRings(layers.userRings, {ratio, user.x(), user.y(), 0, 0, accentRed().rgba()}, ringStep,
                       [&] { return _rings(user, accentRed(), 3, phase, ratio); });
        _drawDot(painter, user, accentRed(), rings);
    }
    if (tunnel) {
        const QColor success = AppPalette::current().success;
        if (userKnown) {
            const QPainterPath arc = _buildArcPath(user, server);
            if (status == VpnStatus::connected) {
                const MapSprite &line = _kept(
                    layers.solidArc, {ratio, user.x(), user.y(), server.x(), server.y(), success.rgba()},
                    [&] { return solidArcSprite(size, ratio); });
                if (reaches(line.area().toAlignedRect()))
                    line.paint(painter);
                const QPointF spark = _sparkPoint(arc, pulse);
                if (reaches(around(spark, kSparkReach)))
                    BlurSprite::paint(painter, spark, 3, 4, success);
            } else {
                _drawDashedArc(painter, arc, accentRed(), dashOffset(), within);
            }
        }
        if (reaches(around(server, kDotReach))) {
            const MapSprite &rings =
                _keptRings(layers.serverRings, {ratio, server.x(), server.y(), 0, 0, success.rgba()},
                           ringStep, [&] { return _rings(server, success, 2, phase, ratio); });
            _drawDot(painter, server, success, rings);
        }
    }
    painter.restore();
}

const MapSprite &WorldMapPainter::_kept(std::optional<WorldMapLayers::Kept> &kept,
                                        const WorldMapLayers::Key &key,
                                        const std::function<MapSprite()> &make) {
    if (!kept || !(kept->key == key))
        kept = WorldMapLayers::Kept{key, make()};
    return kept->sprite;
}

const MapSprite &WorldMapPainter::_keptRings(std::optional<WorldMapLayers::RingCycle> &cycle,
                                             const WorldMapLayers::Key &key, int step,
                                             const std::function<MapSprite()> &make) {
    if (!cycle || !(cycle->key == key))
        cycle = WorldMapLayers::RingCycle{key, std::vector<std::optional<MapSprite>>(kRingSteps)};
    std::optional<MapSprite> &kept = cycle->steps[size_t(step)];
    if (!kept)
        kept = make();
    return *kept;
}

MapSprite WorldMapPainter::_rings(const QPointF &at, const QColor &colour, int count, double phase,
                                  qreal ratio) {
    std::vector<PulseRings::Ring> rings;
    for (int i = 0; i < count; ++i) {
        const double m = std::fmod(static_cast<double>(i) / count + phase, 1.0);
        rings.push_back({6 + 20 * m, withAlpha(colour, (1 - m) * 0.25)});
    }
    return PulseRings::render(at, rings, ratio);
}

void WorldMapPainter::_drawDot(QPainter &painter, const QPointF &at, const QColor &colour,
                               const MapSprite &rings) {
    rings.paint(painter);
    BlurSprite::paint(painter, at, 7, 8, withAlpha(colour, 0.2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(at, 5, 5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawEllipse(at, 5, 5);
}

MapSprite WorldMapPainter::solidArcSprite(const QSizeF &size, qreal ratio) const {
    const QPainterPath arc =
        _buildArcPath(toCanvas(_onWorld(userPoint), size), toCanvas(serverPoint(), size));
    // The pen's half and the antialiased edge; only what lies on the canvas is kept, however far
    // the camera has zoomed in.
    const QRectF area = arc.boundingRect()
                            .adjusted(-kDashReach, -kDashReach, kDashReach, kDashReach)
                            .intersected(QRectF(QPointF(), size));
    if (area.isEmpty())
        return {};
    MapSprite sprite = MapSprite::covering(area, ratio);
    QPainter painter(&sprite.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-sprite.at);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(AppPalette::current().success, 0.4), 1.6));
    painter.drawPath(arc);
    return sprite;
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

QPointF WorldMapPainter::_sparkPoint(const QPainterPath &path, double pulse) {
    const Polyline line(path);
    return line.at(std::fmod(2 * pulse, 1.0) * line.length());
}

std::vector<std::pair<double, double>> WorldMapPainter::_dashes(double length, double offset) {
    constexpr double dash = 8;
    std::vector<std::pair<double, double>> pieces;
    const double phase = std::isfinite(offset) ? std::fmod(offset, kDashPeriod) : 0.0;
    for (double start = phase - kDashPeriod; start < length && pieces.size() < kMaxDashes;
         start += kDashPeriod) {
        const double from = std::clamp(start, 0.0, length);
        const double to = std::clamp(start + dash, 0.0, length);
        if (to > from)
            pieces.emplace_back(from, to);
    }
    return pieces;
}

void WorldMapPainter::_drawDashedArc(QPainter &painter, const QPainterPath &path, const QColor &colour,
                                     double offset, const QRegion &within) {
    const Polyline line(path);
    QPainterPath dashes;
    for (const auto &[from, to] : _dashes(line.length(), offset)) {
        QPainterPath piece;
        line.addPiece(piece, from, to);
        // Each dash is its own stroke: those that reach nowhere near the region change nothing there.
        if (within.isEmpty() ||
            within.intersects(piece.boundingRect()
                                  .adjusted(-kDashReach, -kDashReach, kDashReach, kDashReach)
                                  .toAlignedRect()))
            dashes.addPath(piece);
    }
    if (dashes.isEmpty())
        return;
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

bool WorldMapPainter::drawsArc() const {
    return userKnown && (status == VpnStatus::connected || status == VpnStatus::connecting);
}

bool WorldMapPainter::pulses() const {
    return loaded && (userKnown || status == VpnStatus::connected || status == VpnStatus::connecting);
}

double WorldMapPainter::ringPhase() const {
    // Rounded, not floored: a pulse stepped every 50 ms lands on a new step each time, whatever
    // the timer's jitter. A whole cycle is the phase 0 again.
    if (!std::isfinite(pulse))
        return 0;
    return std::fmod(std::round(pulse * kRingSteps), double(kRingSteps)) / kRingSteps;
}

double WorldMapPainter::dashOffset() const {
    if (!std::isfinite(pulse))
        return 0;
    const double offset = std::fmod(pulse * kDashPeriod * 2, kDashPeriod);
    const double steps = kDashPeriod * kDashStepsPerPixel;
    return std::fmod(std::round(offset * kDashStepsPerPixel), steps) / kDashStepsPerPixel;
}

QRegion WorldMapPainter::stepRegion(const WorldMapPainter &previous, const QSizeF &size) const {
    if (!pulses())
        return {};
    QRegion region;
    const bool ringsMoved = ringPhase() != previous.ringPhase();
    const QPointF user = toCanvas(_onWorld(userPoint), size);
    if (userKnown && ringsMoved)
        region |= around(user, kDotReach);
    if (status == VpnStatus::connected || status == VpnStatus::connecting) {
        const QPointF server = toCanvas(serverPoint(), size);
        if (userKnown) {
            const QPainterPath arc = _buildArcPath(user, server);
            if (status == VpnStatus::connected) {
                if (pulse != previous.pulse) {
                    // Two squares, not the box around both: the spark starts the arc again
                    // twice a cycle.
                    region |= around(_sparkPoint(arc, previous.pulse), kSparkReach);
                    region |= around(_sparkPoint(arc, pulse), kSparkReach);
                }
            } else if (dashOffset() != previous.dashOffset()) {
                // The dashes lie on the flattened curve: the band of its segments holds them all,
                // taken a few segments at a time so the band stays a handful of rectangles.
                const Polyline line(arc);
                constexpr size_t kSegmentsABox = 6;
                for (size_t i = 0; i + 1 < line.points.size(); i += kSegmentsABox) {
                    QPointF low = line.points[i];
                    QPointF high = low;
                    for (size_t j = i + 1; j < std::min(line.points.size(), i + kSegmentsABox + 1); ++j) {
                        low = QPointF(std::min(low.x(), line.points[j].x()),
                                      std::min(low.y(), line.points[j].y()));
                        high = QPointF(std::max(high.x(), line.points[j].x()),
                                       std::max(high.y(), line.points[j].y()));
                    }
                    region |= QRectF(low, high)
                                  .adjusted(-kDashReach, -kDashReach, kDashReach, kDashReach)
                                  .toAlignedRect();
                }
            }
        }
        if (ringsMoved)
            region |= around(server, kDotReach);
    }
    return region;
}
