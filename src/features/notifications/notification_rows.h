#pragma once

#include "core/models/user_notification.h"
#include "ui/widgets/virtual_list.h"

#include <QHash>
#include <QList>

#include <functional>

class QWidget;

// The inbox's cards for its list. Each card's height is measured once for a width and kept across
// reloads while its texts stay the same, so a mark-read that reloads the inbox measures nothing.
class NotificationRows : public VirtualListDelegate {
public:
    NotificationRows(const QWidget *context, std::function<void(qint64)> markRead);

    void setNotifications(QList<UserNotification> notifications);
    const QList<UserNotification> &notifications() const { return _notifications; }
    int indexOf(qint64 id) const;
    int measurements() const { return _measurements; }

    int count() const override { return int(_notifications.size()); }
    int height(int index, int width) const override;
    bool paint(QPainter &painter, int index, const QRect &box, const ItemState &state) const override;
    bool pressable(int index, int part) const override;
    void press(int index, int part) override;
    QString name(int index, int part) const override;
    QString description(int index, int part) const override;

private:
    struct Measured {
        QString title;
        QString body;
        int width = -1;
        int height = 0;
    };

    const QWidget *_context;
    std::function<void(qint64)> _markRead;
    QList<UserNotification> _notifications;
    mutable QHash<qint64, Measured> _measured;
    mutable int _measurements = 0;
};
