#pragma once

#include "core/common/date_time.h"
#include "core/common/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// One message of the user's inbox.
struct UserNotification {
    qint64 id = 0;
    QString title;
    QString body;
    DateTime createdAt = DateTime::now();
    std::optional<DateTime> readAt; // none: unread

    // A missing or unreadable "createdAt" dates the message now (local time).
    static UserNotification fromJson(const Json &json);

    friend bool operator==(const UserNotification &, const UserNotification &) = default;
};
