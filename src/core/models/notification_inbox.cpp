/*
 * Turns the reply's data into an inbox in one pass, where the first notification that cannot be
 * read fails the whole inbox.
 */
#include "core/models/notification_inbox.h"

#include "core/models/record_json.h"

NotificationInbox NotificationInbox::fromJson(const Json &json) {
    const Json &data = recordJson::objectOrEmpty(json, "data");
    NotificationInbox inbox;
    // Null for an absent or null list, which leaves the inbox empty.
    if (const Json *list = recordJson::optionalArray(data, "notifications")) {
        for (const Json &element : *list) {
            if (element.is_object())
                inbox.notifications.append(UserNotification::fromJson(element));
        }
    }
    (void)recordJson::optionalNumber(data, "unread"); // checked, not kept
    return inbox;
}
