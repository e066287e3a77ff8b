#pragma once

#include "core/models/server.h"
#include "features/home/server_geo.h"
#include "features/home/widgets/server_marker.h"

#include <QList>

#include <map>
#include <vector>

// The map's markers for a server list: servers in one tenth-of-a-degree cell (or, without
// coordinates, of one city, or of one country) share a marker that shows the worst load any of
// them reported. A geolocation counts only where it agrees with the server's country.
std::vector<ServerMarker> serverMarkers(const QList<Server> &servers,
                                        const std::map<qint64, ServerGeo> &geos);

// The group key of one server's marker ("<lat×10>:<lon×10>", "city:<city>:<cc>" or "cc:<cc>").
QString serverMarkerKey(const std::optional<double> &latitude, const std::optional<double> &longitude,
                        const std::optional<QString> &city, const QString &countryCode);
