/*
 * Checks serverMarkerKey, which turns a place into a grouping key, and serverMarkers, which folds
 * a server list and a map of geolocations into one marker per group. The first test pins the
 * rounding and the fallbacks of the key, and the other two build on that grouping. They compare
 * whole vectors, so the order of the markers counts as well as their country code, health and
 * coordinates.
 */
#include "features/home/server_markers.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// Only the id and the code are required; what a case leaves out stays unset, which differs from
// zero coordinates or an empty city.
Server server(qint64 id, const char *code, std::optional<double> lat = std::nullopt,
              std::optional<double> lng = std::nullopt, std::optional<QString> city = std::nullopt,
              std::optional<ServerLoad> load = std::nullopt) {
    Server s;
    s.id = id;
    s.countryCode = QString::fromLatin1(code);
    s.lat = lat;
    s.lng = lng;
    s.city = std::move(city);
    s.load = load;
    return s;
}

} // namespace

TEST(ServerMarkers, GroupKeysFollowTheTenthOfADegreeGridThenTheCityThenTheCountry) {
    // 50.149 times ten is 501.49 and 8.66 times ten is 86.6, which round to 501 and 87. With both
    // coordinates present the city plays no part in the key.
    const struct {
        std::optional<double> lat, lng;
        std::optional<QString> city;
        const char *code;
        const char *key;
    } cases[] = {
        {50.11, 8.68, std::nullopt, "DE", "501:87"},
        {50.149, 8.66, QStringLiteral("Frankfurt"), "DE", "501:87"},
        // Halves go away from zero on both sides.
        {0.25, -0.25, std::nullopt, "gh", "3:-3"},
        {-33.87, 151.25, std::nullopt, "AU", "-339:1513"},
        // Without both coordinates the city, then the country, makes the key.
        {50.11, std::nullopt, QStringLiteral("Frankfurt"), "DE", "city:frankfurt:de"},
        {std::nullopt, std::nullopt, std::nullopt, "TR", "cc:tr"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(serverMarkerKey(c.lat, c.lng, c.city, QString::fromLatin1(c.code)), c.key) << c.key;
}

TEST(ServerMarkers, ServersOfOneCellShareAMarkerWithTheWorstReportedLoad) {
    // Servers 1 and 2 both round to 501:87 and so share a marker. "Dallas" and "dallas " meet too,
    // as case and outer spaces do not count in a city.
    const QList<Server> servers = {
        server(1, "DE", 50.11, 8.68, std::nullopt, ServerLoad::healthy),
        server(2, "DE", 50.12, 8.66, std::nullopt, ServerLoad::full),
        server(3, "NL", 52.37, 4.90),
        // No coordinates and no usable city: one marker per country, numbered "cities" ignored.
        server(4, "TR", std::nullopt, std::nullopt, QStringLiteral("#12"), ServerLoad::healthy),
        server(5, "tr", std::nullopt, std::nullopt, QStringLiteral("443")),
        server(6, "US", std::nullopt, std::nullopt, QStringLiteral("Dallas"), ServerLoad::busy),
        server(7, "US", std::nullopt, std::nullopt, QStringLiteral("dallas "), ServerLoad::healthy),
    };
    // The shared German marker keeps the first server's coordinates and takes full over healthy.
    // Server 3 reports no load and shows as busy, while the unreported load of server 5 does not
    // worsen the healthy one of server 4.
    const std::vector<ServerMarker> expected = {
        {QStringLiteral("DE"), ServerHealth::full, 50.11, 8.68},
        {QStringLiteral("NL"), ServerHealth::busy, 52.37, 4.90},
        {QStringLiteral("TR"), ServerHealth::healthy, std::nullopt, std::nullopt},
        {QStringLiteral("US"), ServerHealth::busy, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(serverMarkers(servers, {}), expected);
}

TEST(ServerMarkers, AGeolocationCountsOnlyWhereItAgreesWithTheServersCountry) {
    const QList<Server> servers = {server(1, "DE"), server(2, "FR"), server(3, "JP")};
    // The servers have no coordinates of their own, so a place can only come from here. "de"
    // agrees with "DE" whatever the case, "us" contradicts "FR" and is dropped, and an empty
    // country contradicts nothing.
    const std::map<qint64, ServerGeo> geos = {
        {1, ServerGeo{50.11, 8.68, QStringLiteral("Frankfurt"), QStringLiteral("de")}},
        {2, ServerGeo{40.71, -74.0, QStringLiteral("New York"), QStringLiteral("us")}},
        {3, ServerGeo{35.68, 139.69, QString(), QString()}},
    };
    const std::vector<ServerMarker> expected = {
        {QStringLiteral("DE"), ServerHealth::busy, 50.11, 8.68},
        {QStringLiteral("FR"), ServerHealth::busy, std::nullopt, std::nullopt},
        {QStringLiteral("JP"), ServerHealth::busy, 35.68, 139.69},
    };
    EXPECT_EQ(serverMarkers(servers, geos), expected);
}
