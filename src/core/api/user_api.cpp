/*
 * Each operation awaits one ApiClient call, then either builds a result from the reply's "data" or
 * hands the reply back whole. Nothing is kept between calls. The path, the reply and the by-value
 * parameters live in the coroutine's frame, so they last across the suspension even if the
 * caller's own strings are gone. Only logout() touches the stored tokens here, and only it
 * swallows a failed call.
 */
#include "core/api/user_api.h"

#include "core/api/api_client.h"
#include "core/common/app_error.h"
#include "core/models/notification_inbox_reader.h"
#include "core/models/record_json.h"
#include "core/storage/token_storage.h"

#include <QRegularExpression>

#include <memory>
#include <optional>

QCoro::Task<UserProfile> UserApi::fetchMe() {
    const QString path = QStringLiteral("/api/user/me");
    const Json reply = co_await ApiClient::get(path);
    co_return UserProfile::fromJson(json::requireObject(recordJson::member(reply, "data"), "data"));
}

QCoro::Task<QMap<QString, QString>> UserApi::fetchSubscription() {
    const QString path = QStringLiteral("/api/user/subscription");
    const Json reply = co_await ApiClient::get(path);
    const Json &data = json::requireObject(recordJson::member(reply, "data"), "data");
    QMap<QString, QString> subscription;
    // Inserts all three keys whether or not the reply has them, so a reply with "subId" alone
    // still gives three entries, two of them empty.
    for (const char *key : {"subId", "subUrl", "subUrlSingbox"})
        subscription.insert(QLatin1String(key), json::optionalString(data, key).value_or(QString()));
    co_return subscription;
}

// Reading the refresh token sits inside the try as well, so a failure there also leads on to the
// clearing. That step comes after the handler, because C++ allows no co_await inside a catch
// block.
QCoro::Task<void> UserApi::logout() {
    try {
        const std::optional<QString> refreshToken = co_await TokenStorage::getRefreshToken();
        // Stays unset when no refresh token is stored or it is empty; the request is sent all the
        // same, without a body.
        std::optional<Json> body;
        if (refreshToken && !refreshToken->isEmpty())
            body = Json{{"refreshToken", json::toStd(*refreshToken)}};
        const QString path = QStringLiteral("/api/auth/logout");
        auto call = ApiClient::post(path, std::move(body));
        co_await std::move(call);
    } catch (...) {
        // The backend only learns the session ended; the tokens go below whatever it said.
    }
    co_await TokenStorage::clear();
}

// Clears no stored tokens itself; that step belongs to logout().
QCoro::Task<Json> UserApi::deleteAccount() {
    const QString path = QStringLiteral("/api/user/me");
    co_return co_await ApiClient::del(path);
}

QCoro::Task<Json> UserApi::changePassword(QString currentPassword, QString newPassword) {
    const QString path = QStringLiteral("/api/user/password");
    Json body{{"currentPassword", json::toStd(currentPassword)}, {"newPassword", json::toStd(newPassword)}};
    co_return co_await ApiClient::patch(path, std::move(body));
}

QCoro::Task<QString> UserApi::createTelegramLinkCode() {
    const QString path = QStringLiteral("/api/user/telegram-link-code");
    const Json reply = co_await ApiClient::post(path);
    const Json &data = recordJson::objectOrEmpty(recordJson::member(reply, "data"), "data");
    const QString code = json::optionalString(data, "code").value_or(QString());
    // The code goes into a Telegram start parameter, which holds these characters and no others.
    static const QRegularExpression plainCode(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
    // Empty means no code and must pass before the match, since the pattern wants at least one
    // character. The pattern is anchored at both ends: "ab12" is returned, while "ab 12" throws
    // although it starts with a plain code.
    if (!code.isEmpty() && !plainCode.match(code).hasMatch())
        throw AppError(QStringLiteral("The Telegram link code from the server is not a plain code"));
    co_return code;
}

QCoro::Task<TelegramLinkStatus> UserApi::fetchTelegramLink() {
    const QString path = QStringLiteral("/api/user/telegram-link");
    const Json reply = co_await ApiClient::get(path);
    co_return TelegramLinkStatus::fromJson(recordJson::member(reply, "data"));
}

QCoro::Task<Json> UserApi::unlinkTelegram() {
    const QString path = QStringLiteral("/api/user/telegram-link");
    co_return co_await ApiClient::del(path);
}

QCoro::Task<NotificationInbox> UserApi::fetchNotifications() {
    const QString path = QStringLiteral("/api/user/notifications");
    // An inbox may hold thousands of messages: each becomes its record while the reply is read.
    const auto reader = std::make_shared<NotificationInboxReader>();
    // The lambda holds its own share of the reader, so the reader lives as long as the parser
    // does, even if this coroutine is destroyed first.
    ApiClient::ReplyParser parser = [reader](const QByteArray &utf8) { return reader->parse(utf8); };
    const Json reply = co_await ApiClient::get(path, true, std::move(parser));
    // Must follow the await: the reader holds the messages only once the parser has run over the
    // reply.
    co_return reader->inbox(recordJson::member(reply, "data"));
}

QCoro::Task<Json> UserApi::markNotificationRead(qint64 id) {
    const QString path = QStringLiteral("/api/user/notifications/%1/read").arg(id);
    co_return co_await ApiClient::post(path);
}

QCoro::Task<Json> UserApi::markAllNotificationsRead() {
    const QString path = QStringLiteral("/api/user/notifications/read-all");
    co_return co_await ApiClient::post(path);
}
