/*
 * Registers, lists and revokes the account's devices through ApiClient, which handles tokens and
 * error replies; the code here builds paths and bodies and checks the shape of the device list.
 */
#include "core/api/device_api.h"

#include "core/api/api_client.h"
#include "core/device/device_id.h"
#include "core/models/record_json.h"

QCoro::Task<void> DeviceApi::refreshCurrent() {
    const Json payload = co_await DeviceId::apiPayload();
    // A new object, so the keys go out in this order and the payload's "deviceName" stays behind.
    Json body = Json::object();
    for (const char *key : {"deviceId", "hardwareId", "name", "platform"}) {
        const auto it = payload.find(key);
        // A key the payload lacks is left out of the body instead of being sent as null.
        if (it != payload.end())
            body[key] = *it;
    }
    const QString path = QStringLiteral("/api/device/register");
    auto call = ApiClient::post(path, std::move(body));
    co_await std::move(call);
}

QCoro::Task<QList<AccountDevice>> DeviceApi::fetchDevices() {
    const QString path = QStringLiteral("/api/device");
    const Json reply = co_await ApiClient::get(path);
    QList<AccountDevice> devices;
    if (const Json *list = recordJson::optionalArray(reply, "data")) {
        devices.reserve(static_cast<qsizetype>(list->size()));
        // One element that is not an object fails the whole call, so a partial list is never
        // returned.
        for (const Json &element : *list)
            devices.append(AccountDevice::fromJson(json::requireObject(element, "device")));
    }
    co_return devices;
}

QCoro::Task<Json> DeviceApi::revoke(qint64 id) {
    // An id of 7 gives "/api/device/7".
    const QString path = QStringLiteral("/api/device/%1").arg(id);
    co_return co_await ApiClient::del(path);
}
