#pragma once

#include "core/models/vpn_status.h"
#include "features/home/widgets/server_marker.h"
#include "features/home/widgets/world_map_geometry.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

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
    // Markers, dots and the arc, over the base.
    void paintOverlay(QPainter &painter, const QSizeF &size) const;

    // Whether a frame with this painter differs from one with the previous painter.
    bool shouldRepaint(const WorldMapPainter &previous) const;
    // Whether it differs in the pulse alone: then only pulseArea changes.
    bool onlyPulseMoved(const WorldMapPainter &previous) const;
    // Whether the pulse has moved far enough since the previous frame to show. While only the dots
    // pulse, their rings grow by 20 pixels in a cycle, so a step below kDotPulseStep (a quarter of
    // a pixel; at the animation's 60 ticks a second every third tick passes it, 20 frames a
    // second) shows nothing a person could see. The arc's spark and dashes move faster: while the
    // arc is drawn, every step shows.
    bool pulseStepShows(const WorldMapPainter &previous) const;
    static constexpr double kDotPulseStep = 1.0 / 72;
    // Whether the arc to the server is drawn (a tunnel is up or coming up, the user's place known).
    bool drawsArc() const;
    // What the pulse moves on a canvas of this size: the pulsing dots with their rings and glow
    // and, while a tunnel is up or coming up, the arc with its spark or dashes.
    QRectF pulseArea(const QSizeF &size) const;
    static bool _sameMarkers(const std::vector<ServerMarker> &a, const std::vector<ServerMarker> &b);

    // Where a normalised point lands on a canvas of this size.
    QPointF toCanvas(const QPointF &normalised, const QSizeF &size) const;
    // The server's normalised point: its coordinates, else its country's centre, else "us".
    QPointF serverPoint() const;
    // A normalised point held on the world: x and y within [0, 1], the default centre for a point
    // that is not finite. Whatever coordinates reach the map, the arc stays within the world.
    static QPointF _onWorld(const QPointF &normalised);

    static QColor _healthColor(ServerHealth health);
    static void _drawDot(QPainter &painter, const QPointF &at, const QColor &colour, int rings, double pulse);
    // A quadratic curve that always bows upward, by 22 % of its length and at most 90 pixels.
    static QPainterPath _buildArcPath(const QPointF &start, const QPointF &end);
    static void _drawSolidArc(QPainter &painter, const QPainterPath &path, const QColor &colour,
                              double pulse);
    static void _drawDashedArc(QPainter &painter, const QPainterPath &path, const QColor &colour,
                               double pulse);
    // The dashes' [from, to) distances along a path of this length at this pulse, at most
    // kMaxDashes of them: far more than the longest arc across the world at the deepest zoom
    // needs, and a bound on a frame's work whatever the path.
    static std::vector<std::pair<double, double>> _dashes(double length, double pulse);
    static constexpr size_t kMaxDashes = 2048;
};
