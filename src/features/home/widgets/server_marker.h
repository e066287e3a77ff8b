#pragma once

#include <QString>

#include <optional>

// How loaded the servers of one map marker are, best first.
enum class ServerHealth { healthy, busy, full };

// "ServerHealth.healthy", "ServerHealth.busy" or "ServerHealth.full".
inline QString serverHealthName(ServerHealth health) {
    switch (health) {
    case ServerHealth::healthy:
        return QStringLiteral("ServerHealth.healthy");
    case ServerHealth::busy:
        return QStringLiteral("ServerHealth.busy");
    case ServerHealth::full:
        break;
    }
    return QStringLiteral("ServerHealth.full");
}

// One server location on the map. Without coordinates it sits at its country's centre.
struct ServerMarker {
    QString countryCode;
    ServerHealth health = ServerHealth::busy;
    std::optional<double> latitude;
    std::optional<double> longitude;

    friend bool operator==(const ServerMarker &, const ServerMarker &) = default;
};
