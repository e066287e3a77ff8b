#pragma once

#include <QString>

class LocalService;

// The subscription "/sub/<id>" of every account: one VLESS link ("type=tcp", "security=none")
// per server of the backend's list, named after the server, all leading to the one VLESS server
// on loopback at `port` that knows `userId`. With it a client started against the service can
// connect through the engines. With a limit only the first `limit` servers have a link (as when a
// subscription covers part of a large list).
void installVlessSubscription(LocalService &service, const QString &userId, quint16 port, int limit = -1);
