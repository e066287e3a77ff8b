/*
 * Answers for the three geolocation services out of the behaviour stored for each, looked up
 * afresh at every request. The routes for the caller's own address and the lookups of a given
 * address both end in answer(), which chooses between an error, a located and an unplaced body and
 * then adds the delay. The handlers hold a reference to the services object, so it has to outlive
 * the route table.
 */
#include "geolocation_routes.h"

#include "core/common/json.h"

#include <QHostAddress>
#include <QLocale>

namespace {

using Service = GeolocationServices::Service;

// Gives the shortest text that reads back as the same double, so 35.6892 becomes "35.6892" without
// rounding digits at the end.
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

// The error text is the reason phrase of the status, and each service carries it under a key of
// its own: "message", "reason" or "error".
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

LocalResponse answer(Service service, const GeolocationServices::Behaviour &behaviour,
                     const std::string &ip) {
    LocalResponse response;
    // The status is tested before the position, so a service set to 429 sends its error shape even
    // while it still has a position. 200 and 299 both count as success.
    if (behaviour.status < 200 || behaviour.status > 299) {
        response = LocalResponse::json(behaviour.status, failed(service, behaviour.status));
    } else if (behaviour.position) {
        Json body = located(service, *behaviour.position, ip);
        // The keys are left out when there is no text, instead of being sent as empty strings.
        // Unplaced and failed answers do not carry them at all.
        if (!behaviour.city.isEmpty())
            body["city"] = behaviour.city.toStdString();
        if (!behaviour.countryCode.isEmpty())
            body["country_code"] = behaviour.countryCode.toStdString();
        response = LocalResponse::json(behaviour.status, body);
    } else {
        response = LocalResponse::json(behaviour.status, unplaced(service, ip));
    }
    response.delayMs = behaviour.delayMs;
    return response;
}

LocalResponse notFound() {
    return LocalResponse::json(404, Json{{"success", false}, {"message", "Not Found"}});
}

bool isDottedIpv4(const QString &text) {
    // The protocol has to be tested too, because setAddress() also accepts IPv6: "::1" parses but
    // is refused here.
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol;
}

} // namespace

void installGeolocationRoutes(RouteTable &routes, const GeolocationServices &services) {
    for (const Service service : GeolocationServices::services) {
        // The service is captured by value, since the loop variable is gone by the time a request
        // arrives.
        routes.add("GET", GeolocationServices::path(service),
                   [&services, service](const LocalRequest &request) {
                       // The address is the peer of the connection and is merely echoed in "ip";
                       // it has no influence on the position.
                       return answer(service, services.behaviour(service),
                                     request.peerAddress.toString().toStdString());
                   });
    }
    // The lookups of a given address; anything else at these shapes of path is not theirs.
    const auto lookup = [&services](Service service, QString ip) {
        // The lookup patterns also fit paths that hold no address, so the parameter is checked
        // before any service answers.
        if (!isDottedIpv4(ip))
            return notFound();
        return answer(service, services.behaviour(service), ip.toStdString());
    };
    // The handler keeps its own copy of lookup, which is local to this function.
    routes.add("GET", QStringLiteral("/:ip"), [lookup](const LocalRequest &request) {
        return lookup(Service::ipWhoIs, request.param(QStringLiteral("ip")));
    });
    routes.add("GET", QStringLiteral("/:ip/json"), [lookup](const LocalRequest &request) {
        return lookup(Service::ipApi, request.param(QStringLiteral("ip")));
    });
    routes.add("GET", QStringLiteral("/v1/ip/geo/:file"), [lookup](const LocalRequest &request) {
        QString file = request.param(QStringLiteral("file"));
        if (!file.endsWith(QStringLiteral(".json")))
            return notFound();
        file.chop(5);
        return lookup(Service::geoJs, file);
    });
}
