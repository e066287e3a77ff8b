#pragma once

#include "core/common/json.h"
#include "core/models/server_load.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// One server location of the backend's server list.
struct Server {
    qint64 id = 0;
    QString name;
    QString country;
    QString countryCode = QStringLiteral("xx");
    std::optional<int> port;
    std::optional<QString> city;
    std::optional<double> lat;
    std::optional<double> lng;
    std::optional<ServerLoad> load;

    // Reads one element of the server list; fails with TypeError as the shared record rules say.
    static Server fromJson(const Json &json);

    // Any value as trimmed text; none for null (or absent) and for text that is empty once trimmed.
    static std::optional<QString> _optionalString(const Json &value);
    // A JSON number, or a string holding one (blanks around it allowed); everything else is none.
    // Also used for coordinates that other services send.
    static std::optional<double> _optionalDouble(const Json &value);
    // A coordinate in degrees read as _optionalDouble, kept only within -limit to limit (bounds
    // included): 90 for a latitude, 180 for a longitude. Anything else is no place on Earth and
    // reads as unknown, so it never reaches the map.
    static std::optional<double> _optionalCoordinate(const Json &value, double limit);
    // "healthy", "busy" or "full" in any letter case; any other value is none.
    static std::optional<ServerLoad> _parseLoad(const Json &value);

    friend bool operator==(const Server &, const Server &) = default;
};
