/*
 * Caches the map's drawn layers so that a frame mostly copies ready pictures. The base holds the
 * land, the card's shape and the server markers; the arc, the dots and the dashes are kept apart
 * because they change on their own schedule. Each layer is stored with a key of the values it was
 * drawn from and is made again when the key differs, while the static draw functions do the
 * painting and touch no cache. References handed out point into this object and last only until
 * the layer is replaced or letGoOfUnused() drops it.
 */
#include "features/home/widgets/world_map_layers.h"

#include "features/home/widgets/dash_stroke.h"
#include "features/home/widgets/pulse_steps.h"
#include "features/home/widgets/world_map_painter.h"
#include "features/home/widgets/world_map_step.h"
#include "ui/app_colors.h"

#include <QPainter>

#include <algorithm>

const QPixmap &WorldMapLayers::base(const WorldMapPainter &frame, const std::vector<ServerMarker> &markers,
                                    const WorldMapChrome::Shape &shape,
                                    std::optional<quint64> markersRevision) {
    // The card's shape stays through a glide; it is made again only when what it shows changes.
    if (!(_chrome.shape() == shape)) {
        _chrome = WorldMapChrome(shape);
        // The key below is filled with the ratio but not with size, radius or border, so a new
        // shape has to discard it explicitly.
        _baseKey.reset();
#ifndef ZELMO_PRODUCTION
        ++_chromeBuilds;
#endif
    }
    // The map paints no text and nothing that a direction mirrors, so language plays no part.
    const BaseKey key{.ratio = shape.ratio,
                      .centreX = frame.centre.x(),
                      .centreY = frame.centre.y(),
                      .zoom = frame.zoom,
                      .loaded = frame.loaded,
                      .ocean = WorldMapPainter::oceanColour().rgba(),
                      .land = mapLand().rgba(),
                      .border = mapLandBorder().rgba(),
                      .healthy = WorldMapPainter::_healthColor(ServerHealth::healthy).rgba(),
                      .busy = WorldMapPainter::_healthColor(ServerHealth::busy).rgba(),
                      .full = WorldMapPainter::_healthColor(ServerHealth::full).rgba()};
    if (_baseKey == key) {
        // An equal revision spares comparing the lists. Two absent revisions prove nothing, hence
        // the check that there is one.
        if (markersRevision && markersRevision == _baseMarkersRevision)
            return _base;
        if (WorldMapPainter::_sameMarkers(_baseMarkers, markers)) {
            // The markers are equal under a new revision; remembering it lets the next call take
            // the short way.
            _baseMarkersRevision = markersRevision;
            return _base;
        }
    }
    // While the camera glides every frame needs a new base: the picture is painted over in place
    // rather than allocated afresh.
    const QSize pixels = shape.size * shape.ratio;
    if (_base.size() != pixels || _base.devicePixelRatio() != shape.ratio) {
        _base = QPixmap(pixels);
        _base.setDevicePixelRatio(shape.ratio);
    }
    // The markers come as a separate argument, so they are put into a copy and the caller's frame
    // stays as it was.
    WorldMapPainter withMarkers = frame;
    withMarkers.markers = markers;
    drawBase(_base, withMarkers, _chrome);
    _baseKey = key;
    _baseMarkers = markers;
    _baseMarkersRevision = markersRevision;
#ifndef ZELMO_PRODUCTION
    ++_baseRenders;
#endif
    return _base;
}

void WorldMapLayers::drawBase(QPixmap &target, const WorldMapPainter &frame, const WorldMapChrome &chrome) {
    const QSizeF size(chrome.shape().size);
    // The pixmap is reused and still holds the previous picture, which would show through wherever
    // the new one is transparent.
    target.fill(Qt::transparent);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    frame.paintBase(painter, size);
    chrome.apply(painter);
    // Until the outline has loaded, the base is made without markers. The loaded flag is part of
    // the base key, so its arrival forces a redraw.
    if (!frame.loaded)
        return;
    // After the shape, within it as the moving parts are drawn: a frame shows the markers over the
    // card's border and over the dashboard behind a cut corner, as it always has.
    painter.setClipRect(chrome.inside(), Qt::IntersectClip);
    frame.paintMarkers(painter, size);
}

// Keeps a single arc and flattens it anew only when an end moves. The reference is good until a
// call with other ends or until letGoOfUnused() drops the arc.
const WorldMapArc &WorldMapLayers::arc(const QPointF &start, const QPointF &end) {
    // Compared exactly: QPointF's own comparison is fuzzy.
    if (!_arc || _arc->start().x() != start.x() || _arc->start().y() != start.y() ||
        _arc->end().x() != end.x() || _arc->end().y() != end.y())
        _arc.emplace(start, end);
    return *_arc;
}

// The two ends determine the whole curve, so they stand for the arc in the key. The canvas size
// belongs there too, because pictures of the arc are cut to it.
WorldMapLayers::SpriteKey WorldMapLayers::_arcKey(const WorldMapArc &arc, const QSizeF &size, qreal ratio,
                                                  const QColor &colour) {
    return {.ratio = ratio,
            .x1 = arc.start().x(),
            .y1 = arc.start().y(),
            .x2 = arc.end().x(),
            .y2 = arc.end().y(),
            .canvas = size,
            .colour = colour.rgba()};
}

const MapSprite &WorldMapLayers::solidArc(const WorldMapArc &arc, const QSizeF &size, qreal ratio,
                                          const QColor &colour) {
    const SpriteKey key = _arcKey(arc, size, ratio, colour);
    if (!_solidArc || !(_solidArc->first == key))
        _solidArc.emplace(key, drawSolidArc(arc, size, ratio, colour));
    return _solidArc->second;
}

const MapSprite &WorldMapLayers::dot(Dot which, const QPointF &at, const QColor &colour, int step,
                                     qreal ratio) {
    // Each dot has its own cycle, so a change to one leaves the pictures of the other in place.
    std::optional<DotCycle> &cycle = which == Dot::user ? _userDot : _serverDot;
    const SpriteKey key{.ratio = ratio, .x1 = at.x(), .y1 = at.y(), .colour = colour.rgba()};
    // A new place, colour or ratio invalidates all steps at once. The list gets its full length
    // here and is not resized later, so references to its entries hold until the next such change.
    if (!cycle || !(cycle->key == key))
        cycle = DotCycle{key, std::vector<std::optional<MapSprite>>(PulseSteps::kRingSteps)};
    std::optional<MapSprite> &kept = cycle->steps[size_t(std::clamp(step, 0, PulseSteps::kRingSteps - 1))];
    // A step is drawn when first asked for; once a still dot has been through all its steps,
    // showing it draws nothing new.
    if (!kept) {
        kept = drawDot(which, at, colour, static_cast<double>(step) / PulseSteps::kRingSteps, ratio);
#ifndef ZELMO_PRODUCTION
        ++_dotsMade;
#endif
    }
    return *kept;
}

const std::vector<MapSprite> &WorldMapLayers::dashes(const WorldMapArc &arc, const QSizeF &size, qreal ratio,
                                                     const QColor &colour, int step) {
    const SpriteKey key = _arcKey(arc, size, ratio, colour);
    if (!_dashCycle || !(_dashCycle->key == key))
        _dashCycle = DashCycle{
            key, std::vector<std::optional<std::vector<MapSprite>>>(PulseSteps::kDashStepsPerPeriod)};
    // The held step picks both the slot and the offset, so a kept picture always matches its slot.
    const int shown = std::clamp(step, 0, PulseSteps::kDashStepsPerPeriod - 1);
    std::optional<std::vector<MapSprite>> &kept = _dashCycle->steps[size_t(shown)];
    if (kept)
        return *kept;
    // Dividing by the steps per pixel turns the step into an offset in pixels: at 2 steps a pixel,
    // step 3 would shift the dashes by 1.5.
    std::vector<MapSprite> made =
        drawDashes(arc, size, ratio, colour, static_cast<double>(shown) / PulseSteps::kDashStepsPerPixel);
#ifndef ZELMO_PRODUCTION
    ++_dashStepsMade;
#endif
    qsizetype bytes = 0;
    for (const MapSprite &dash : made)
        bytes += dash.image.sizeInBytes();
    // The budget covers the sum of all kept steps. A step that would exceed it goes into one spare
    // list, which the next such step overwrites, and is drawn again each time it is shown. The
    // test is made per step, so a smaller one may still be kept later.
    if (_dashCycle->bytes + bytes > kDashBudgetBytes) {
        _unkeptDashes = std::move(made);
        return _unkeptDashes;
    }
    _dashCycle->bytes += bytes;
    kept = std::move(made);
    return *kept;
}

// Frees what the frame's state cannot show. While connecting with a known user, for instance, both
// dots and the dashes stay and the solid arc goes; once connected, the solid arc stays and the
// dashes go. Dropping a layer is harmless to later frames, since its accessor makes it again on
// demand.
void WorldMapLayers::letGoOfUnused(const WorldMapPainter &frame) {
    const bool tunnel = frame.status == VpnStatus::connected || frame.status == VpnStatus::connecting;
    if (!frame.userKnown)
        _userDot.reset();
    if (!tunnel)
        _serverDot.reset();
    if (!frame.drawsArc())
        _arc.reset();
    if (frame.status != VpnStatus::connected || !frame.userKnown)
        _solidArc.reset();
    if (frame.status != VpnStatus::connecting || !frame.userKnown) {
        _dashCycle.reset();
        _unkeptDashes = {};
    }
}

std::vector<MapSprite> WorldMapLayers::drawDashes(const WorldMapArc &arc, const QSizeF &size, qreal ratio,
                                                  const QColor &colour, double offset) {
    // Only the canvas is ever seen: a dash beyond it at a deep zoom makes no picture.
    const QRectF canvas(QPointF(), size);
    std::vector<MapSprite> made;
    // Each pair is a start and an end measured along the flattened arc. Every dash gets its own
    // small picture, so the empty space between dashes takes no memory.
    for (const auto &[from, to] : WorldMapPainter::_dashes(arc.length(), offset)) {
        MapSprite dash =
            DashStroke::render(arc.pointsOf(from, to), WorldMapPainter::kDashWidth, colour, canvas, ratio);
        // A dash that produced no image is left out, so the list can be shorter than the number of
        // dashes, or empty.
        if (!dash.image.isNull())
            made.push_back(std::move(dash));
    }
    return made;
}

MapSprite WorldMapLayers::drawSolidArc(const WorldMapArc &arc, const QSizeF &size, qreal ratio,
                                       const QColor &colour) {
    // Only what lies on the canvas is kept, however far the camera has zoomed in.
    constexpr double reach = WorldMapStep::kDashReach;
    // The margin leaves room for the stroke's width around the bare curve, and the cut to the
    // canvas comes last so that the margin cannot reach beyond it.
    const QRectF area =
        arc.path().boundingRect().adjusted(-reach, -reach, reach, reach).intersected(QRectF(QPointF(), size));
    // An arc wholly off the canvas yields a sprite without an image. solidArc() keeps that result
    // too, so it is not worked out again each frame.
    if (area.isEmpty())
        return {};
    MapSprite sprite = MapSprite::covering(area, ratio);
    QPainter painter(&sprite.image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shifts the canvas so that the sprite's corner falls on the picture's origin; the arc can
    // then be painted in its usual canvas coordinates.
    painter.translate(-sprite.at);
    WorldMapPainter::paintSolidArc(painter, arc, colour);
    // The painter must let go of the image before the sprite is returned, because the painter
    // outlives the return expression.
    painter.end();
    return sprite;
}

MapSprite WorldMapLayers::drawDot(Dot which, const QPointF &at, const QColor &colour, double phase,
                                  qreal ratio) {
    // The reach fixes the picture's size around the centre, and whatever a ring paints beyond it
    // is lost. Unlike the arc, a dot is not cut to the canvas, so its key needs no canvas size.
    MapSprite sprite = MapSprite::around(at, WorldMapStep::kDotReach, ratio);
    QPainter painter(&sprite.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-sprite.at);
    WorldMapPainter::paintDot(
        painter, at, colour, which == Dot::user ? WorldMapPainter::kUserRings : WorldMapPainter::kServerRings,
        phase);
    painter.end();
    return sprite;
}
