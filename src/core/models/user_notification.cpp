/*
 * Builds one inbox message from its JSON record. The id is required, while absent texts become
 * empty and an absent read time leaves the message unread.
 */
#include "core/models/user_notification.h"

#include "core/models/record_json.h"

UserNotification UserNotification::fromJson(const Json &json) {
    UserNotification notification;
    notification.id = recordJson::requireInteger(json, "id");
    notification.title = json::optionalString(json, "title").value_or(QString());
    notification.body = json::optionalString(json, "body").value_or(QString());
    const std::optional<DateTime> createdAt = recordJson::optionalDateTime(json, "createdAt");
    notification.createdAt = createdAt ? *createdAt : DateTime::now();
    notification.readAt = recordJson::optionalDateTime(json, "readAt");
    (void)json::optionalString(json, "actionUrl"); // checked, not kept
    return notification;
}
