/*
 * Lets a signed-in account register, list and revoke its devices. Each handler runs behind the
 * bearer-token check, which supplies the account, and works on that account's own devices.
 * Registering goes through the shared state, which applies the plan's device limit. Revoking only
 * stamps a time, so the entry stays in the list.
 */
#include "backend_reply.h"
#include "backend_routes.h"

using backend_reply::authorised;
using backend_reply::ok;

namespace {

LocalResponse registerDevice(BackendState &state, const LocalRequest &request, BackendAccount &account) {
    const Json body = backend_reply::objectBody(request);
    // Checked here because recordDevice returns silently without an id, and the client would be
    // told it had registered.
    if (backend_reply::text(body, "deviceId").isEmpty())
        throw BackendError(400, QStringLiteral("Device id is required"));
    state.recordDevice(account, body);
    return ok(nullptr, QStringLiteral("Device registered"));
}

Json deviceList(const BackendAccount &account) {
    Json list = Json::array();
    for (const BackendDevice &device : account.devices)
        list.push_back(device.toJson());
    return list;
}

} // namespace

void installBackendDeviceRoutes(RouteTable &routes, BackendState &state) {
    routes.add("POST", QStringLiteral("/api/device/register"),
               authorised(state, [&state](const LocalRequest &request, BackendAccount &account) {
                   return registerDevice(state, request, account);
               }));
    routes.add("GET", QStringLiteral("/api/device"),
               authorised(state, [](const LocalRequest &, BackendAccount &account) {
                   return ok(deviceList(account));
               }));
    routes.add("DELETE", QStringLiteral("/api/device/:id"),
               authorised(state, [&state](const LocalRequest &request, BackendAccount &account) {
                   bool valid = false;
                   const qint64 id = request.param(QStringLiteral("id")).toLongLong(&valid);
                   // Text that is not a number and the id of another account's device both end in
                   // the same 404.
                   BackendDevice *device = valid ? state.deviceById(account, id) : nullptr;
                   if (device == nullptr)
                       throw BackendError(404, QStringLiteral("Device not found"));
                   // A repeated delete keeps the first revocation time and still succeeds.
                   if (!device->revokedAt)
                       device->revokedAt = BackendState::now();
                   return ok(nullptr, QStringLiteral("Device revoked"));
               }));
}
