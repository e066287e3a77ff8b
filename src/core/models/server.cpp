/*
 * Reads one server from JSON with two degrees of strictness. The id, names, country code and port
 * go through the shared readers, where a wrong type fails the whole server. City, coordinates and
 * load go through the lenient helpers below, which accept a value of any type and give none when
 * they cannot use it.
 */
#include "core/models/server.h"

#include "core/models/record_json.h"

#include <cmath>

Server Server::fromJson(const Json &json) {
    Server server;
    server.id = recordJson::requireInteger(json, "id");
    server.name = json::requireString(json, "name");
    server.country = json::requireString(json, "country");
    server.countryCode = json::optionalString(json, "countryCode").value_or(QStringLiteral("xx"));
    server.port = recordJson::optionalInt(json, "port");
    server.city = _optionalString(recordJson::member(json, "city"));
    server.lat = _optionalCoordinate(recordJson::member(json, "lat"), 90);
    server.lng = _optionalCoordinate(recordJson::member(json, "lng"), 180);
    server.load = _parseLoad(recordJson::member(json, "load"));
    (void)json::optionalString(json, "flag"); // checked, not kept
    return server;
}

std::optional<QString> Server::_optionalString(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    // A value that is not a string is kept as its compact JSON, so the number 12 becomes the text
    // "12".
    const QString text =
        (value.is_string() ? json::fromStd(value.get<std::string>()) : json::compact(value)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<double> Server::_optionalDouble(const Json &value) {
    if (value.is_number())
        return value.get<double>();
    if (!value.is_string())
        return std::nullopt;
    bool ok = false;
    const double number = json::fromStd(value.get<std::string>()).trimmed().toDouble(&ok);
    // "nan" and "inf" parse, but no coordinate is either.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<double> Server::_optionalCoordinate(const Json &value, double limit) {
    const std::optional<double> number = _optionalDouble(value);
    // NaN compares false with both bounds, so the finite check is what stops one coming from the
    // number branch of _optionalDouble, which does not filter.
    if (!number || !std::isfinite(*number) || *number < -limit || *number > limit)
        return std::nullopt;
    return number;
}

std::optional<ServerLoad> Server::_parseLoad(const Json &value) {
    if (!value.is_string())
        return std::nullopt;
    // Letter case is levelled but blanks are not trimmed, so "Busy" matches and "busy " does not.
    const QString text = json::fromStd(value.get<std::string>()).toLower();
    if (text == QLatin1String("healthy"))
        return ServerLoad::healthy;
    if (text == QLatin1String("busy"))
        return ServerLoad::busy;
    if (text == QLatin1String("full"))
        return ServerLoad::full;
    return std::nullopt;
}
