#pragma once

#include "core/models/user_notification.h"

#include <QColor>
#include <QRect>

class QPainter;

// One message of the inbox: a megaphone, the title (with an accent dot while unread), the body
// and the local time. Unread cards are tinted in the accent and a tap marks them read. The inbox
// paints its cards in one list that builds nothing per card.
class NotificationCard {
public:
    explicit NotificationCard(UserNotification notification) : _notification(std::move(notification)) {}

    const UserNotification &notification() const { return _notification; }
    bool unread() const { return !_notification.readAt.has_value(); }
    QColor fillColour() const;
    QColor borderColour() const;
    // "yyyy/MM/dd · HH:mm" of the local time, by the language's locale ("en" or "fa").
    static QString formatTime(const DateTime &time, const QString &languageCode);

    int heightForWidth(int width) const;
    void paint(QPainter &painter, const QRect &box, const QString &languageCode, bool focused) const;

private:
    UserNotification _notification;
};
