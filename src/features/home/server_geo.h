#pragma once

#include <QString>

// Where a server's endpoint sits, as an IP-geolocation service placed it.
struct ServerGeo {
    double lat = 0;
    double lon = 0;
    // Trimmed; empty when the service named none.
    QString city;
    // Two lower-case letters, or empty.
    QString countryCode;

    friend bool operator==(const ServerGeo &, const ServerGeo &) = default;
};
