#pragma once

#include "core/models/vpn_status.h"
#include "features/home/widgets/map_sprite.h"
#include "features/home/widgets/server_marker.h"
#include "features/home/widgets/world_map_geometry.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

// The pictures a frame blends rather than draws anew, each kept with what it was made for: the
// connection's arc, drawn once while it stays where it is, and each dot's rings, drawn once for
// each step of the cycle while the dot stays where it is.
struct WorldMapLayers {
    struct Key {
        qreal ratio = 0;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        QRgb colour = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };
    struct Kept {
        Key key;
        MapSprite sprite;
    };
    // A dot's rings at every step of the pulse's cycle, each made when its step first comes.
    struct RingCycle {
        Key key;
        std::vector<std::optional<MapSprite>> steps;
    };
    std::optional<Kept> solidArc;
    std::optional<RingCycle> userRings;
    std::optional<RingCycle> serverRings;
};

// One frame of the world map: ocean, land, server markers, the user's pulse dot and, while a
// tunnel is up or coming up, the arc to the server with the server's dot. Land is drawn from paths
// in normalised units under a transform, so moving the camera never rebuilds geometry.
struct WorldMapPainter {
    const LandShapes *land = nullptr; // the rings' owner keeps them
    bool loaded = false;
    VpnStatus status = VpnStatus::disconnected;
    double pulse = 0;
    std::optional<QString> countryCode; // lower case
    std::optional<double> serverLatitude;
    std::optional<double> serverLongitude;
    bool userKnown = false;
    QPointF userPoint;
    QPointF centre{0.5, 0.42};
    double zoom = 1.0;
    std::vector<ServerMarker> markers;

    // FF0D0D0F dark, FFD3D8E0 light.
    static QColor oceanColour();

    // The whole frame.
    void paint(QPainter &painter, const QSizeF &size) const;
    // Ocean and land: what stays the same while only the pulse moves.
    void paintBase(QPainter &painter, const QSizeF &size) const;
    // Markers, dots and the arc, over the base. With a region given, only what reaches into it is
    // drawn (an empty region draws all): a pulse frame repaints a few small rectangles of the map,
    // and drawing every marker and dot elsewhere would cost as much as the whole frame. The layers
    // kept for this frame are used; the others are made and kept in their place, and those the
    // frame has no use for are let go.
    void paintOverlay(QPainter &painter, const QSizeF &size, const QRegion &within = QRegion()) const;
    void paintOverlay(QPainter &painter, const QSizeF &size, const QRegion &within,
                      WorldMapLayers &layers) const;
    // The solid arc of a tunnel that is up, on the part of the canvas it crosses.
    MapSprite solidArcSprite(const QSizeF &size, qreal ratio) const;

    // Whether a frame with this painter differs from one with the previous painter.
    bool shouldRepaint(const WorldMapPainter &previous) const;
    // Each moving part moves in steps of its own, each a fraction of a pixel: the rings grow by 20
    // pixels a cycle in kRingSteps steps (one every 50 ms), the dashes march 28 pixels a cycle in
    // steps of 1 / kDashStepsPerPixel of a pixel (one every 36 ms), and the spark, which runs the
    // whole arc twice a cycle, moves with every step of the pulse.
    static constexpr int kRingSteps = 60;
    static constexpr int kDashStepsPerPixel = 3;
    static constexpr double kDashPeriod = 14;
    // The rings' phase, 0 to 1, in its steps.
    double ringPhase() const;
    // How far the dashes have marched along the arc, 0 to a period, in their steps.
    double dashOffset() const;
    // Whether the arc to the server is drawn (a tunnel is up or coming up, the user's place known).
    bool drawsArc() const;
    // Whether anything on the map pulses: a dot (the user's place known, or a tunnel up or coming
    // up) on a loaded map.
    bool pulses() const;
    // What a step of the pulse from the previous painter (the same frame at another phase) changes
    // on a canvas of this size: each pulsing dot with its rings and glow when the rings stepped,
    // the spark where it was and where it is (connected), the band of the dashes when they
    // stepped (connecting). Empty when the step shows nothing; nothing outside it changes.
    QRegion stepRegion(const WorldMapPainter &previous, const QSizeF &size) const;
    static bool _sameMarkers(const std::vector<ServerMarker> &a, const std::vector<ServerMarker> &b);

    // Where a normalised point lands on a canvas of this size.
    QPointF toCanvas(const QPointF &normalised, const QSizeF &size) const;
    // The server's normalised point: its coordinates, else its country's centre, else "us".
    QPointF serverPoint() const;
    // A normalised point held on the world: x and y within [0, 1], the default centre for a point
    // that is not finite. Whatever coordinates reach the map, the arc stays within the world.
    static QPointF _onWorld(const QPointF &normalised);

    static QColor _healthColor(ServerHealth health);
    // The layer kept for this key, made anew when it was made for another.
    static const MapSprite &_kept(std::optional<WorldMapLayers::Kept> &kept, const WorldMapLayers::Key &key,
                                  const std::function<MapSprite()> &make);
    // The rings kept for this step of the cycle (of kRingSteps), made now when they are not.
    static const MapSprite &_keptRings(std::optional<WorldMapLayers::RingCycle> &cycle,
                                       const WorldMapLayers::Key &key, int step,
                                       const std::function<MapSprite()> &make);
    // The rings of a dot at a phase: `count` of them, evenly spread over the cycle.
    static MapSprite _rings(const QPointF &at, const QColor &colour, int count, double phase, qreal ratio);
    static void _drawDot(QPainter &painter, const QPointF &at, const QColor &colour, const MapSprite &rings);
    // A quadratic curve that always bows upward, by 22 % of its length and at most 90 pixels.
    static QPainterPath _buildArcPath(const QPointF &start, const QPointF &end);
    // Where the spark of a solid arc is at this pulse: it runs the whole arc twice a cycle.
    static QPointF _sparkPoint(const QPainterPath &path, double pulse);
    // The dashes that reach into the region (all, for an empty one), marched this far.
    static void _drawDashedArc(QPainter &painter, const QPainterPath &path, const QColor &colour,
                               double offset, const QRegion &within);
    // The dashes' [from, to) distances along a path of this length, marched this far, at most
    // kMaxDashes of them: far more than the longest arc across the world at the deepest zoom
    // needs, and a bound on a frame's work whatever the path.
    static std::vector<std::pair<double, double>> _dashes(double length, double offset);
    static constexpr size_t kMaxDashes = 2048;
};
