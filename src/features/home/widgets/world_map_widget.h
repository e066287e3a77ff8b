#pragma once

#include "core/models/vpn_status.h"
#include "features/home/widgets/map_focus.h"
#include "features/home/widgets/server_marker.h"
#include "features/home/widgets/world_map_camera.h"
#include "features/home/widgets/world_map_geometry.h"
#include "features/home/widgets/world_map_layers.h"
#include "features/home/widgets/world_map_painter.h"

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class SeenWatch;

// What the map shows; the dashboard hands in a new set whenever the home screen's state changes.
// The pulse is not among them: it reaches the map on its own (setPulse), many times a second.
struct WorldMapInputs {
    VpnStatus status = VpnStatus::disconnected;
    std::optional<QString> countryCode; // lower case
    std::optional<double> serverLatitude;
    std::optional<double> serverLongitude;
    std::optional<double> userLatitude;
    std::optional<double> userLongitude;
    double zoomMultiplier = 1.0;
    MapFocus focus = MapFocus::auto_;
    std::vector<ServerMarker> markers;
};

// The dashboard's world map: country outlines parsed once off the UI thread, markers, pulse dots,
// the connection's arc, and a camera that glides to every new target over 900 ms. Display only.
// New inputs keep the camera's glide unless its target really moves, and a step of the pulse
// repaints only the small areas of the parts it moves, over a kept picture of the land and the
// markers, from kept pictures of the dots and the arc (WorldMapLayers). While
// the map cannot be seen nothing of it moves: a glide under way ends at its target, and a new
// target is taken at once until the map has shown a frame again, so the first frame after the
// window comes back is the map as it is now.
class WorldMapWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString defaultAsset = QStringLiteral(":/assets/maps/countries.geo.json");

    // Starts loading the outline at once. A failed load leaves the ocean alone on the map and
    // reaches the uncaught-error hook.
    explicit WorldMapWidget(QWidget *parent = nullptr, QString asset = defaultAsset);
    ~WorldMapWidget() override;

    void setInputs(WorldMapInputs inputs);
    const WorldMapInputs &inputs() const { return _inputs; }

    // The pulse's phase, 0 to 1: the rings, the spark and the dashes move with it.
    void setPulse(double pulse);
    double pulse() const { return _pulse; }
    // How often the pulse must step for what moves on the map to move as it should (see
    // PulseSteps): on every animation frame while the spark runs along the arc, at each step of
    // the dashes while they march, at each step of the rings while only the dots pulse; none while
    // nothing pulses. motionChanged() follows it.
    std::optional<int> pulseIntervalMs() const;
    // Whether the map can be seen: shown, in a window neither hidden nor minimised.
    bool seen() const;

    // The card's rounded shape: the map clips to it and draws its border in this colour's role.
    void setFrame(double cornerRadius, bool border) {
        _cornerRadius = cornerRadius;
        _border = border;
        _repaintAll();
    }

    bool loaded() const { return _loaded; }
    size_t ringCount() const { return _rings.size(); }
    MapCameraView displayedCamera() const { return _camera.displayed(_camCtrl.currentValue().toDouble()); }
    MapCameraView cameraTarget() const { return _camera.end(); }
    bool cameraMoving() const { return _camCtrl.state() == QAbstractAnimation::Running; }
    // How often the glide has started toward a new target.
    int cameraStarts() const { return _cameraStarts; }
    // The painter of the next frame.
    WorldMapPainter painter() const;
    // Ocean, land, the rounded shape, the border and the markers: the picture the dots are drawn
    // over, made from nothing.
    static QPixmap renderBase(const WorldMapPainter &frame, const QSize &size, qreal ratio,
                              double cornerRadius, bool border);
    // A frame over its base picture, on the dashboard's background: the background (which shows in
    // the cut corners), the base, then the dots and arc inside the card's shape (a plain rectangle
    // clip stays cheap). Drawn only in the region, when one is given, a pass for each group of its
    // rectangles (see PaintPasses), with the layers kept from earlier frames, if given, or all
    // made from nothing.
    static void paintFrame(QPainter &painter, const QPixmap &base, const WorldMapPainter &frame,
                           const QSize &size, double cornerRadius, const QRegion &within = QRegion());
    static void paintFrame(QPainter &painter, const QPixmap &base, const WorldMapPainter &frame,
                           const QSize &size, double cornerRadius, const QRegion &within,
                           WorldMapLayers &layers);

#ifndef ZELMO_PRODUCTION
    // How often the base picture (and with it the markers) and the card's shape over it were
    // made: a glide makes the base anew on every frame, a step of the pulse never; the shape only
    // when size, pixel ratio, frame or colours change.
    int baseRendersForTesting() const {
        return _layers.baseRendersForTesting();
    }
    int chromeBuildsForTesting() const {
        return _layers.chromeBuildsForTesting();
    }
    // The rectangles of the last paint's passes.
    const std::vector<QRect> &passesForTesting() const {
        return _passes;
    }
    // What the steps since the last paint asked to repaint.
    const QRegion &stepRegionForTesting() const {
        return _stepRegion;
    }
    // Holds the glide at a point of its course (0 to 1 of its time), as a frame then shows it.
    void holdCameraForTesting(double t) {
        _camCtrl.pause();
        _camCtrl.setCurrentTime(static_cast<int>(t * _camCtrl.duration()));
    }
#endif

signals:
    void loadFinished();
    void seenChanged(bool seen);
    void motionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> _load(QString asset);
    // The whole map anew: the moving parts then show the pulse as it is.
    void _repaintAll();
    void _onSeenChanged(bool seen);
    void _noteMotion();
    // The painter of the next frame without the markers, which the pulse never moves.
    WorldMapPainter _moving() const;
    WorldMapPainter _frame(bool withMarkers) const;
    void _refreshCamera();
    MapCameraInputs _cameraInputs() const;
    static void _paintPasses(QPainter &painter, const QPixmap &base, const WorldMapPainter &frame,
                             const QSize &size, double cornerRadius, const std::vector<QRect> &passes,
                             WorldMapLayers &layers);

    WorldMapInputs _inputs;
    // Counts the changes of the inputs' markers: while it stays, a frame does not compare them
    // with those the base shows.
    quint64 _markersRevision = 0;
    // What the steps since the last paint asked to repaint, and their passes.
    QRegion _stepRegion;
    std::vector<QRect> _stepPasses;
    std::vector<WorldMapGeometry::Ring> _rings;
    LandShapes _land;
    bool _loaded = false;
    QVariantAnimation _camCtrl;
    WorldMapCamera _camera;
    double _pulse = 0;
    // The pulse that the moving parts on screen show (or will, once the repaint asked for is done).
    double _pulseShown = 0;
    std::optional<int> _interval;
    SeenWatch *_seen;
    // Set when the map stops being seen, until it has painted again: new targets are taken at once.
    bool _cameraJumps = false;
    // The base, the arc and the dots of the frames on screen: a tunnel up all day draws its arc
    // once, and a pulse frame draws no marker.
    WorldMapLayers _layers;
    double _cornerRadius = 0;
    bool _border = false;
    int _cameraStarts = 0;
#ifndef ZELMO_PRODUCTION
    std::vector<QRect> _passes;
#endif
};
