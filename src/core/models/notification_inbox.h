#pragma once

#include "core/common/json.h"
#include "core/models/user_notification.h"

#include <QList>

// The user's inbox, in the order the backend lists it.
struct NotificationInbox {
    QList<UserNotification> notifications;

    // Takes the reply's "data"; null reads as an empty inbox. Elements of "notifications" that
    // are not objects are skipped.
    static NotificationInbox fromJson(const Json &json);

    friend bool operator==(const NotificationInbox &, const NotificationInbox &) = default;
};
