#pragma once

#include "core/common/json.h"
#include "core/models/notification_inbox.h"

#include <QByteArray>
#include <QList>

#include <exception>

// Reads an inbox reply while it is parsed: each notification becomes its record as soon as its
// object has been read, and leaves the document. inbox() then gives what NotificationInbox::fromJson
// gives for the reply's "data" parsed whole, its failures included, and in the same order.
class NotificationInboxReader {
public:
    // The whole reply, as json::parse would read it but with "data"."notifications" empty.
    Json parse(const QByteArray &utf8);
    // Takes the reply's "data" of the document parse() gave.
    NotificationInbox inbox(const Json &data) const;

private:
    QList<UserNotification> _notifications;
    // The first notification that could not be read; those after it are not read.
    std::exception_ptr _failure;
};
