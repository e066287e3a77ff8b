/*
 * Works out where the map should look and blends between two such views. target() turns the
 * connection's state and the known positions into a centre and zoom; _refreshCamera() adopts that
 * as the new end of the glide when its rounded key has changed; displayed() gives the eased view
 * in between. The caller owns the progress value t and passes it in, so it has to restart t
 * whenever _refreshCamera() answers true.
 */
#include "features/home/widgets/world_map_camera.h"

#include "features/home/widgets/world_map_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

QPointF WorldMapCamera::_userNorm(const MapCameraInputs &in) {
    if (!_userKnown(in))
        return WorldMapGeometry::defaultCentre;
    return WorldMapGeometry::_mercatorOffset(*in.userLatitude, *in.userLongitude);
}

QPointF WorldMapCamera::_serverNorm(const MapCameraInputs &in) {
    if (in.serverLatitude && in.serverLongitude)
        return WorldMapGeometry::_mercatorOffset(*in.serverLatitude, *in.serverLongitude);
    return WorldMapGeometry::countryPointOrUs(in.countryCode);
}

MapCameraView WorldMapCamera::target(const MapCameraInputs &in, const QSizeF &size) {
    const bool follow = in.focus == MapFocus::auto_ &&
                        (in.status == VpnStatus::connected || in.status == VpnStatus::connecting);
    const QPointF user = _userNorm(in);
    MapCameraView view;
    if (follow) {
        const QPointF server = _serverNorm(in);
        view.centre = (user + server) / 2;
        const double s = std::max(size.width(), size.height());
        const double dx = std::abs(server.x() - user.x());
        const double dy = std::abs(server.y() - user.y());
        // An axis with almost no span gives infinity, so the minimum picks the other one; when
        // both do, the zoom falls back to 2.15.
        constexpr double infinite = std::numeric_limits<double>::infinity();
        // The user–server span fills 56 % of the width or 48 % of the height, whichever first.
        const double zoomX = dx > 0.001 ? size.width() * 0.56 / (dx * s) : infinite;
        // One map unit is s pixels at zoom 1 on both axes. For 800 by 400 with dx 0.25 and dy 0.1,
        // zoomX is 448 / 200 = 2.24 and zoomY is 192 / 80 = 2.4, so 2.24 wins.
        const double zoomY = dy > 0.001 ? size.height() * 0.48 / (dy * s) : infinite;
        double zoom = std::min(zoomX, zoomY);
        if (std::isinf(zoom))
            zoom = 2.15;
        view.zoom = std::clamp(zoom, 1.0, 2.6);
    } else if (_userKnown(in)) {
        view.centre = user;
        view.zoom = 2.15;
    } else {
        view.centre = WorldMapGeometry::defaultCentre;
        view.zoom = 1.0;
    }
    // The multiplier comes after the framing limits and has wider ones: 2.6 times 3 is held at 7.
    view.zoom = std::clamp(view.zoom * in.zoomMultiplier, 0.8, 7.0);
    return view;
}

QString WorldMapCamera::key(const MapCameraView &view) {
    return QStringLiteral("%1,%2,%3")
        .arg(view.centre.x(), 0, 'f', 4)
        .arg(view.centre.y(), 0, 'f', 4)
        .arg(view.zoom, 0, 'f', 3);
}

double WorldMapCamera::ease(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

bool WorldMapCamera::_refreshCamera(const MapCameraInputs &in, const QSizeF &size, double t) {
    // The key is left alone, so the first usable size still counts as a new target.
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    const MapCameraView next = target(in, size);
    const QString nextKey = key(next);
    // Rounding in the key absorbs tiny differences that would otherwise restart the glide.
    if (_key == nextKey)
        return false;
    _key = nextKey;
    // Starting from what is on screen keeps a change of target in mid-flight smooth.
    _start = displayed(t);
    // Replaced only after displayed() has read the old target.
    _target = next;
    return true;
}

MapCameraView WorldMapCamera::displayed(double t) const {
    const double e = ease(t);
    return {_start.centre + (_target.centre - _start.centre) * e,
            _start.zoom + (_target.zoom - _start.zoom) * e};
}
