/*
 * Projects degrees into the map's unit square and turns GeoJSON outlines into paths that can be
 * painted. _buildRings parses the text and sends each ring through processRing, which projects it
 * with _mercatorNorm into a flat list of numbers. LandShapes::of then makes one closed path per
 * ring, all wound alike, and within() gathers those near a given area. Separately, a fixed table
 * gives country centres, which countryPointOrUs projects in the same way. The functions keep no
 * state between calls.
 */
#include "features/home/widgets/world_map_geometry.h"

#include "core/common/app_error.h"
#include "core/common/json.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

struct CountryCentre {
    const char *code;
    double latitude;
    double longitude;
};

// Centres in degrees, latitude first. Codes are lower case because the lookup compares them
// exactly, and "us" has to stay in the table because countryPointOrUs dereferences its entry
// without a check.
constexpr std::array<CountryCentre, 24> kCountryCentres{{
    {"ir", 32.4, 53.7},   {"de", 51.2, 10.4},   {"us", 37.1, -95.7}, {"gb", 51.5, -0.1},
    {"nl", 52.4, 4.9},    {"fr", 46.2, 2.2},    {"jp", 36.2, 138.3}, {"sg", 1.3, 103.8},
    {"ca", 56.1, -106.3}, {"au", -25.3, 133.8}, {"se", 62.0, 15.0},  {"ch", 46.8, 8.2},
    {"at", 47.5, 14.5},   {"pl", 52.0, 20.0},   {"ru", 60.0, 90.0},  {"tr", 39.0, 35.0},
    {"ae", 24.0, 54.0},   {"br", -14.2, -51.9}, {"in", 20.6, 78.9},  {"kr", 36.5, 127.8},
    {"hk", 22.3, 114.2},  {"nz", -40.9, 174.9}, {"za", -30.6, 22.9}, {"mx", 23.6, -102.6},
}};

// The divisor sits just below twice the projected value at 85° (6.2626), so ±85° land just past
// the edges and are clamped onto them.
constexpr double kMercatorSpan = 6.2594;

double number(const Json &value) {
    if (!value.is_number())
        throw TypeError(QStringLiteral("A position of the world outline is not a pair of numbers"));
    return value.get<double>();
}

// Appends one projected ring to the output. A malformed position throws and so ends the whole
// build, while a ring that is merely too short is dropped.
void processRing(const Json &ring, std::vector<WorldMapGeometry::Ring> &out) {
    const Json &positions = json::requireArray(ring, "ring");
    WorldMapGeometry::Ring packed;
    packed.reserve(positions.size() * 2);
    for (const Json &position : positions) {
        const Json &pair = json::requireArray(position, "position");
        if (pair.size() < 2)
            throw TypeError(QStringLiteral("A position of the world outline is not a pair of numbers"));
        // GeoJSON puts longitude first, the reverse of the argument order of _mercatorNorm.
        // Further numbers in a position, such as a height, are ignored.
        const double longitude = number(pair[0]);
        const double latitude = number(pair[1]);
        const auto [x, y] = WorldMapGeometry::_mercatorNorm(latitude, longitude);
        packed.push_back(x);
        packed.push_back(y);
    }
    // Six numbers are three points, the fewest that can enclose an area.
    if (packed.size() >= 6)
        out.push_back(std::move(packed));
}

} // namespace

std::pair<double, double> WorldMapGeometry::_mercatorNorm(double latitude, double longitude) {
    // The projection runs to infinity at the poles, so the latitude is limited before the tangent
    // and logarithm.
    const double phi = std::clamp(latitude, -85.0, 85.0) * std::numbers::pi / 180.0;
    // The equator has a logarithm of 0 and so y = 0.5; north is subtracted because y grows
    // downward. Latitude 32.4 and longitude 53.7 give about x = 0.649, y = 0.404.
    const double y =
        std::clamp(0.5 - std::log(std::tan(std::numbers::pi / 4 + phi / 2)) / kMercatorSpan, 0.0, 1.0);
    const double x = (longitude + 180.0) / 360.0;
    return {x, y};
}

QPointF WorldMapGeometry::_mercatorOffset(double latitude, double longitude) {
    const auto [x, y] = _mercatorNorm(latitude, longitude);
    return {x, y};
}

std::vector<WorldMapGeometry::Ring> WorldMapGeometry::_buildRings(const QByteArray &geoJson) {
    const Json document = json::parse(geoJson);
    if (!document.is_object())
        throw TypeError(QStringLiteral("The world outline is not a JSON object"));
    const auto features = document.find("features");
    if (features == document.end() || !features->is_array())
        throw TypeError(QStringLiteral("The world outline has no \"features\" list"));

    std::vector<Ring> rings;
    for (const Json &feature : *features) {
        const Json &object = json::requireObject(feature, "feature");
        const auto geometry = object.find("geometry");
        // A feature without a geometry is passed over, but one whose geometry is of the wrong kind
        // fails in the check below.
        if (geometry == object.end() || geometry->is_null())
            continue;
        json::requireObject(*geometry, "geometry");
        const QString type = json::requireString(*geometry, "type");
        const auto coordinates = geometry->find("coordinates");
        if (coordinates == geometry->end())
            throw TypeError(QStringLiteral("A geometry of the world outline has no coordinates"));
        const Json &list = json::requireArray(*coordinates, "coordinates");
        // A Polygon is a list of rings and a MultiPolygon a list of such lists. Both end up in one
        // flat list, so which ring was an outer and which an inner one is no longer known.
        if (type == QLatin1String("Polygon")) {
            for (const Json &ring : list)
                processRing(ring, rings);
        } else if (type == QLatin1String("MultiPolygon")) {
            for (const Json &polygon : list)
                for (const Json &ring : json::requireArray(polygon, "polygon"))
                    processRing(ring, rings);
        }
    }
    return rings;
}

namespace {

// Twice the ring's signed area (shoelace formula); its sign tells the ring's winding.
double signedArea2(const std::vector<double> &ring) {
    const size_t points = ring.size() / 2;
    double sum = 0;
    for (size_t i = 0; i < points; ++i) {
        // The last point pairs with the first, so the ring need not repeat its starting point.
        const size_t j = (i + 1) % points;
        // The square (0,0), (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 = 2, twice its area; walked the
        // other way it gives -2.
        sum += ring[2 * i] * ring[2 * j + 1] - ring[2 * j] * ring[2 * i + 1];
    }
    return sum;
}

} // namespace

LandShapes LandShapes::of(const std::vector<std::vector<double>> &rings) {
    LandShapes shapes;
    shapes.paths.reserve(rings.size());
    shapes.bounds.reserve(rings.size());
    for (const auto &ring : rings) {
        // Skipped before either list grows, so paths and bounds keep matching indexes, though not
        // always those of the input.
        if (ring.size() < 6)
            continue;
        // Every ring is land, inner rings too. GeoJSON winds an inner ring against its outer
        // ring, and under the nonzero rule the two would cancel into a hole; wound all the same
        // way, overlapping and nested rings add up and stay filled.
        const size_t points = ring.size() / 2;
        // A ring with negative area is read from its last point to its first: with four points,
        // index 0 fetches point 3. The stored numbers are not touched.
        const bool reversed = signedArea2(ring) < 0;
        const auto point = [&](size_t i) {
            const size_t k = reversed ? points - 1 - i : i;
            return QPointF(ring[2 * k], ring[2 * k + 1]);
        };
        QPainterPath path;
        path.moveTo(point(0));
        for (size_t i = 1; i < points; ++i)
            path.lineTo(point(i));
        path.closeSubpath();
        // The bounds are read before the path is moved away.
        shapes.bounds.push_back(path.boundingRect());
        shapes.paths.push_back(std::move(path));
    }
    return shapes;
}

QPainterPath LandShapes::within(const QRectF &area) const {
    QPainterPath visible;
    // The rings share one winding (see of()), so under the nonzero rule every ring is filled.
    visible.setFillRule(Qt::WindingFill);
    // The test uses bounding rectangles, so it is coarse: a ring may be included though its
    // outline stays outside the area.
    for (size_t i = 0; i < paths.size(); ++i)
        if (bounds[i].intersects(area))
            visible.addPath(paths[i]);
    return visible;
}

std::optional<std::pair<double, double>> WorldMapGeometry::countryCentre(const QString &lowerCaseCode) {
    for (const CountryCentre &entry : kCountryCentres)
        if (lowerCaseCode == QLatin1String(entry.code))
            return std::pair{entry.latitude, entry.longitude};
    return std::nullopt;
}

QPointF WorldMapGeometry::countryPointOrUs(const std::optional<QString> &lowerCaseCode) {
    // Falls back twice: a missing code is looked up as "us", and a code the table lacks, such as
    // "xx", is replaced by "us" below.
    auto centre = countryCentre(lowerCaseCode.value_or(QStringLiteral("us")));
    if (!centre)
        centre = countryCentre(QStringLiteral("us"));
    return _mercatorOffset(centre->first, centre->second);
}
