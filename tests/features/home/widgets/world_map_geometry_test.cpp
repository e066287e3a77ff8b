// The map's projection, the outline parser and the country-centre table.
#include "core/common/app_error.h"
#include "features/home/widgets/world_map_geometry.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(WorldMapGeometry, ProjectsAndClampsLikeTheMap) {
    // x is (longitude + 180) / 360, so 200° gives 380 / 360 = 1.0556, beyond the right edge. y
    // runs downwards: 45° north is 0.359 and 45° south mirrors it about 0.5.
    const struct {
        double lat, lon, x, y;
    } cases[] = {
        {0, 0, 0.5, 0.5},
        {45, 90, 0.75, 0.359192001306908},
        {-45, -90, 0.25, 0.640807998693092},
        {51.2, 10.4, 0.528888888888889, 0.333261625207199},
        // ±85° project just past the edges and are clamped onto them, as is everything beyond.
        {85, 0, 0.5, 0.0},
        {-85, 0, 0.5, 1.0},
        {90, 0, 0.5, 0.0},
        {-90, 0, 0.5, 1.0},
        // Longitude is not clamped.
        {0, 180, 1.0, 0.5},
        {0, 200, 1.055555555555556, 0.5},
        {0, -200, -0.055555555555556, 0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon);
        const auto [x, y] = WorldMapGeometry::_mercatorNorm(c.lat, c.lon);
        EXPECT_NEAR(x, c.x, 1e-12);
        EXPECT_NEAR(y, c.y, 1e-12);
        // The two functions must agree to the last bit, as one is the other's result in the form
        // of a point.
        EXPECT_EQ(WorldMapGeometry::_mercatorOffset(c.lat, c.lon), QPointF(x, y));
    }
    // Just inside 85° is still inside the map.
    EXPECT_GT(WorldMapGeometry::_mercatorNorm(84.9, 0).second, 0.0);
}

TEST(WorldMapGeometry, BuildsOneProjectedRingPerPolygonRing) {
    // GeoJSON puts the longitude first, the reverse of the projection's arguments: [90,45,12] is
    // 45° north, 90° east, and its third number, the height, is dropped.
    const QByteArray text = R"({"type":"FeatureCollection","features":[
        {"type":"Feature","geometry":{"type":"Polygon","coordinates":[
            [[0,0],[90,45,12],[-90,-45],[0,0]],
            [[1,1],[2,2],[3,3]]]}},
        {"type":"Feature","geometry":null},
        {"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]}},
        {"type":"Feature","geometry":{"type":"MultiPolygon","coordinates":[
            [[[10,10],[20,20],[30,10]]],
            [[[0,0],[1,1]]],
            [[[179,60],[-179,60],[-179,65],[179,65]]]]}}
    ]})";
    const auto rings = WorldMapGeometry::_buildRings(text);
    // Two of the polygon (the inner ring is kept as land), two of the multipolygon; the null
    // geometry, the point and the two-position ring are skipped.
    ASSERT_EQ(rings.size(), 4u);
    // A ring is a flat list of x, y, x, y, so four positions make eight numbers.
    ASSERT_EQ(rings[0].size(), 8u);
    EXPECT_DOUBLE_EQ(rings[0][0], 0.5);
    EXPECT_DOUBLE_EQ(rings[0][1], 0.5);
    EXPECT_DOUBLE_EQ(rings[0][2], 0.75);
    EXPECT_NEAR(rings[0][3], 0.359192001306908, 1e-12);
    EXPECT_EQ(rings[1].size(), 6u);
    EXPECT_EQ(rings[2].size(), 6u);
    // A ring across the ±180° line is kept as it is, without wrapping.
    ASSERT_EQ(rings[3].size(), 8u);
    // 179° and -179° are two degrees apart on the globe but land at 0.997 and 0.003, so this
    // ring's box spans almost the whole width of the map.
    EXPECT_NEAR(rings[3][0], 359.0 / 360, 1e-12);
    EXPECT_NEAR(rings[3][2], 1.0 / 360, 1e-12);

    const LandShapes land = LandShapes::of(rings);
    ASSERT_EQ(land.paths.size(), 4u);
    // Each ring is closed back to its start; the first already ends there.
    EXPECT_EQ(land.paths[0].elementCount(), 4);
    EXPECT_EQ(land.paths[3].elementCount(), 5);
    // The box's top comes from 20°, the higher latitude, because y grows southwards.
    EXPECT_EQ(land.bounds[2], QRectF(QPointF(190.0 / 360, WorldMapGeometry::_mercatorNorm(20, 0).second),
                                     QPointF(210.0 / 360, WorldMapGeometry::_mercatorNorm(10, 0).second)));
    // Only the rings reaching into an area are drawn for it.
    EXPECT_EQ(land.within(QRectF(0.9, 0.27, 0.01, 0.01)).elementCount(), land.paths[3].elementCount());
    EXPECT_EQ(land.within(QRectF(0, 0, 1, 1)).elementCount(), 4 + 4 + 4 + 5);
    // Left of the first ring, which begins at x = 0.25, and far below the last.
    EXPECT_TRUE(land.within(QRectF(0.1, 0.9, 0.01, 0.01)).isEmpty());
}

TEST(WorldMapGeometry, AnOutlineOfTheWrongKindFailsTheWholeLoad) {
    // Unlike the null geometry, the point and the short ring above, which are passed over, a value
    // of the wrong type or nesting is an error: a string for a coordinate, a position of one
    // number, or a multipolygon that lacks a level of brackets.
    const char *bad[] = {
        "not json",
        "[]",
        R"({"type":"FeatureCollection"})",
        R"({"features":{}})",
        R"({"features":[{"geometry":"Polygon"}]})",
        R"({"features":[{"geometry":{"type":7,"coordinates":[]}}]})",
        R"({"features":[{"geometry":{"type":"Polygon","coordinates":{}}}]})",
        R"({"features":[{"geometry":{"type":"Polygon","coordinates":[[[0,0],["1",2],[3,3]]]}}]})",
        R"({"features":[{"geometry":{"type":"Polygon","coordinates":[[[0,0],[1],[3,3]]]}}]})",
        R"({"features":[{"geometry":{"type":"MultiPolygon","coordinates":[[[0,0],[1,1],[2,2]]]}}]})",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(WorldMapGeometry::_buildRings(QByteArray(text)), AppError);
    }
    // An empty list of features is well formed, so it gives no rings and does not throw.
    EXPECT_TRUE(WorldMapGeometry::_buildRings(R"({"features":[]})").empty());
}

TEST(WorldMapGeometry, TheCountryTableHasTheTwentyFourCentres) {
    const struct {
        const char *code;
        double lat, lon;
    } table[] = {
        {"ir", 32.4, 53.7},   {"de", 51.2, 10.4},   {"us", 37.1, -95.7}, {"gb", 51.5, -0.1},
        {"nl", 52.4, 4.9},    {"fr", 46.2, 2.2},    {"jp", 36.2, 138.3}, {"sg", 1.3, 103.8},
        {"ca", 56.1, -106.3}, {"au", -25.3, 133.8}, {"se", 62.0, 15.0},  {"ch", 46.8, 8.2},
        {"at", 47.5, 14.5},   {"pl", 52.0, 20.0},   {"ru", 60.0, 90.0},  {"tr", 39.0, 35.0},
        {"ae", 24.0, 54.0},   {"br", -14.2, -51.9}, {"in", 20.6, 78.9},  {"kr", 36.5, 127.8},
        {"hk", 22.3, 114.2},  {"nz", -40.9, 174.9}, {"za", -30.6, 22.9}, {"mx", 23.6, -102.6},
    };
    for (const auto &entry : table) {
        SCOPED_TRACE(entry.code);
        const auto centre = WorldMapGeometry::countryCentre(QString::fromLatin1(entry.code));
        ASSERT_TRUE(centre);
        // Exact comparison holds because the same decimal literal gives the same double on both
        // sides.
        EXPECT_EQ(*centre, std::pair(entry.lat, entry.lon));
    }
    EXPECT_FALSE(WorldMapGeometry::countryCentre(QStringLiteral("xx")));
    EXPECT_FALSE(WorldMapGeometry::countryCentre(QStringLiteral("DE"))); // the table is lower case
    const QPointF us = WorldMapGeometry::_mercatorOffset(37.1, -95.7);
    // The lookup itself reports an unknown code as nothing; the fallback to the us entry is made
    // here, for an unknown code and for none. The jp case shows that a known code is not
    // overridden by it.
    EXPECT_EQ(WorldMapGeometry::countryPointOrUs(QStringLiteral("xx")), us);
    EXPECT_EQ(WorldMapGeometry::countryPointOrUs(std::nullopt), us);
    EXPECT_EQ(WorldMapGeometry::countryPointOrUs(QStringLiteral("jp")),
              WorldMapGeometry::_mercatorOffset(36.2, 138.3));
}

TEST(WorldMapGeometry, TheBundledOutlineParses) {
    // The path's leading colon means a Qt resource, so the outline must be built into the test's
    // binary; no file on disk is read.
    QFile file(QStringLiteral(":/assets/maps/countries.geo.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto rings = WorldMapGeometry::_buildRings(file.readAll());
    EXPECT_GT(rings.size(), 200u);
    for (const auto &ring : rings) {
        // At least three points, the fewest that enclose an area. Asserted rather than expected,
        // so that a broken outline stops at the first bad ring instead of reporting thousands.
        ASSERT_GE(ring.size(), 6u);
        // Odd indices are the y values, which the projection clamps to 0 to 1; x is left out, as
        // longitude is not clamped.
        for (size_t i = 1; i < ring.size(); i += 2)
            ASSERT_TRUE(ring[i] >= 0 && ring[i] <= 1);
    }
}

} // namespace
