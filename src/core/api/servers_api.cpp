/*
 * Reads the server list from the reply's "data" array and keeps the backend's order.
 */
#include "core/api/servers_api.h"

#include "core/api/api_client.h"
#include "core/models/record_json.h"

QCoro::Task<QList<Server>> ServersApi::fetchServers() {
    const QString path = QStringLiteral("/api/servers");
    const Json reply = co_await ApiClient::get(path);
    // Stricter than the device list: a reply without this array fails instead of giving an empty
    // list.
    const Json &data = json::requireArray(recordJson::member(reply, "data"), "data");
    QList<Server> servers;
    servers.reserve(static_cast<qsizetype>(data.size()));
    for (const Json &element : data)
        servers.append(Server::fromJson(json::requireObject(element, "server")));
    co_return servers;
}
