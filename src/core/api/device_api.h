#pragma once

#include "core/common/json.h"
#include "core/models/account_device.h"

#include <QList>

#include <qcoro/qcorotask.h>

// The devices registered on the signed-in account. Every call is authorised and fails as its
// ApiClient call fails, or with TypeError for a reply of the wrong shape.
class DeviceApi {
public:
    DeviceApi() = delete;

    // Registers this installation again (or tells the backend it is still in use): "deviceId",
    // "hardwareId" when known, "name" and "platform" of the device payload. The reply is not read.
    static QCoro::Task<void> refreshCurrent();
    // In the order the backend lists them; a reply without "data" is an empty list.
    static QCoro::Task<QList<AccountDevice>> fetchDevices();
    // The whole reply.
    static QCoro::Task<Json> revoke(qint64 id);
};
