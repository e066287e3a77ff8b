/*
 * Tells callers the address their connection comes from, with one handler for the path with and
 * without its final slash.
 */
#include "ip_echo_routes.h"

namespace {

QString callerAddress(const LocalRequest &request) {
    // A listener on IPv4 loopback may still report the peer in its IPv6-mapped form.
    bool isIpv4 = false;
    const quint32 ipv4 = request.peerAddress.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : request.peerAddress.toString();
}

} // namespace

void installIpEchoRoutes(RouteTable &routes) {
    const auto echo = [](const LocalRequest &request) {
        const QString address = callerAddress(request);
        if (request.queryValue(QStringLiteral("format")) == QLatin1String("json"))
            return LocalResponse::json(200, Json{{"ip", json::toStd(address)}});
        return LocalResponse::raw(200, address.toUtf8(), "text/plain");
    };
    routes.add("GET", kIpEchoPath, echo);
    routes.add("GET", kIpEchoPath + QLatin1Char('/'), echo);
}
