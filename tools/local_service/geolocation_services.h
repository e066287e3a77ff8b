#pragma once

#include <QString>

#include <array>
#include <optional>

// What the three public IP-geolocation services answer, set per service by a test:
//
//   service.geolocation().setPosition(GeolocationServices::Service::geoJs, 35.62, 51.35);
//   service.geolocation().setFailure(GeolocationServices::Service::ipApi, 429);
//   service.geolocation().setDelay(GeolocationServices::Service::ipWhoIs, 1500);
//
// Each service lives at its own path (so all three share one local service) and answers in the
// shape of the real one:
//   GET /                ipwho.is  {"ip", "success": true, "lat": number, "lon": number}
//   GET /json/           ipapi.co  {"ip", "latitude": number, "longitude": number}
//   GET /v1/ip/geo.json  geojs     {"ip", "latitude": "text", "longitude": "text"} (numbers as texts)
// Without a position each answers 200 with its own "no location" shape and no coordinates; with a
// failure status, that status and its own error shape. Every service starts at defaultPosition.
//
// Each also places a given address, as the real ones do, at "/<ip>" (ipwho.is), "/<ip>/json/"
// (ipapi.co) and "/v1/ip/geo/<ip>.json" (geojs), with the same behaviour and the address asked
// for in "ip"; a city and a country code, when set, are part of the located answer.
class GeolocationServices {
public:
    enum class Service { ipWhoIs, ipApi, geoJs };
    static constexpr std::array<Service, 3> services = {Service::ipWhoIs, Service::ipApi, Service::geoJs};

    struct Position {
        double latitude = 0;
        double longitude = 0;
    };
    static constexpr Position defaultPosition{35.6892, 51.389};

    struct Behaviour {
        std::optional<Position> position = defaultPosition; // none: an answer without coordinates
        int status = 200;                                   // not 2xx: the service's error answer
        int delayMs = 0;                                    // wait before answering
        QString city;                                       // empty: no "city"
        QString countryCode;                                // empty: no country code
    };

    // The path the service answers at.
    static QString path(Service service);
    // The path at which it places the given address.
    static QString lookupPath(Service service, const QString &ip);

    Behaviour &behaviour(Service service) { return _behaviours[index(service)]; }
    const Behaviour &behaviour(Service service) const { return _behaviours[index(service)]; }

    void setPosition(Service service, double latitude, double longitude);
    void setPositionForAll(double latitude, double longitude);
    void setNoPosition(Service service);
    void setFailure(Service service, int status = 503);
    void setDelay(Service service, int ms);
    void setPlace(Service service, const QString &city, const QString &countryCode);
    // Every service back to its first behaviour.
    void reset();

private:
    static std::size_t index(Service service) { return static_cast<std::size_t>(service); }

    std::array<Behaviour, 3> _behaviours{};
};
