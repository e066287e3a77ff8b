/*
 * Draws one frame of the world map, either whole and from nothing or as the moving parts alone,
 * over a base picture painted beforehand. Normalised world points become canvas points through one
 * scale and centre, shared by land, markers, arc and dots, so the parts stay aligned at every
 * zoom. Two routes draw the moving parts: one paints them directly, the other blends pictures kept
 * by the layers and skips those outside the region asked for. Both must keep the same order and
 * conditions to give the same image. The frame itself is never changed by drawing.
 */
#include "features/home/widgets/world_map_painter.h"

#include "features/home/widgets/blur_sprite.h"
#include "features/home/widgets/pulse_rings.h"
#include "features/home/widgets/pulse_steps.h"
#include "features/home/widgets/world_map_arc.h"
#include "features/home/widgets/world_map_geometry.h"
#include "features/home/widgets/world_map_layers.h"
#include "features/home/widgets/world_map_step.h"
#include "ui/app_colors.h"
#include "ui/painted_pixel_ratio.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Coordinates that are not numbers are the same as each other here: they always draw the same.
bool sameOptional(const std::optional<double> &a, const std::optional<double> &b) {
    // The first test makes reading *b sound: once a holds a value, b does too. NaN never equals
    // itself, so without the last test a marker with such a coordinate would count as changed on
    // every comparison.
    return a.has_value() == b.has_value() && (!a || *a == *b || (std::isnan(*a) && std::isnan(*b)));
}

// How far beyond its point a marker reaches: its ring's radius and half its pen, and one more for
// the antialiased edge.
constexpr double kMarkerReach = 6;

#ifndef ZELMO_PRODUCTION
// Counts calls of paintMarkers, not markers drawn.
int markerDraws = 0;
#endif

// The dashes of a tunnel coming up.
QColor dashInk() {
    return withAlpha(accentRed(), 0.55);
}

// The states that have a server's dot. WorldMapStep::_parts spells out the same test for itself,
// so a state added here must be added there, or its dot would be drawn but not repainted as it
// pulses.
bool tunnelOf(VpnStatus status) {
    return status == VpnStatus::connected || status == VpnStatus::connecting;
}

} // namespace

QColor WorldMapPainter::oceanColour() {
    return QColor::fromRgba(argb(AppColors::isDark() ? 0xFF0D0D0F : 0xFFD3D8E0));
}

// The longer side of the canvas spans the world once at zoom 1, and the camera's centre lands in
// the middle. On 800 by 400 at zoom 2 the scale is 1600, so a point 0.1 right of the centre lands
// at x = 400 + 160 = 560. paintBase builds the same mapping as a transform: change both together.
QPointF WorldMapPainter::toCanvas(const QPointF &p, const QSizeF &size) const {
    const double scale = std::max(size.width(), size.height()) * zoom;
    return {(p.x() - centre.x()) * scale + size.width() / 2,
            (p.y() - centre.y()) * scale + size.height() / 2};
}

// One coordinate without the other counts as none, and the country decides.
QPointF WorldMapPainter::serverPoint() const {
    if (serverLatitude && serverLongitude)
        return _onWorld(WorldMapGeometry::_mercatorOffset(*serverLatitude, *serverLongitude));
    return WorldMapGeometry::countryPointOrUs(countryCode);
}

QPointF WorldMapPainter::_onWorld(const QPointF &normalised) {
    // Tested before the clamp, which would hand a NaN straight back. One coordinate that is not
    // finite gives up the other too.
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
        // Leaves the switch for the red below, which also answers for a value outside the enum.
        break;
    }
    return accentRed();
}

void WorldMapPainter::paint(QPainter &painter, const QSizeF &size) const {
    paintBase(painter, size);
    if (!loaded)
        return;
    paintMarkers(painter, size);
    paintMoving(painter, size);
}

void WorldMapPainter::paintBase(QPainter &painter, const QSizeF &size) const {
    painter.fillRect(QRectF(QPointF(), size), oceanColour());
    // Until the land is there the frame is plain ocean, and paint stops after this too.
    if (!loaded || land == nullptr)
        return;
    painter.save();
    painter.setClipRect(QRectF(QPointF(), size), Qt::IntersectClip);
    const double scale = std::max(size.width(), size.height()) * zoom;
    // The method toCanvas as a matrix, so that the land's paths can stay in normalised units.
    // Within this function the name means the matrix.
    const QTransform toCanvas(scale, 0, 0, scale, size.width() / 2 - centre.x() * scale,
                              size.height() / 2 - centre.y() * scale);
    // The part of the world in view, a pixel wider for the borders.
    const QRectF inView = toCanvas.inverted().mapRect(QRectF(QPointF(), size).adjusted(-1, -1, 1, 1));
    // Combined with the transform already on the painter rather than replacing it, so an offset
    // set by the caller still holds.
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
    // Keeps the border 0.7 wide whatever the zoom. Under the scale above, a pen that is not
    // cosmetic would be 0.7 of the world's width.
    border.setCosmetic(true);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(visible);
    painter.restore();
}

#ifndef ZELMO_PRODUCTION
int WorldMapPainter::markerDrawsForTesting() {
    return markerDraws;
}
#endif

void WorldMapPainter::paintMarkers(QPainter &painter, const QSizeF &size) const {
#ifndef ZELMO_PRODUCTION
    ++markerDraws;
#endif
    // A large provider's markers lie all over the world, most of them out of view when the camera
    // is close: those are not drawn at all.
    const QRectF canvas =
        QRectF(QPointF(), size).adjusted(-kMarkerReach, -kMarkerReach, kMarkerReach, kMarkerReach);
    // The clip, hint, pen and brush set below all end with the matching restore, so each way out
    // of the loop has to pass through it.
    painter.save();
    painter.setClipRect(QRectF(QPointF(), size), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ServerMarker &marker : markers) {
        QPointF point;
        if (marker.latitude && marker.longitude) {
            point = _onWorld(WorldMapGeometry::_mercatorOffset(*marker.latitude, *marker.longitude));
        } else {
            const auto centreOfCountry = WorldMapGeometry::countryCentre(marker.countryCode.toLower());
            // Unlike serverPoint there is no "us" to fall back on: a marker with neither
            // coordinates nor a known country is left out.
            if (!centreOfCountry)
                continue;
            point = WorldMapGeometry::_mercatorOffset(centreOfCountry->first, centreOfCountry->second);
        }
        const QPointF at = toCanvas(point, size);
        // The test is on the marker's centre, against the canvas grown by the reach. The ring ends
        // 3.4 + 1.1 = 4.5 from the centre, so a marker centred 4 outside the edge still shows a
        // sliver and must be drawn.
        if (!canvas.contains(at))
            continue;
        const QColor colour = _healthColor(marker.health);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(colour, 0.9));
        painter.drawEllipse(at, 3.4, 3.4);
        painter.setBrush(Qt::NoBrush);
        // The pen straddles the disc's edge, from 2.3 to 4.5 from the centre, so the halo lies
        // partly over the fill.
        painter.setPen(QPen(withAlpha(colour, 0.35), 2.2));
        painter.drawEllipse(at, 3.4, 3.4);
    }
    painter.restore();
}

// Paints from back to front: the user's dot, the arc with its spark or dashes, then the server's
// dot over the arc's end. paintOverlay keeps the same order.
void WorldMapPainter::paintMoving(QPainter &painter, const QSizeF &size) const {
    painter.save();
    painter.setClipRect(QRectF(QPointF(), size), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF user = userOnCanvas(size);
    const double phase = PulseSteps::ringPhase(pulse);
    if (userKnown)
        paintDot(painter, user, accentRed(), kUserRings, phase);
    if (tunnelOf(status)) {
        const QColor success = AppPalette::current().success;
        const QPointF server = serverOnCanvas(size);
        // Without the user's place the arc has no start, but the server's dot below is still
        // drawn.
        if (userKnown) {
            const WorldMapArc arc(user, server);
            if (status == VpnStatus::connected) {
                paintSolidArc(painter, arc, success);
                paintSpark(painter, arc.sparkAt(pulse), success);
            } else {
                for (const MapSprite &dash : WorldMapLayers::drawDashes(
                         arc, size, paintedPixelRatio(painter), dashInk(), PulseSteps::dashOffset(pulse)))
                    dash.paint(painter);
            }
        }
        paintDot(painter, server, success, kServerRings, phase);
    }
    painter.restore();
}

void WorldMapPainter::paintOverlay(QPainter &painter, const QSizeF &size, const QRegion &within,
                                   WorldMapLayers &layers) const {
    // An empty region intersects nothing, so without the first test a call for the whole map would
    // draw no moving part at all.
    const auto reaches = [&within](const QRect &extent) {
        return within.isEmpty() || within.intersects(extent);
    };
    // Goes by the frame's state, not by the region: a part that merely lies outside this pass
    // keeps its picture for the next one.
    layers.letGoOfUnused(*this);
    const qreal ratio = paintedPixelRatio(painter);
    painter.save();
    painter.setClipRect(QRectF(QPointF(), size), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF user = userOnCanvas(size);
    const int ringStep = PulseSteps::ringStep(pulse);
    // The same square that WorldMapStep reports for a moved dot. A dot whose rings did not step is
    // drawn as well when another part's pass touches it, since the base has just been painted over
    // it there.
    if (userKnown && reaches(WorldMapStep::around(user, WorldMapStep::kDotReach)))
        layers.dot(WorldMapLayers::Dot::user, user, accentRed(), ringStep, ratio).paint(painter);
    if (tunnelOf(status)) {
        const QColor success = AppPalette::current().success;
        const QPointF server = serverOnCanvas(size);
        if (userKnown) {
            const WorldMapArc &arc = layers.arc(user, server);
            if (status == VpnStatus::connected) {
                // The extent to test comes with the picture, so the picture is made or fetched
                // even when this pass turns out to miss it.
                const MapSprite &line = layers.solidArc(arc, size, ratio, success);
                if (reaches(line.area().toAlignedRect()))
                    line.paint(painter);
                const QPointF spark = arc.sparkAt(pulse);
                if (reaches(WorldMapStep::around(spark, WorldMapStep::kSparkReach)))
                    paintSpark(painter, spark, success);
            } else {
                // Each dash is tested by itself, so a pass over a short stretch of the arc blends
                // just the dashes that reach into it.
                for (const MapSprite &dash :
                     layers.dashes(arc, size, ratio, dashInk(), PulseSteps::dashStep(pulse)))
                    if (reaches(dash.area().toAlignedRect()))
                        dash.paint(painter);
            }
        }
        if (reaches(WorldMapStep::around(server, WorldMapStep::kDotReach)))
            layers.dot(WorldMapLayers::Dot::server, server, success, ringStep, ratio).paint(painter);
    }
    painter.restore();
}

void WorldMapPainter::paintDot(QPainter &painter, const QPointF &at, const QColor &colour, int rings,
                               double phase) {
    std::vector<PulseRings::Ring> grown;
    for (int i = 0; i < rings; ++i) {
        // Spreads the rings evenly and wraps them at the end of the cycle. Two rings at phase 0.75
        // stand at 0.75 and 0.25, with radii 21 and 11 and alphas 0.0625 and 0.1875. A ring fades
        // out as it nears a radius of 26, which WorldMapStep::kDotReach has to cover.
        const double m = std::fmod(static_cast<double>(i) / rings + phase, 1.0);
        grown.push_back({6 + 20 * m, withAlpha(colour, (1 - m) * 0.25)});
    }
    PulseRings::render(at, grown, paintedPixelRatio(painter)).paint(painter);
    BlurSprite::paint(painter, at, 7, 8, withAlpha(colour, 0.2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(at, 5, 5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawEllipse(at, 5, 5);
}

// Leaves its pen and brush on the painter, as paintDot does, so callers save and restore around
// it. The empty brush matters: a brush left from a dot would fill the area between the curve and
// its chord.
void WorldMapPainter::paintSolidArc(QPainter &painter, const WorldMapArc &arc, const QColor &colour) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(colour, 0.4), 1.6));
    painter.drawPath(arc.path());
}

void WorldMapPainter::paintSpark(QPainter &painter, const QPointF &at, const QColor &colour) {
    BlurSprite::paint(painter, at, 3, 4, colour);
}

std::vector<std::pair<double, double>> WorldMapPainter::_dashes(double length, double offset) {
    constexpr double dash = 8;
    constexpr double period = PulseSteps::kDashPeriod;
    std::vector<std::pair<double, double>> pieces;
    // The remainder of an infinite offset is NaN, which would end the loop at once and show no
    // dashes. Such an offset counts as 0 instead.
    const double phase = std::isfinite(offset) ? std::fmod(offset, period) : 0.0;
    // Starts a period early so that a dash already partly past the arc's start shows its tail. The
    // cap counts kept pieces and also ends the loop for an infinite length.
    for (double start = phase - period; start < length && pieces.size() < kMaxDashes; start += period) {
        const double from = std::clamp(start, 0.0, length);
        const double to = std::clamp(start + dash, 0.0, length);
        // Drops pieces clamped to nothing, such as a dash wholly before the start. On a length of
        // 10, a dash from 3 is kept as 3 to 10 rather than 3 to 11.
        if (to > from)
            pieces.emplace_back(from, to);
    }
    return pieces;
}

// Order counts: the same markers in another order are different. The map widget numbers its
// markers' changes by this answer and the base is kept by that number, so a newly drawn field of a
// marker must be compared here or the base would go on showing its old value.
bool WorldMapPainter::_sameMarkers(const std::vector<ServerMarker> &a, const std::vector<ServerMarker> &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].countryCode != b[i].countryCode || a[i].health != b[i].health ||
            !sameOptional(a[i].latitude, b[i].latitude) || !sameOptional(a[i].longitude, b[i].longitude))
            return false;
    return true;
}

// Compares what the frame holds, except the land's pointer. Canvas size and colours are not in the
// frame, so changes of those have to bring their own repaint. The markers come last, being the
// longest to compare.
bool WorldMapPainter::shouldRepaint(const WorldMapPainter &previous) const {
    return loaded != previous.loaded || status != previous.status || pulse != previous.pulse ||
           countryCode != previous.countryCode || !sameOptional(serverLatitude, previous.serverLatitude) ||
           !sameOptional(serverLongitude, previous.serverLongitude) || userKnown != previous.userKnown ||
           userPoint != previous.userPoint || centre != previous.centre || zoom != previous.zoom ||
           !_sameMarkers(markers, previous.markers);
}

// Does not look at loaded: a caller that needs the arc to be on screen asks pulses first, as
// WorldMapStep::motion does.
bool WorldMapPainter::drawsArc() const {
    return userKnown && tunnelOf(status);
}

bool WorldMapPainter::pulses() const {
    return loaded && (userKnown || tunnelOf(status));
}
