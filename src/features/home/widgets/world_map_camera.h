#pragma once

#include "core/models/vpn_status.h"
#include "features/home/widgets/map_focus.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

// What the camera looks at, in normalised map units, and how close.
struct MapCameraView {
    QPointF centre;
    double zoom = 1.0;

    friend bool operator==(const MapCameraView &, const MapCameraView &) = default;
};

// What the camera's target depends on.
struct MapCameraInputs {
    VpnStatus status = VpnStatus::disconnected;
    std::optional<QString> countryCode; // lower case
    std::optional<double> serverLatitude;
    std::optional<double> serverLongitude;
    std::optional<double> userLatitude;
    std::optional<double> userLongitude;
    double zoomMultiplier = 1.0;
    MapFocus focus = MapFocus::auto_;
};

// The map's camera: a target that frames the connection (or the user), and a glide from the
// camera as it is displayed to each new target. The glide's progress is kept by the widget's
// animation; this holds the two ends and the key that tells a new target from the same one.
class WorldMapCamera {
public:
    static bool _userKnown(const MapCameraInputs &in) { return in.userLatitude && in.userLongitude; }
    // The user's position, (0.5, 0.42) when unknown.
    static QPointF _userNorm(const MapCameraInputs &in);
    // The server's position, else its country's centre, else the "us" centre.
    static QPointF _serverNorm(const MapCameraInputs &in);
    // Where the camera should look for a map of this size.
    static MapCameraView target(const MapCameraInputs &in, const QSizeF &size);
    // Centre x and y with 4 decimals and zoom with 3, comma-separated.
    static QString key(const MapCameraView &view);

    // Ease-in-out cubic.
    static double ease(double t);

    // Computes the target; when its key differs from the last one, takes the displayed camera
    // (at animation value t) as the new start and answers true: the glide must restart from 0.
    // A map without width or height never moves its camera.
    bool _refreshCamera(const MapCameraInputs &in, const QSizeF &size, double t);

    // The camera at animation value t (0 to 1, before easing).
    MapCameraView displayed(double t) const;

    const MapCameraView &start() const { return _start; }
    const MapCameraView &end() const { return _target; }

private:
    MapCameraView _start{{0.5, 0.42}, 1.0};
    MapCameraView _target{{0.5, 0.42}, 1.0};
    std::optional<QString> _key;
};
