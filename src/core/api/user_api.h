#pragma once

#include "core/common/json.h"
#include "core/models/notification_inbox.h"
#include "core/models/telegram_link_status.h"
#include "core/models/user_profile.h"

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

// The signed-in user's endpoints. Every call is authorised and fails as its ApiClient call
// fails, or with TypeError when the reply's "data" (or a member the result needs) has the wrong
// JSON type; logout() alone never fails. Operations that return "the reply" hand back the whole
// reply envelope.
class UserApi {
public:
    UserApi() = delete;

    static QCoro::Task<UserProfile> fetchMe();
    // Exactly "subId", "subUrl" and "subUrlSingbox", each "" when the reply leaves it out.
    static QCoro::Task<QMap<QString, QString>> fetchSubscription();
    // Tells the backend the session ends (errors ignored), then deletes the stored tokens in any
    // case: a user who signs out is signed out on this machine even when the backend is away.
    static QCoro::Task<void> logout();
    static QCoro::Task<Json> deleteAccount();
    static QCoro::Task<Json> changePassword(QString currentPassword, QString newPassword);
    // The one-time linking code; "" when the reply holds none. A code that is not 1 to 64 letters
    // and digits (A-Z, a-z, 0-9) fails with AppError: it is shown to the user and copied into a
    // chat, so nothing else of the backend's text may pass for one.
    static QCoro::Task<QString> createTelegramLinkCode();
    static QCoro::Task<TelegramLinkStatus> fetchTelegramLink();
    static QCoro::Task<Json> unlinkTelegram();
    static QCoro::Task<NotificationInbox> fetchNotifications();
    static QCoro::Task<Json> markNotificationRead(qint64 id);
    static QCoro::Task<Json> markAllNotificationsRead();
};
