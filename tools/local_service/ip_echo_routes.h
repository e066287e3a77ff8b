#pragma once

#include "route_table.h"

// The IP-echo service: the caller's address as plain text, or as {"ip": ...} with the query
// "format=json", the two forms the client asks for. Its root is kIpEchoPath, because the root of
// the local service belongs to a geolocation service; point the client at it with
//     qputenv("ZELMO_IP_ECHO_URL", service.url(kIpEchoPath).toString().toUtf8());
// (a caller that appends "/" before its query is answered too).
inline const QString kIpEchoPath = QStringLiteral("/ip-echo");

void installIpEchoRoutes(RouteTable &routes);
