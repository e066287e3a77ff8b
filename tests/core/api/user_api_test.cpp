/*
 * Exercises the user calls against the test service and checks three things: the request sent, the
 * value read from the reply, and the change left in the backend's account or the token storage.
 * Most tests sign in first, since the calls carry the stored access token. Replies come from the
 * backend's own state, or from an override when a test needs a shape the backend would not give.
 * Failures are caught by type, because callers tell a refused request from a malformed reply that
 * way.
 */
#include "core/api/user_api.h"

#include "backend_test.h"

#include "core/api/api_exception.h"
#include "core/common/app_error.h"
#include "support/qstring_printer.h"

#include <functional>

namespace {

class UserApiTest : public BackendTest {};

// One row of the request table: the call to make and the request it must produce.
struct RequestCase {
    const char *name;
    // A function and not a ready task, so that the request starts inside the loop, after that pass
    // has signed in and set up its route.
    std::function<QCoro::Task<void>()> call;
    QByteArray method;
    QString path;
    QByteArray body; // exactly as sent; empty: none
};

// Gives calls with different result types the one task type that the table can hold. The task is
// taken by value and moved into the coroutine, which keeps it alive across the suspension; a
// failure still passes through to the awaiter.
template <typename T> QCoro::Task<void> ignoringResult(QCoro::Task<T> task) {
    co_await std::move(task);
}

// The call's ApiException; a test failure when it succeeds or fails otherwise.
template <typename T> std::optional<ApiException> apiFailureOf(QCoro::Task<T> task) {
    try {
        test::waitFor(std::move(task));
        // ADD_FAILURE does not leave the function, so control goes on to the empty result below.
        ADD_FAILURE() << "succeeded";
    } catch (const ApiException &error) {
        return error;
    } catch (const std::exception &error) {
        ADD_FAILURE() << "failed with another error: " << error.what();
    }
    // Callers must test the result before using it: it is empty after either recorded failure.
    return std::nullopt;
}

} // namespace

TEST_F(UserApiTest, EveryCallSendsItsMethodPathBearerAndBody) {
    const QList<RequestCase> cases = {
        {"fetchMe", [] { return ignoringResult(UserApi::fetchMe()); }, "GET", "/api/user/me", {}},
        {"fetchSubscription",
         [] { return ignoringResult(UserApi::fetchSubscription()); },
         "GET",
         "/api/user/subscription",
         {}},
        {"deleteAccount",
         [] { return ignoringResult(UserApi::deleteAccount()); },
         "DELETE",
         "/api/user/me",
         {}},
        {"changePassword",
         [] {
             return ignoringResult(UserApi::changePassword(QStringLiteral("old pässword"), "new-pass-123"));
         },
         "PATCH", "/api/user/password", R"({"currentPassword":"old pässword","newPassword":"new-pass-123"})"},
        {"createTelegramLinkCode",
         [] { return ignoringResult(UserApi::createTelegramLinkCode()); },
         "POST",
         "/api/user/telegram-link-code",
         {}},
        {"fetchTelegramLink",
         [] { return ignoringResult(UserApi::fetchTelegramLink()); },
         "GET",
         "/api/user/telegram-link",
         {}},
        {"unlinkTelegram",
         [] { return ignoringResult(UserApi::unlinkTelegram()); },
         "DELETE",
         "/api/user/telegram-link",
         {}},
        {"fetchNotifications",
         [] { return ignoringResult(UserApi::fetchNotifications()); },
         "GET",
         "/api/user/notifications",
         {}},
        {"markNotificationRead",
         [] { return ignoringResult(UserApi::markNotificationRead(42)); },
         "POST",
         "/api/user/notifications/42/read",
         {}},
        {"markAllNotificationsRead",
         [] { return ignoringResult(UserApi::markAllNotificationsRead()); },
         "POST",
         "/api/user/notifications/read-all",
         {}},
    };
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected bearer is taken from this pass's sign-in, so a call that sent an older
        // token would be noticed.
        const BackendState::TokenPair tokens = signIn();
        // Every path answers the same, so each call sees a plain success whatever it reads.
        service.addRoute(c.method, c.path, [](const LocalRequest &) {
            return LocalResponse::json(200, Json{{"success", true}, {"message", "OK"}, {"data", nullptr}});
        });
        // Drops what was recorded so far, so that the count of one below covers this call alone.
        service.clearRequests();
        try {
            test::waitFor(c.call());
        } catch (const std::exception &) {
            // Reading a null "data" may fail; only the request matters here.
        }
        // Also protects first(), which must not be called on an empty list.
        ASSERT_EQ(service.requests().size(), 1);
        const LocalRequest &request = service.requests().first();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(QString::fromUtf8(request.target), c.path);
        EXPECT_EQ(request.header("authorization"), "Bearer " + tokens.accessToken.toUtf8());
        // The comparison is exact, so it fixes the key order and the lack of spaces in the JSON,
        // and requires an empty body from the calls that have none.
        EXPECT_EQ(request.body, c.body);
        service.removeRoute(c.method, c.path);
    }
}

TEST_F(UserApiTest, FetchMeReadsTheUserRecord) {
    signIn();
    const UserProfile profile = test::waitFor(UserApi::fetchMe());
    EXPECT_EQ(profile.email, QStringLiteral("demo@zelmo.test"));
    EXPECT_EQ(profile.username, QStringLiteral("demo"));
    EXPECT_TRUE(profile.isPro());
}

TEST_F(UserApiTest, RepliesWhoseDataHasTheWrongTypeFailWithTypeError) {
    signIn();
    // A null "data" is an error for the profile, unlike for the two Telegram reads, which take it
    // as nothing.
    answer("GET", QStringLiteral("/api/user/me"), 200, R"({"success":true,"data":null})");
    EXPECT_THROW(test::waitFor(UserApi::fetchMe()), TypeError);
    // Here the container is wrong, an array where an object is needed; the next reply has the
    // right container but a number under "subUrl".
    answer("GET", QStringLiteral("/api/user/subscription"), 200, R"({"success":true,"data":["subId"]})");
    EXPECT_THROW(test::waitFor(UserApi::fetchSubscription()), TypeError);
    answer("GET", QStringLiteral("/api/user/subscription"), 200, R"({"success":true,"data":{"subUrl":7}})");
    EXPECT_THROW(test::waitFor(UserApi::fetchSubscription()), TypeError);
    // The code must sit under a key of an object, so a bare string is refused even though it is
    // text.
    answer("POST", QStringLiteral("/api/user/telegram-link-code"), 200, R"({"success":true,"data":"123"})");
    EXPECT_THROW(test::waitFor(UserApi::createTelegramLinkCode()), TypeError);
    answer("GET", QStringLiteral("/api/user/telegram-link"), 200, R"({"success":true,"data":[]})");
    EXPECT_THROW(test::waitFor(UserApi::fetchTelegramLink()), TypeError);
    answer("GET", QStringLiteral("/api/user/notifications"), 200, R"({"success":true,"data":3})");
    EXPECT_THROW(test::waitFor(UserApi::fetchNotifications()), TypeError);
}

TEST_F(UserApiTest, SubscriptionHasExactlyTheThreeKeysWithEmptyTextForAMissingOne) {
    const BackendAccount &account = service.backend().demoAccount();
    signIn();
    const QMap<QString, QString> subscription = test::waitFor(UserApi::fetchSubscription());
    // QMap gives its keys in sorted order, so the expected list is alphabetical whatever the order
    // in the reply.
    EXPECT_EQ(subscription.keys(), (QStringList{"subId", "subUrl", "subUrlSingbox"}));
    EXPECT_EQ(subscription.value("subId"), account.subscriptionId);
    EXPECT_EQ(subscription.value("subUrl"),
              service.url(QStringLiteral("/sub/") + account.subscriptionId).toString());
    // The second address must extend the first; what follows the common part is left open.
    EXPECT_TRUE(subscription.value("subUrlSingbox").startsWith(subscription.value("subUrl")));

    answer("GET", QStringLiteral("/api/user/subscription"), 200,
           R"({"success":true,"data":{"subId":"abc","subUrl":"https://sub.example/abc"}})");
    const QMap<QString, QString> partial = test::waitFor(UserApi::fetchSubscription());
    // Comparing whole maps shows that the missing key is present with empty text, and that no
    // fourth key appears.
    EXPECT_EQ(partial, (QMap<QString, QString>{
                           {"subId", "abc"}, {"subUrl", "https://sub.example/abc"}, {"subUrlSingbox", ""}}));
}

TEST_F(UserApiTest, TelegramLinkingCodeStatusAndUnlink) {
    // A reference to the backend's own account: what the test sets here shows up in later replies,
    // and what a call changes can be read back.
    BackendAccount &account = service.backend().demoAccount();
    signIn();
    const QString code = test::waitFor(UserApi::createTelegramLinkCode());
    // Eight is the length that the test backend produces, not a limit of the client, which accepts
    // up to 64 characters in the test of code contents below.
    EXPECT_EQ(code.size(), 8);

    // No link has been made yet, and that state must equal a default-constructed status.
    EXPECT_EQ(test::waitFor(UserApi::fetchTelegramLink()), TelegramLinkStatus{});
    // Linking is done directly on the account, so the next fetch has names to report.
    account.telegram = BackendTelegramLink{QStringLiteral("demo_tg"), QStringLiteral("Dana")};
    const TelegramLinkStatus linked = test::waitFor(UserApi::fetchTelegramLink());
    EXPECT_TRUE(linked.linked);
    EXPECT_EQ(linked.username, QStringLiteral("demo_tg"));
    EXPECT_EQ(linked.firstName, QStringLiteral("Dana"));

    const Json reply = test::waitFor(UserApi::unlinkTelegram());
    EXPECT_EQ(reply["success"], true);
    EXPECT_EQ(reply["message"], "Telegram unlinked");
    // The reply alone would not prove the unlinking, so the account is checked as well.
    EXPECT_FALSE(account.telegram);
}

TEST_F(UserApiTest, TelegramRepliesWithNullDataReadAsNothing) {
    signIn();
    answer("POST", QStringLiteral("/api/user/telegram-link-code"), 200, R"({"success":true,"data":null})");
    // QString equality treats null and empty text alike, so either would pass here.
    EXPECT_EQ(test::waitFor(UserApi::createTelegramLinkCode()), QString());
    answer("GET", QStringLiteral("/api/user/telegram-link"), 200, R"({"success":true,"data":null})");
    const TelegramLinkStatus status = test::waitFor(UserApi::fetchTelegramLink());
    EXPECT_FALSE(status.linked);
    // The names must be absent, not merely empty: an optional holding empty text would count as
    // true.
    EXPECT_FALSE(status.username);
    EXPECT_FALSE(status.firstName);
}

// A link code goes into a Telegram start parameter, which holds ASCII letters, digits, "-" and "_".
TEST_F(UserApiTest, ALinkCodeIsOnlyLettersDigitsHyphensAndUnderscores) {
    signIn();
    // The longest code accepted. The same 64 characters with a "b" added make 65 and must be
    // refused, which fixes the limit from both sides.
    const QByteArray longest(64, 'a');
    // Accepted codes come first and the refused ones after them. The empty code belongs to the
    // accepted ones and reads as empty text. The case ending in \n catches a pattern whose "$"
    // also matches before a final line break, and the letters and digits from other scripts catch
    // a check that asks Unicode for the character class.
    const struct {
        QByteArray data;
        std::optional<QString> code; // none: fails with AppError
    } cases[] = {
        {R"({"code":"K7Q2X9ZA"})", QStringLiteral("K7Q2X9ZA")},
        {R"({"code":"K7Q2-X9ZA"})", QStringLiteral("K7Q2-X9ZA")},
        {R"({"code":"k7_q2_X9"})", QStringLiteral("k7_q2_X9")},
        {R"({"code":"-"})", QStringLiteral("-")},
        {R"({"code":"_"})", QStringLiteral("_")},
        {R"({"code":"-_09azAZ"})", QStringLiteral("-_09azAZ")},
        {R"({"code":")" + longest + R"("})", QString::fromLatin1(longest)},
        {R"({"code":""})", QString()},
        {R"({"code":")" + longest + R"(b"})", std::nullopt},
        {R"({"code":"<h1>Account locked</h1>"})", std::nullopt},
        {R"({"code":"<a href=\"https://127.0.0.1:9\">x</a>"})", std::nullopt},
        {R"({"code":"K7Q2X9ZA\n"})", std::nullopt},
        {R"({"code":"K7Q2 X9ZA"})", std::nullopt},
        {R"({"code":"K7Q2/X9ZA"})", std::nullopt},
        {R"({"code":"K7Q2?X9ZA"})", std::nullopt},
        {R"({"code":"K7Q2&X9ZA"})", std::nullopt},
        {R"({"code":"K7Q2%2DX9"})", std::nullopt},
        {R"({"code":"K7Q2=X9ZA"})", std::nullopt},
        {R"({"code":"K7Q2+X9ZA"})", std::nullopt},
        {R"({"code":"K7Q2.X9ZA"})", std::nullopt},
        {R"({"code":"K7Q2~X9ZA"})", std::nullopt},
        {R"({"code":"K7Q2\u2010X9"})", std::nullopt},       // a hyphen that is not ASCII
        {R"({"code":"K7Q2\uff3fX9"})", std::nullopt},       // a full-width low line
        {R"({"code":"caf\u00e9"})", std::nullopt},          // a letter that is not ASCII
        {R"({"code":"\u041a7Q2"})", std::nullopt},          // a Cyrillic letter
        {R"({"code":"\u0661\u0662\u0663"})", std::nullopt}, // Arabic-Indic digits
        {R"({"code":"\u202eK7Q2"})", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        answer("POST", QStringLiteral("/api/user/telegram-link-code"), 200,
               QByteArray(R"({"success":true,"data":)") + c.data + "}");
        if (c.code) {
            EXPECT_EQ(test::waitFor(UserApi::createTelegramLinkCode()), *c.code);
        } else {
            try {
                const QString code = test::waitFor(UserApi::createTelegramLinkCode());
                // Records the failure without leaving the loop, so one accepted code does not hide
                // the remaining cases.
                ADD_FAILURE() << "accepted " << code.toStdString();
            } catch (const AppError &error) {
                // Matching the full message ties the failure to the code check and not to some
                // other AppError. It also shows that none of the refused text, such as the <h1>
                // markup, is repeated in the message.
                EXPECT_EQ(error.message(),
                          QStringLiteral("The Telegram link code from the server is not a plain code"));
            }
        }
    }
    // One request for each case: a code is neither kept from an earlier call nor asked for again
    // after a refusal.
    EXPECT_EQ(service.requestCount(QStringLiteral("/api/user/telegram-link-code")), int(std::size(cases)));
}

TEST_F(UserApiTest, NotificationsAreListedAndMarkedRead) {
    BackendAccount &account = service.backend().demoAccount();
    signIn();
    const NotificationInbox inbox = test::waitFor(UserApi::fetchNotifications());
    // The account starts with two notifications, the first unread and the second read. The size is
    // asserted because at() needs both to exist.
    ASSERT_EQ(inbox.notifications.size(), 2);
    EXPECT_EQ(inbox.notifications.at(0).title, QStringLiteral("New locations"));
    EXPECT_FALSE(inbox.notifications.at(0).readAt);
    EXPECT_TRUE(inbox.notifications.at(1).readAt);

    // Uses the unread one, since marking the other would change nothing that could be seen.
    const Json reply = test::waitFor(UserApi::markNotificationRead(inbox.notifications.at(0).id));
    EXPECT_EQ(reply["success"], true);
    EXPECT_TRUE(account.notifications.at(0).readAt);

    // No notification has the id 999, so the backend refuses and its own message must reach the
    // caller.
    const std::optional<ApiException> missing = apiFailureOf(UserApi::markNotificationRead(999));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->statusCode, 404);
    EXPECT_EQ(missing->message(), QStringLiteral("Notification not found"));

    // Both earlier notifications are read by now. Without a new unread one, marking all would have
    // nothing to do and the loop below would pass regardless.
    service.backend().addNotification(account, QStringLiteral("Maintenance"), QStringLiteral("Tonight"));
    EXPECT_EQ(test::waitFor(UserApi::markAllNotificationsRead())["success"], true);
    for (const BackendNotification &notification : account.notifications)
        EXPECT_TRUE(notification.readAt) << notification.title.toStdString();
}

TEST_F(UserApiTest, ChangePasswordChecksTheCurrentOne) {
    BackendAccount &account = service.backend().demoAccount();
    signIn();
    // The wrong password is tried first, while the account still has its original one; the success
    // below then also shows that the refused attempt changed nothing.
    const std::optional<ApiException> wrong =
        apiFailureOf(UserApi::changePassword(QStringLiteral("not-it"), QStringLiteral("brand-new-pass")));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->statusCode, 400);
    EXPECT_EQ(wrong->message(), QStringLiteral("Current password is incorrect"));

    const Json reply = test::waitFor(
        UserApi::changePassword(QStringLiteral("zelmo-demo-pass"), QStringLiteral("brand-new-pass")));
    EXPECT_EQ(reply["message"], "Password changed");
    EXPECT_EQ(account.password, QStringLiteral("brand-new-pass"));
}

TEST_F(UserApiTest, DeleteAccountReturnsTheReplyAndEndsTheAccount) {
    signIn();
    const Json reply = test::waitFor(UserApi::deleteAccount());
    // Compares the whole reply, including the null "data", so the caller gets it as sent and not
    // just a part of it.
    EXPECT_EQ(reply, (Json{{"success", true}, {"message", "Account deleted"}, {"data", nullptr}}));
    EXPECT_EQ(service.backend().findAccount(QStringLiteral("demo@zelmo.test")), nullptr);
}

TEST_F(UserApiTest, LogoutSendsTheRefreshTokenAndDeletesTheTokens) {
    // The pair is kept here because logout empties the storage, and the checks below need both
    // tokens.
    const BackendState::TokenPair tokens = signIn();
    test::waitFor(UserApi::logout());

    const std::optional<LocalRequest> request = onlyRequestTo(QStringLiteral("/api/auth/logout"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->header("authorization"), "Bearer " + tokens.accessToken.toUtf8());
    EXPECT_EQ(request->body, R"({"refreshToken":")" + tokens.refreshToken.toUtf8() + R"("})");
    // Logout works on two sides: the backend stops accepting the refresh token, and the client
    // forgets both tokens.
    EXPECT_FALSE(service.backend().isRefreshTokenValid(tokens.refreshToken));
    EXPECT_FALSE(storedAccessToken());
    EXPECT_FALSE(storedRefreshToken());
}

TEST_F(UserApiTest, LogoutWithoutARefreshTokenPostsNoBody) {
    // Tokens are issued directly and just the access token is saved, which gives a signed-in state
    // without a refresh token.
    const BackendState::TokenPair tokens = service.backend().issueTokens(service.backend().demoAccount());
    test::waitFor(TokenStorage::saveAccessToken(tokens.accessToken));
    test::waitFor(UserApi::logout());

    const std::optional<LocalRequest> request = onlyRequestTo(QStringLiteral("/api/auth/logout"));
    ASSERT_TRUE(request);
    // No refresh token means no body at all, rather than a JSON object with an empty value.
    EXPECT_TRUE(request->body.isEmpty());
    EXPECT_FALSE(storedAccessToken());
}

TEST_F(UserApiTest, LogoutNeverFailsAndDeletesTheTokensWhenTheBackendFails) {
    signIn();
    // First kind of failure: the backend answers, but with an error status.
    service.injectFault(QStringLiteral("/api/auth/logout"), Fault::withStatus(503));
    EXPECT_NO_THROW(test::waitFor(UserApi::logout()));
    // The failed request is not repeated.
    EXPECT_EQ(service.requestCount(QStringLiteral("/api/auth/logout")), 1);
    EXPECT_FALSE(storedAccessToken());
    EXPECT_FALSE(storedRefreshToken());

    // The first logout deleted the tokens, so new ones are needed; otherwise the final two checks
    // would pass without proving anything.
    signIn();
    // Second kind of failure: nothing is listening, so there is no HTTP status to read.
    service.stop();
    EXPECT_NO_THROW(test::waitFor(UserApi::logout()));
    EXPECT_FALSE(storedAccessToken());
    EXPECT_FALSE(storedRefreshToken());
}
