#pragma once

#include <QByteArray>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The outlines ready for painting under a transform: one closed path per ring, in normalised
// units, with its bounds, so a frame draws only the rings that reach into view.
struct LandShapes {
    std::vector<QPainterPath> paths;
    std::vector<QRectF> bounds;

    static LandShapes of(const std::vector<std::vector<double>> &rings);
    // The rings that reach into the area, as one path.
    QPainterPath within(const QRectF &area) const;
    bool empty() const { return paths.empty(); }
};

// The map's coordinates: a Mercator projection into normalised units (x from 0 at -180° to 1 at
// +180°, y from 0 near 85° N to 1 near 85° S), the country outlines in those units, and the
// centres of the countries the servers are in.
class WorldMapGeometry {
public:
    WorldMapGeometry() = delete;

    // One outline as packed pairs x0, y0, x1, y1, … in normalised units.
    using Ring = std::vector<double>;

    static inline const QPointF defaultCentre{0.5, 0.42};

    // Latitude is clamped to ±85° and y to [0, 1]; x is not clamped.
    static std::pair<double, double> _mercatorNorm(double latitude, double longitude);
    static QPointF _mercatorOffset(double latitude, double longitude);

    // The rings of every Polygon and MultiPolygon of a GeoJSON FeatureCollection, projected.
    // Null geometries, other geometry types and rings of fewer than three positions are skipped;
    // text that is not JSON, or a structure of the wrong kind, fails (AppError / TypeError).
    // Touches nothing shared: it runs on a worker thread.
    static std::vector<Ring> _buildRings(const QByteArray &geoJson);

    // The centre (latitude, longitude) of a country of the table by lower-case code; none for a
    // code the table does not have.
    static std::optional<std::pair<double, double>> countryCentre(const QString &lowerCaseCode);
    // The normalised centre of a code, the "us" centre for a code missing from the table.
    static QPointF countryPointOrUs(const std::optional<QString> &lowerCaseCode);
};
