#pragma once

#include "features/home/widgets/map_sprite.h"
#include "features/home/widgets/server_marker.h"
#include "features/home/widgets/world_map_arc.h"
#include "features/home/widgets/world_map_chrome.h"

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

struct WorldMapPainter;

// The pictures a frame of the map blends rather than draws anew, each kept with what it was made
// for and made again only when that changes:
// - the base: ocean, land, the server markers and the card's rounded shape, until the markers, the
//   camera, the size, the pixel ratio or the colours change (a glide makes it anew on each of its
//   frames, a step of the pulse never; the shape alone stays through a glide);
// - the connection's arc with its flattened curve, and the solid arc of a tunnel that is up, while
//   the arc's ends stay where they are: a tunnel up all day draws its arc once;
// - each pulsing dot whole (its rings, glow, core and outline), for each step of the pulse's
//   cycle, made when its step first comes and kept while the dot stays where it is;
// - the dashes of a tunnel coming up, each its own small picture, for each step of their period,
//   made when the step first comes and kept while the arc stays where it is, up to
//   kDashBudgetBytes: an arc at a deep zoom, with a great many dashes on the canvas, draws them
//   anew on each step instead.
class WorldMapLayers {
public:
    enum class Dot { user, server };

    // The base for this frame, with these markers (the frame's own are not looked at: a pulse
    // frame need not copy them), in the card's shape. A caller that numbers its markers' changes
    // gives the number: markers of the number the base shows are not compared again, which at a
    // large provider's scale is most of a pulse frame's work.
    const QPixmap &base(const WorldMapPainter &frame, const std::vector<ServerMarker> &markers,
                        const WorldMapChrome::Shape &shape, std::optional<quint64> markersRevision = {});
    // The arc between these points of the canvas.
    const WorldMapArc &arc(const QPointF &start, const QPointF &end);
    // The solid arc, on the part of a canvas of this size that it crosses.
    const MapSprite &solidArc(const WorldMapArc &arc, const QSizeF &size, qreal ratio, const QColor &colour);
    // The dot at this step of the rings (of PulseSteps::kRingSteps).
    const MapSprite &dot(Dot which, const QPointF &at, const QColor &colour, int step, qreal ratio);
    // The dashes on a canvas of this size at this step of their period (of
    // PulseSteps::kDashStepsPerPeriod), those on the canvas only.
    const std::vector<MapSprite> &dashes(const WorldMapArc &arc, const QSizeF &size, qreal ratio,
                                         const QColor &colour, int step);
    // Lets go of what a frame like this one has no use for: the user's dot without the user's
    // place, the server's dot and the arc without a tunnel, the solid arc unless it is up, the
    // dashes unless it comes up.
    void letGoOfUnused(const WorldMapPainter &frame);

    // The base drawn from nothing into a picture of the shape's size and pixel ratio: ocean and
    // land, the shape over them, and the markers within it as the moving parts are drawn.
    static void drawBase(QPixmap &target, const WorldMapPainter &frame, const WorldMapChrome &chrome);
    // The solid arc drawn from nothing, on the part of a canvas of this size that it crosses.
    static MapSprite drawSolidArc(const WorldMapArc &arc, const QSizeF &size, qreal ratio,
                                  const QColor &colour);
    // The dashes drawn from nothing, marched this far along the arc, on a canvas of this size.
    static std::vector<MapSprite> drawDashes(const WorldMapArc &arc, const QSizeF &size, qreal ratio,
                                             const QColor &colour, double offset);
    static constexpr qsizetype kDashBudgetBytes = 4 << 20;
    // The dot drawn from nothing at a phase of the rings.
    static MapSprite drawDot(Dot which, const QPointF &at, const QColor &colour, double phase, qreal ratio);

#ifndef ZELMO_PRODUCTION
    // How often the base (and with it the markers), the card's shape and a dot's picture were made.
    int baseRendersForTesting() const {
        return _baseRenders;
    }
    int chromeBuildsForTesting() const {
        return _chromeBuilds;
    }
    int dotsMadeForTesting() const {
        return _dotsMade;
    }
    int dashStepsMadeForTesting() const {
        return _dashStepsMade;
    }
#endif

private:
    // What the base shows.
    struct BaseKey {
        qreal ratio = 0;
        double centreX = 0, centreY = 0, zoom = 0;
        bool loaded = false;
        QRgb ocean = 0, land = 0, border = 0, healthy = 0, busy = 0, full = 0;
        friend bool operator==(const BaseKey &, const BaseKey &) = default;
    };
    // What a kept dot or solid arc was made for.
    struct SpriteKey {
        qreal ratio = 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        QSizeF canvas;
        QRgb colour = 0;
        friend bool operator==(const SpriteKey &, const SpriteKey &) = default;
    };
    // What a picture of the arc on a canvas was made for.
    static SpriteKey _arcKey(const WorldMapArc &arc, const QSizeF &size, qreal ratio, const QColor &colour);
    // A dot at every step of the cycle, each made when its step first comes.
    struct DotCycle {
        SpriteKey key;
        std::vector<std::optional<MapSprite>> steps;
    };

    // The dashes at every step of their period, each made when its step first comes.
    struct DashCycle {
        SpriteKey key;
        std::vector<std::optional<std::vector<MapSprite>>> steps;
        qsizetype bytes = 0;
    };

    WorldMapChrome _chrome;
    QPixmap _base;
    std::optional<BaseKey> _baseKey;
    // The markers the base shows, apart from the key: compared each frame, copied only when the
    // base is made again.
    std::vector<ServerMarker> _baseMarkers;
    std::optional<quint64> _baseMarkersRevision;
    std::optional<WorldMapArc> _arc;
    std::optional<std::pair<SpriteKey, MapSprite>> _solidArc;
    std::optional<DotCycle> _userDot;
    std::optional<DotCycle> _serverDot;
    std::optional<DashCycle> _dashCycle;
    // A step's dashes beyond the budget, for the frame that asked.
    std::vector<MapSprite> _unkeptDashes;
#ifndef ZELMO_PRODUCTION
    int _baseRenders = 0;
    int _chromeBuilds = 0;
    int _dotsMade = 0;
    int _dashStepsMade = 0;
#endif
};
