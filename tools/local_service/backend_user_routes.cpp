/*
 * Answers the signed-in user's requests: profile, account deletion, subscription addresses,
 * password change, Telegram link and notifications. Each handler is registered through
 * authorised(), which hands it a BackendAccount, so none looks up a token itself. Handlers read or
 * change that account in place and wrap the result in ok(), while refusals are thrown as
 * BackendError. The account lives in the shared BackendState, so a change made by one request
 * shows in the next.
 */
#include "backend_reply.h"
#include "backend_routes.h"

#include <QRandomGenerator>

using backend_reply::authorised;
using backend_reply::objectBody;
using backend_reply::ok;
using backend_reply::text;

namespace {

// The refusal text in changePassword spells this number out, so the two have to change together.
constexpr int kMinimumPasswordLength = 8;
constexpr int kLinkCodeLifetimeSeconds = 10 * 60;

// Both values go into one arg() call, so a percent sequence in the Host header is not mistaken for
// the second placeholder. The two addresses differ only in the query.
Json subscription(const LocalRequest &request, const BackendAccount &account) {
    // The address names this service as the client reached it, so it stays on this machine.
    const QString base = QStringLiteral("https://%1/sub/%2")
                             .arg(QString::fromUtf8(request.header("host")), account.subscriptionId);
    return Json{{"subId", json::toStd(account.subscriptionId)},
                {"subUrl", json::toStd(base)},
                {"subUrlSingbox", json::toStd(base + QStringLiteral("?format=singbox"))}};
}

// Checks run from presence to correctness to length, and the account is touched only after the
// last one, so a refused request leaves the old password working.
LocalResponse changePassword(const LocalRequest &request, BackendAccount &account) {
    const Json body = objectBody(request);
    const QString current = text(body, "currentPassword");
    const QString next = text(body, "newPassword");
    if (current.isEmpty() || next.isEmpty())
        throw BackendError(400, QStringLiteral("Current and new password are required"));
    if (current != account.password)
        throw BackendError(400, QStringLiteral("Current password is incorrect"));
    // size() counts UTF-16 units: seven letters are refused and eight pass, while a character
    // outside the basic plane counts as two.
    if (next.size() < kMinimumPasswordLength)
        throw BackendError(422, QStringLiteral("Password must be at least 8 characters"));
    // Only the password changes; tokens already issued are not touched here.
    account.password = next;
    return ok(nullptr, QStringLiteral("Password changed"));
}

// Both branches return the same three keys, so a client can read username and firstName without
// first testing that they exist.
Json telegramLink(const BackendAccount &account) {
    if (!account.telegram)
        return Json{{"linked", false}, {"username", nullptr}, {"firstName", nullptr}};
    return Json{{"linked", true},
                {"username", json::toStd(account.telegram->username)},
                {"firstName", json::toStd(account.telegram->firstName)}};
}

// Keeps the account's own order, newest first, and counts unread entries in the same pass: three
// notifications of which one has readAt give unread 2. Starting from Json::array() makes an empty
// inbox [] rather than null.
Json inbox(const BackendAccount &account) {
    Json list = Json::array();
    int unread = 0;
    for (const BackendNotification &notification : account.notifications) {
        list.push_back(notification.toJson());
        if (!notification.readAt)
            ++unread;
    }
    Json reply = Json::object();
    reply["notifications"] = std::move(list);
    reply["unread"] = unread;
    return reply;
}

// Searches the given account alone, so an id belonging to another account ends in the same 404 as
// one that does not exist.
LocalResponse markRead(const LocalRequest &request, BackendAccount &account) {
    bool valid = false;
    // toLongLong yields 0 for text such as "12x", so the flag is needed to keep bad input from
    // matching a notification whose id is 0.
    const qint64 id = request.param(QStringLiteral("id")).toLongLong(&valid);
    for (BackendNotification &notification : account.notifications) {
        if (valid && notification.id == id) {
            // A repeated call still succeeds but keeps the time of the first reading.
            if (!notification.readAt)
                notification.readAt = BackendState::now();
            return ok(nullptr, QStringLiteral("Notification marked as read"));
        }
    }
    throw BackendError(404, QStringLiteral("Notification not found"));
}

} // namespace

void installBackendUserRoutes(RouteTable &routes, BackendState &state) {
    routes.add("GET", QStringLiteral("/api/user/me"),
               authorised(state, [](const LocalRequest &, BackendAccount &account) {
                   return ok(account.toJson());
               }));
    routes.add("DELETE", QStringLiteral("/api/user/me"),
               authorised(state, [&state](const LocalRequest &, BackendAccount &account) {
                   // The account keeps its place in the state after deletion, so the reference
                   // held here stays valid until the handler returns.
                   state.deleteAccount(account);
                   return ok(nullptr, QStringLiteral("Account deleted"));
               }));
    routes.add("GET", QStringLiteral("/api/user/subscription"),
               authorised(state, [](const LocalRequest &request, BackendAccount &account) {
                   return ok(subscription(request, account));
               }));
    routes.add("PATCH", QStringLiteral("/api/user/password"), authorised(state, changePassword));
    routes.add(
        "POST", QStringLiteral("/api/user/telegram-link-code"),
        authorised(state, [](const LocalRequest &, BackendAccount &) {
            // bounded() gives 0 to 99999999, and zero padding keeps the code at eight digits: 4217
            // becomes 00004217.
            const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(100000000), 8,
                                                          10, QLatin1Char('0'));
            return ok(Json{{"code", json::toStd(code)}, {"expiresInSeconds", kLinkCodeLifetimeSeconds}},
                      QStringLiteral("Link code created"));
        }));
    routes.add("GET", QStringLiteral("/api/user/telegram-link"),
               authorised(state, [](const LocalRequest &, BackendAccount &account) {
                   return ok(telegramLink(account));
               }));
    routes.add("DELETE", QStringLiteral("/api/user/telegram-link"),
               authorised(state, [](const LocalRequest &, BackendAccount &account) {
                   // Resetting an empty optional does nothing, so unlinking twice gives the same
                   // answer.
                   account.telegram.reset();
                   return ok(nullptr, QStringLiteral("Telegram unlinked"));
               }));
    routes.add(
        "GET", QStringLiteral("/api/user/notifications"),
        authorised(state, [](const LocalRequest &, BackendAccount &account) { return ok(inbox(account)); }));
    routes.add("POST", QStringLiteral("/api/user/notifications/:id/read"), authorised(state, markRead));
    routes.add("POST", QStringLiteral("/api/user/notifications/read-all"),
               authorised(state, [](const LocalRequest &, BackendAccount &account) {
                   // Taken once before the loop, so notifications marked by one call share the
                   // same time; those read earlier keep theirs.
                   const DateTime now = BackendState::now();
                   for (BackendNotification &notification : account.notifications) {
                       if (!notification.readAt)
                           notification.readAt = now;
                   }
                   return ok(nullptr, QStringLiteral("All notifications marked as read"));
               }));
}
