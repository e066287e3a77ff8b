/*
 * Holds what each geolocation service is to answer and builds the paths they are found at. The
 * setters each change their own part of a stored behaviour and leave the rest, so calls add up
 * until reset().
 */
#include "geolocation_services.h"

QString GeolocationServices::path(Service service) {
    switch (service) {
    case Service::ipWhoIs:
        return QStringLiteral("/");
    case Service::ipApi:
        return QStringLiteral("/json/");
    case Service::geoJs:
        return QStringLiteral("/v1/ip/geo.json");
    }
    return {};
}

QString GeolocationServices::lookupPath(Service service, const QString &ip) {
    switch (service) {
    case Service::ipWhoIs:
        return QLatin1Char('/') + ip;
    case Service::ipApi:
        return QLatin1Char('/') + ip + QStringLiteral("/json/");
    case Service::geoJs:
        return QStringLiteral("/v1/ip/geo/") + ip + QStringLiteral(".json");
    }
    return {};
}

void GeolocationServices::setPlace(Service service, const QString &city, const QString &countryCode) {
    behaviour(service).city = city;
    behaviour(service).countryCode = countryCode;
}

void GeolocationServices::setPosition(Service service, double latitude, double longitude) {
    behaviour(service).position = Position{latitude, longitude};
}

void GeolocationServices::setPositionForAll(double latitude, double longitude) {
    for (Service service : services)
        setPosition(service, latitude, longitude);
}

void GeolocationServices::setNoPosition(Service service) {
    behaviour(service).position.reset();
}

// The position stays stored, so setting the status back to 200 brings the located answer back.
void GeolocationServices::setFailure(Service service, int status) {
    behaviour(service).status = status;
}

void GeolocationServices::setDelay(Service service, int ms) {
    behaviour(service).delayMs = ms;
}

void GeolocationServices::reset() {
    // Fresh entries start at defaultPosition with status 200, no delay and no place names.
    _behaviours = {};
}
