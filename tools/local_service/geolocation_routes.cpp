#include "geolocation_routes.h"

#include "core/common/json.h"

#include <QLocale>

namespace {

using Service = GeolocationServices::Service;

std::string numberText(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toStdString();
}

Json located(Service service, const GeolocationServices::Position &position, const std::string &ip) {
    switch (service) {
    case Service::ipWhoIs:
        return Json{{"ip", ip}, {"success", true}, {"lat", position.latitude}, {"lon", position.longitude}};
    case Service::ipApi:
        return Json{{"ip", ip}, {"latitude", position.latitude}, {"longitude", position.longitude}};
    case Service::geoJs:
        return Json{{"ip", ip},
                    {"latitude", numberText(position.latitude)},
                    {"longitude", numberText(position.longitude)}};
    }
    return Json::object();
}

// What each answers for an address it cannot place (a loopback caller, for instance).
Json unplaced(Service service, const std::string &ip) {
    switch (service) {
    case Service::ipWhoIs:
        return Json{{"ip", ip}, {"success", false}, {"message", "Reserved range"}};
    case Service::ipApi:
        return Json{{"ip", ip}, {"error", true}, {"reason", "Reserved IP Address"}, {"reserved", true}};
    case Service::geoJs:
        return Json{{"ip", ip}};
    }
    return Json::object();
}

Json failed(Service service, int status) {
    const std::string reason = local_http::reasonPhrase(status).toStdString();
    switch (service) {
    case Service::ipWhoIs:
        return Json{{"success", false}, {"message", reason}};
    case Service::ipApi:
        return Json{{"error", true}, {"reason", reason}};
    case Service::geoJs:
        return Json{{"error", reason}};
    }
    return Json::object();
}

} // namespace

void installGeolocationRoutes(RouteTable &routes, const GeolocationServices &services) {
    for (const Service service : GeolocationServices::services) {
        routes.add(
            "GET", GeolocationServices::path(service), [&services, service](const LocalRequest &request) {
                const GeolocationServices::Behaviour &behaviour = services.behaviour(service);
                const std::string ip = request.peerAddress.toString().toStdString();
                LocalResponse response;
                if (behaviour.status < 200 || behaviour.status > 299)
                    response = LocalResponse::json(behaviour.status, failed(service, behaviour.status));
                else if (behaviour.position)
                    response =
                        LocalResponse::json(behaviour.status, located(service, *behaviour.position, ip));
                else
                    response = LocalResponse::json(behaviour.status, unplaced(service, ip));
                response.delayMs = behaviour.delayMs;
                return response;
            });
    }
}
