/*
 * Builds an account device from a backend JSON object through the shared record readers, so a
 * member of the wrong JSON type fails the whole read.
 */
#include "core/models/account_device.h"

#include "core/models/record_json.h"

AccountDevice AccountDevice::fromJson(const Json &json) {
    AccountDevice device;
    device.id = recordJson::requireInteger(json, "id");
    device.name = json::optionalString(json, "name").value_or(QString());
    // Text that does not parse as a date-time reads as none, like a missing member.
    device.revokedAt = recordJson::optionalDateTime(json, "revokedAt");
    // Checked, not kept.
    (void)json::optionalString(json, "deviceId");
    (void)json::optionalString(json, "platform");
    (void)recordJson::optionalDateTime(json, "lastSeenAt");
    (void)recordJson::optionalDateTime(json, "createdAt");
    return device;
}
