/*
 * Groups servers by a text key and makes one marker from each group. The first server of a group
 * sets its country code and position; later ones can only worsen its health. Markers come out in
 * the order in which their groups first appear in the server list.
 */
#include "features/home/server_markers.h"

#include "features/home/widgets/connection_card.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

struct CityGroup {
    QString countryCode;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<QString> city;
    std::optional<ServerHealth> worst;
};

// Anything other than healthy or busy ends as full.
ServerHealth healthOf(ServerLoad load) {
    switch (load) {
    case ServerLoad::healthy:
        return ServerHealth::healthy;
    case ServerLoad::busy:
        return ServerHealth::busy;
    case ServerLoad::full:
        break;
    }
    return ServerHealth::full;
}

} // namespace

// Latitude 52.52 and longitude 13.405 give "525:134". The country is not in a coordinate key, so
// servers on both sides of a border can share a marker. City keys do carry it, which keeps cities
// of the same name in different countries apart.
QString serverMarkerKey(const std::optional<double> &latitude, const std::optional<double> &longitude,
                        const std::optional<QString> &city, const QString &countryCode) {
    const QString code = countryCode.toLower();
    if (latitude && longitude)
        // std::lround rounds halves away from zero, which is the grid's rule.
        return QString::number(std::lround(*latitude * 10)) + QLatin1Char(':') +
               QString::number(std::lround(*longitude * 10));
    if (!city)
        return QStringLiteral("cc:") + code;
    return QStringLiteral("city:") + city->toLower() + QLatin1Char(':') + code;
}

std::vector<ServerMarker> serverMarkers(const QList<Server> &servers,
                                        const std::map<qint64, ServerGeo> &geos) {
    std::vector<CityGroup> groups;
    QHash<QString, size_t> byKey;
    for (const Server &server : servers) {
        const ServerGeo *geo = nullptr;
        // A geolocation without a country code cannot disagree and is accepted. Its code is
        // already lower case, so only the server's is converted.
        if (const auto found = geos.find(server.id);
            found != geos.end() && (found->second.countryCode.isEmpty() ||
                                    found->second.countryCode == server.countryCode.toLower()))
            geo = &found->second;
        // The server's own coordinates come before the geolocated ones.
        const std::optional<double> latitude = server.lat ? server.lat
                                               : geo      ? std::optional(geo->lat)
                                                          : std::nullopt;
        const std::optional<double> longitude = server.lng ? server.lng
                                                : geo      ? std::optional(geo->lon)
                                                           : std::nullopt;
        std::optional<QString> city = ConnectionCard::_usableCity(server.city);
        if (!city && geo)
            city = ConnectionCard::_usableCity(geo->city);
        const QString key = serverMarkerKey(latitude, longitude, city, server.countryCode);
        auto found = byKey.constFind(key);
        if (found == byKey.cend()) {
            // Holds the group's position in the vector, not its address, which would become
            // invalid when the vector grows.
            found = byKey.insert(key, groups.size());
            groups.push_back({server.countryCode, latitude, longitude, city, std::nullopt});
        }
        CityGroup &group = groups[*found];
        if (server.load) {
            const ServerHealth health = healthOf(*server.load);
            // Relies on ServerHealth being ordered from best to worst: healthy followed by busy
            // gives busy. A server that reports no load leaves the group as it was.
            group.worst = group.worst ? std::max(*group.worst, health) : health;
        }
    }
    std::vector<ServerMarker> markers;
    markers.reserve(groups.size());
    // A group in which no server reported a load is shown as busy.
    for (const CityGroup &group : groups)
        markers.push_back(
            {group.countryCode, group.worst.value_or(ServerHealth::busy), group.latitude, group.longitude});
    return markers;
}
