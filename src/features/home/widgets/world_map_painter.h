#pragma once

#include "core/models/vpn_status.h"
#include "features/home/widgets/server_marker.h"
#include "features/home/widgets/world_map_geometry.h"

#include <QColor>
#include <QPointF>
#include <QRegion>
#include <QSizeF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QPainter;
class WorldMapArc;
class WorldMapLayers;

// One frame of the world map: ocean, land, server markers, the user's pulse dot and, while a
// tunnel is up or coming up, the arc to the server with the server's dot. Land is drawn from paths
// in normalised units under a transform, so moving the camera never rebuilds geometry. It only
// draws: what a step of the pulse changes is WorldMapStep's, how each moving part steps
// PulseSteps', and the pictures kept from frame to frame are WorldMapLayers'.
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

    // The rings of each pulsing dot, evenly spread over the cycle.
    static constexpr int kUserRings = 3;
    static constexpr int kServerRings = 2;

    // FF0D0D0F dark, FFD3D8E0 light.
    static QColor oceanColour();

    // The whole frame, every part drawn straight from nothing: what a frame put together from
    // kept pictures must look like.
    void paint(QPainter &painter, const QSizeF &size) const;
    // Ocean and land.
    void paintBase(QPainter &painter, const QSizeF &size) const;
    // The server markers, which the pulse never moves: the map keeps them in its base picture.
    void paintMarkers(QPainter &painter, const QSizeF &size) const;
#ifndef ZELMO_PRODUCTION
    // How often any frame of this process has drawn its markers.
    static int markerDrawsForTesting();
#endif
    // The dots, the arc and the spark or the dashes, drawn straight from nothing.
    void paintMoving(QPainter &painter, const QSizeF &size) const;
    // The same over the base from the pictures the layers keep for this frame (made there when
    // they are not yet): each dot and the solid arc blended whole, the spark from its picture,
    // the dashes from theirs. With a region given, only what reaches into it is drawn (an empty region
    // draws all): a pulse frame repaints a few small rectangles of the map. The kept pictures
    // that a frame like this one has no use for are let go.
    void paintOverlay(QPainter &painter, const QSizeF &size, const QRegion &within,
                      WorldMapLayers &layers) const;

    // A pulsing dot: its rings at a phase of the cycle, its glow, its core and white outline.
    static void paintDot(QPainter &painter, const QPointF &at, const QColor &colour, int rings, double phase);
    // The solid arc of a tunnel that is up.
    static void paintSolidArc(QPainter &painter, const WorldMapArc &arc, const QColor &colour);
    // The spark running along the solid arc.
    static void paintSpark(QPainter &painter, const QPointF &at, const QColor &colour);
    // The dashes' pen, each dash drawn as a DashStroke picture.
    static constexpr double kDashWidth = 1.6;
    // The dashes' [from, to) distances along a path of this length, marched this far, at most
    // kMaxDashes of them: far more than the longest arc across the world at the deepest zoom
    // needs, and a bound on a frame's work whatever the path.
    static std::vector<std::pair<double, double>> _dashes(double length, double offset);
    static constexpr size_t kMaxDashes = 2048;

    // Whether a frame with this painter differs from one with the previous painter.
    bool shouldRepaint(const WorldMapPainter &previous) const;
    static bool _sameMarkers(const std::vector<ServerMarker> &a, const std::vector<ServerMarker> &b);
    // Whether the arc to the server is drawn (a tunnel is up or coming up, the user's place known).
    bool drawsArc() const;
    // Whether anything on the map pulses: a dot (the user's place known, or a tunnel up or coming
    // up) on a loaded map.
    bool pulses() const;

    // Where a normalised point lands on a canvas of this size.
    QPointF toCanvas(const QPointF &normalised, const QSizeF &size) const;
    // The server's normalised point: its coordinates, else its country's centre, else "us".
    QPointF serverPoint() const;
    // Where the user's and the server's dots are on a canvas of this size.
    QPointF userOnCanvas(const QSizeF &size) const {
        return toCanvas(_onWorld(userPoint), size);
    }
    QPointF serverOnCanvas(const QSizeF &size) const {
        return toCanvas(serverPoint(), size);
    }
    // A normalised point held on the world: x and y within [0, 1], the default centre for a point
    // that is not finite. Whatever coordinates reach the map, the arc stays within the world.
    static QPointF _onWorld(const QPointF &normalised);

    static QColor _healthColor(ServerHealth health);
};
