#pragma once

#include "core/models/user_notification.h"

#include <QWidget>

// One message of the inbox: a megaphone, the title (with an accent dot while unread), the body
// and the local time. Unread cards are tinted in the accent and a tap marks them read.
class NotificationCard : public QWidget {
    Q_OBJECT
public:
    explicit NotificationCard(UserNotification notification, QWidget *parent = nullptr);

    const UserNotification &notification() const { return _notification; }
    bool unread() const { return !_notification.readAt.has_value(); }
    QColor fillColour() const;
    QColor borderColour() const;
    // "yyyy/MM/dd · HH:mm" of the local time, by the language's locale ("en" or "fa").
    static QString formatTime(const DateTime &time, const QString &languageCode);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {520, heightForWidth(520)}; }

signals:
    void markRead(qint64 id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    UserNotification _notification;
};
