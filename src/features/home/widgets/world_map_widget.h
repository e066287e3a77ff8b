#pragma once

#include "core/models/vpn_status.h"
#include "features/home/widgets/map_focus.h"
#include "features/home/widgets/server_marker.h"
#include "features/home/widgets/world_map_camera.h"
#include "features/home/widgets/world_map_chrome.h"
#include "features/home/widgets/world_map_geometry.h"
#include "features/home/widgets/world_map_painter.h"

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

// What the map shows; the dashboard hands in a new set on every frame of the home screen's pulse.
struct WorldMapInputs {
    VpnStatus status = VpnStatus::disconnected;
    double pulse = 0;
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
// New inputs keep the camera's glide unless its target really moves, and a frame in which only
// the pulse changed repaints the dots over a cached picture of the land.
class WorldMapWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString defaultAsset = QStringLiteral(":/assets/maps/countries.geo.json");

    // Starts loading the outline at once. A failed load leaves the ocean alone on the map and
    // reaches the uncaught-error hook.
    explicit WorldMapWidget(QWidget *parent = nullptr, QString asset = defaultAsset);

    void setInputs(WorldMapInputs inputs);
    const WorldMapInputs &inputs() const { return _inputs; }

    // The card's rounded shape: the map clips to it and draws its border in this colour's role.
    void setFrame(double cornerRadius, bool border) {
        _cornerRadius = cornerRadius;
        _border = border;
        update();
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
    // Ocean, land, the rounded shape and the border: the picture the dots are drawn over, made
    // from nothing, as a frame must look whatever the map has kept.
    static QPixmap renderBase(const WorldMapPainter &frame, const QSize &size, qreal ratio,
                              double cornerRadius, bool border);
    // A frame over its base picture: the base, then the markers, dots and arc inside the card's
    // shape (a plain rectangle clip stays cheap).
    static void paintFrame(QPainter &painter, const QPixmap &base, const WorldMapPainter &frame,
                           const QSize &size, double cornerRadius);

#ifndef ZELMO_PRODUCTION
    // How often the base picture and the card's shape over it were made: a glide makes the base
    // anew on every frame, the shape only when size, pixel ratio, frame or colours change.
    int baseRendersForTesting() const {
        return _baseRenders;
    }
    int chromeBuildsForTesting() const {
        return _chromeBuilds;
    }
    // Holds the glide at a point of its course (0 to 1 of its time), as a frame then shows it.
    void holdCameraForTesting(double t) {
        _camCtrl.pause();
        _camCtrl.setCurrentTime(static_cast<int>(t * _camCtrl.duration()));
    }
#endif

signals:
    void loadFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> _load(QString asset);
    void _refreshCamera();
    MapCameraInputs _cameraInputs() const;
    const QPixmap &_basePicture(const WorldMapPainter &frame, qreal ratio);
    static void _paintBase(QPixmap &target, const WorldMapPainter &frame, const QSize &size,
                           const WorldMapChrome &chrome);

    WorldMapInputs _inputs;
    std::vector<WorldMapGeometry::Ring> _rings;
    LandShapes _land;
    bool _loaded = false;
    QVariantAnimation _camCtrl;
    WorldMapCamera _camera;
    WorldMapPainter _previous;
    QPixmap _base;
    QString _baseKey;
    WorldMapChrome _chrome;
    double _cornerRadius = 0;
    bool _border = false;
    int _cameraStarts = 0;
#ifndef ZELMO_PRODUCTION
    int _baseRenders = 0;
    int _chromeBuilds = 0;
#endif
};
