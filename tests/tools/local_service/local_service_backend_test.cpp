/*
 * Exercises the local service's account API over real HTTPS requests and checks both the answers
 * and the state they leave behind. Requests go through the fixture's call helper, or straight
 * through fetch when a test needs a header or body that fetchJson cannot produce. The tests reach
 * into service.backend() for what a client could not do or see, such as expiring a token, reading
 * a mailed reset code or counting accounts. Tokens taken from one answer are fed into later
 * requests, so the order of steps within a test matters.
 */
#include "https_client.h"
#include "local_service/local_service.h"

#include <gtest/gtest.h>

#include <QCoroTask>

namespace {

// GoogleTest builds a new fixture object for each test, so added accounts, changed passwords and
// expired tokens in one test do not reach the next. Tests may therefore rely on starting with the
// demo account alone.
class LocalServiceBackend : public ::testing::Test {
protected:
    void SetUp() override { service.start(); }

    // Blocks the test body by running an event loop until the exchange is finished, so tests read
    // as plain sequential code. A null body sends no content and an empty bearer sends no
    // authorization header, which is how the tests make requests without a session.
    HttpsReply call(const QByteArray &method, const QString &path, const Json &body = nullptr,
                    const QString &bearer = {}) {
        return QCoro::waitFor(fetchJson(method, service.url(path), {service.caCertificate()}, body, bearer));
    }

    // Signs in over HTTP and returns both tokens. A refused sign-in fails the EXPECT but does not
    // stop the test: the error envelope has no "data", so the defaults give two empty strings.
    // Callers that depend on the tokens can check for emptiness. For sign-ins that should be
    // refused, tests use call instead.
    BackendState::TokenPair signIn(const QString &identifier, const QString &password,
                                   const Json &extra = Json::object()) {
        Json body{{"identifier", identifier.toStdString()}, {"password", password.toStdString()}};
        // Keys in extra are added to the credentials and would replace one of the same name; the
        // device test passes its deviceId this way.
        body.update(extra);
        const HttpsReply reply = call("POST", QStringLiteral("/api/auth/login"), body);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        const Json data = reply.json().value("data", Json::object());
        return {QString::fromStdString(data.value("accessToken", "")),
                QString::fromStdString(data.value("refreshToken", ""))};
    }

    LocalService service;
    // Initialised from service, so it must stay declared below it: members are initialised in
    // declaration order.
    const QString demoPassword = service.backend().options().demoPassword;
};

// Compares the whole body, so an additional field in the error envelope fails as surely as a
// different message. The raw body is printed on failure.
void expectError(const HttpsReply &reply, int status, const std::string &message) {
    EXPECT_EQ(reply.status, status);
    const Json body = reply.json();
    EXPECT_EQ(body, (Json{{"success", false}, {"message", message}})) << reply.body.toStdString();
}

} // namespace

// Follows one session from sign-in through expiry to renewal. The steps build on each other, hence
// the ASSERTs where a later request would be meaningless without the earlier result.
TEST_F(LocalServiceBackend, SessionExpiresAndRefreshRestoresIt) {
    const BackendState::TokenPair tokens = signIn(QStringLiteral("demo@zelmo.test"), demoPassword);
    ASSERT_FALSE(tokens.accessToken.isEmpty());
    ASSERT_FALSE(tokens.refreshToken.isEmpty());

    HttpsReply me = call("GET", QStringLiteral("/api/user/me"), nullptr, tokens.accessToken);
    ASSERT_EQ(me.status, 200);
    const Json user = me.json();
    EXPECT_EQ(user["success"], true);
    EXPECT_EQ(user["data"]["email"], "demo@zelmo.test");
    EXPECT_EQ(user["data"]["username"], "demo");
    EXPECT_EQ(user["data"]["plan"]["planType"], "pro");
    EXPECT_TRUE(user["data"]["planExpiresAt"].is_string());
    EXPECT_EQ(user["data"]["isActive"], true);

    // Ends the access token without waiting for its lifetime to pass. The answer has to say "Token
    // expired", not the "Invalid token" given for an unknown one, and the refresh token has to
    // survive for the next step.
    service.backend().expireAccessToken(tokens.accessToken);
    expectError(call("GET", QStringLiteral("/api/user/me"), nullptr, tokens.accessToken), 401,
                "Token expired");

    const HttpsReply refreshed = call("POST", QStringLiteral("/api/auth/refresh"),
                                      Json{{"refreshToken", tokens.refreshToken.toStdString()}});
    ASSERT_EQ(refreshed.status, 200);
    const QString newAccess =
        QString::fromStdString(refreshed.json()["data"]["accessToken"].get<std::string>());
    // A renewal that handed back the expired token would otherwise only show up as a puzzling 401
    // further down.
    EXPECT_NE(newAccess, tokens.accessToken);
    EXPECT_TRUE(refreshed.json()["data"]["refreshToken"].is_string());

    me = call("GET", QStringLiteral("/api/user/me"), nullptr, newAccess);
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.json()["data"]["email"], "demo@zelmo.test");
    // The client keeps the refresh token of its sign-in, so a refresh leaves it usable.
    EXPECT_TRUE(service.backend().isRefreshTokenValid(tokens.refreshToken));
}

TEST_F(LocalServiceBackend, ExpiringAllTokensEndsEverySession) {
    const QString first = signIn(QStringLiteral("demo"), demoPassword).accessToken;
    // The second session is issued directly in the backend, without a login request, so the test
    // covers tokens from both sources.
    const QString second = service.backend().issueTokens(service.backend().demoAccount()).accessToken;
    service.backend().expireAllAccessTokens();
    for (const QString &token : {first, second})
        EXPECT_EQ(call("GET", QStringLiteral("/api/user/me"), nullptr, token).status, 401);
    // Tokens issued afterwards live their normal span.
    const QString fresh = signIn(QStringLiteral("demo"), demoPassword).accessToken;
    EXPECT_EQ(call("GET", QStringLiteral("/api/user/me"), nullptr, fresh).status, 200);
}

// Checks that a request without a usable token gets 401 with a message telling a missing
// authorization from an unknown token.
TEST_F(LocalServiceBackend, UnauthorisedRequestsGetTheErrorEnvelope) {
    struct Case {
        const char *name;
        QByteArray authorization;
        std::string message;
    };
    // Only the Bearer scheme counts as authorization: the Basic header is answered as if no header
    // had been sent, while a Bearer header with an unknown value reaches the token lookup and gets
    // a message of its own.
    const QList<Case> cases = {
        {"no header", {}, "Authorization required"},
        {"unknown token", "Bearer zat_unknown", "Invalid token"},
        {"other scheme", "Basic ZGVtbzpkZW1v", "Authorization required"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpsCall request;
        request.url = service.url(QStringLiteral("/api/user/me"));
        // The header goes in raw because HttpsCall::bearer would put "Bearer " in front of it,
        // which rules out the Basic case. The first case leaves the header out altogether instead
        // of sending it empty.
        if (!c.authorization.isEmpty())
            request.headers.append({"authorization", c.authorization});
        expectError(QCoro::waitFor(fetch(request, {service.caCertificate()})), 401, c.message);
    }
}

TEST_F(LocalServiceBackend, SignInFailuresCarryTheBackendMessages) {
    // addAccount returns a reference to the stored account, so clearing isActive here changes what
    // the login handler sees.
    service.backend()
        .addAccount(QStringLiteral("off@zelmo.test"), QStringLiteral("off"), QStringLiteral("password-1"))
        .isActive = false;
    struct Case {
        const char *name;
        Json body;
        int status;
        std::string message;
    };
    // A wrong password and an unknown user share one answer, so a caller cannot tell which part
    // was wrong. An identifier of blanks counts as empty, and a numeric password counts as missing
    // even though it has eight digits. The disabled account sends its correct password, which
    // makes the 403 come from its state alone. The last body is valid JSON but an array, and is
    // refused before any field is looked at.
    const QList<Case> cases = {
        {"wrong password", Json{{"identifier", "demo@zelmo.test"}, {"password", "wrong-pass"}}, 401,
         "Invalid credentials"},
        {"unknown user", Json{{"identifier", "nobody"}, {"password", "whatever1"}}, 401,
         "Invalid credentials"},
        {"empty identifier", Json{{"identifier", "  "}, {"password", "whatever1"}}, 400,
         "Identifier and password are required"},
        {"password of another type", Json{{"identifier", "demo"}, {"password", 12345678}}, 400,
         "Identifier and password are required"},
        {"disabled account", Json{{"identifier", "off"}, {"password", "password-1"}}, 403,
         "Account is disabled"},
        {"not an object", Json::array({"demo"}), 400, "Invalid JSON body"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectError(call("POST", QStringLiteral("/api/auth/login"), c.body), c.status, c.message);
    }
    // Identifiers match the e-mail in any letter case, and the username.
    EXPECT_FALSE(signIn(QStringLiteral("DEMO@Zelmo.Test"), demoPassword).accessToken.isEmpty());
}

// Revoking a refresh token stops renewal but leaves the access token issued with it working until
// it ends by itself.
TEST_F(LocalServiceBackend, RevokedRefreshTokenCannotRenew) {
    const BackendState::TokenPair tokens = signIn(QStringLiteral("demo"), demoPassword);
    service.backend().revokeRefreshToken(tokens.refreshToken);
    expectError(call("POST", QStringLiteral("/api/auth/refresh"),
                     Json{{"refreshToken", tokens.refreshToken.toStdString()}}),
                401, "Invalid or expired refresh token");
    // A body without the field gets the same 401 and message as a revoked token, not a 400.
    expectError(call("POST", QStringLiteral("/api/auth/refresh"), Json::object()), 401,
                "Invalid or expired refresh token");
    // The access token is untouched by that.
    EXPECT_EQ(call("GET", QStringLiteral("/api/user/me"), nullptr, tokens.accessToken).status, 200);
}

// Logging out with the refresh token in the body ends both halves of the session; the refresh
// token is checked in the backend because no request shows its state without using it.
TEST_F(LocalServiceBackend, LogoutEndsTheSession) {
    const BackendState::TokenPair tokens = signIn(QStringLiteral("demo"), demoPassword);
    const HttpsReply reply =
        call("POST", QStringLiteral("/api/auth/logout"),
             Json{{"refreshToken", tokens.refreshToken.toStdString()}}, tokens.accessToken);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json()["success"], true);
    EXPECT_EQ(call("GET", QStringLiteral("/api/user/me"), nullptr, tokens.accessToken).status, 401);
    EXPECT_FALSE(service.backend().isRefreshTokenValid(tokens.refreshToken));

    // Without a body only the access token ends; logout itself needs a session.
    const BackendState::TokenPair other = signIn(QStringLiteral("demo"), demoPassword);
    EXPECT_EQ(call("POST", QStringLiteral("/api/auth/logout"), nullptr, other.accessToken).status, 200);
    EXPECT_TRUE(service.backend().isRefreshTokenValid(other.refreshToken));
    // Neither body nor bearer is sent here, so the refusal comes from the missing session.
    EXPECT_EQ(call("POST", QStringLiteral("/api/auth/logout")).status, 401);
}

// The session that logs out belongs to the demo account, while the refresh token in the body
// belongs to another one. The token must outlive the call; the status of the logout itself is left
// unchecked.
TEST_F(LocalServiceBackend, LogoutCannotRevokeAnotherAccountsRefreshToken) {
    BackendAccount &other = service.backend().addAccount(QStringLiteral("b@zelmo.test"),
                                                         QStringLiteral("bee"), QStringLiteral("password-2"));
    const QString foreign = service.backend().issueTokens(other).refreshToken;
    const QString access = signIn(QStringLiteral("demo"), demoPassword).accessToken;
    call("POST", QStringLiteral("/api/auth/logout"), Json{{"refreshToken", foreign.toStdString()}}, access);
    EXPECT_TRUE(service.backend().isRefreshTokenValid(foreign));
}

// Registration returns usable tokens, so no login request follows it. The new account starts on
// the free plan and already holds the device named in the request.
TEST_F(LocalServiceBackend, RegistrationSignsTheNewUserIn) {
    const Json body{{"username", " New_User "}, {"email", "new@zelmo.test"}, {"password", "long-enough"},
                    {"deviceId", "zelmo-0123"}, {"deviceName", "PC"},        {"name", "PC"},
                    {"platform", "windows"}};
    const HttpsReply reply = call("POST", QStringLiteral("/api/auth/register"), body);
    ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
    const QString access = QString::fromStdString(reply.json()["data"]["accessToken"].get<std::string>());
    const Json me = call("GET", QStringLiteral("/api/user/me"), nullptr, access).json()["data"];
    // The name was sent as " New_User ": the blanks around it are cut off and the letters lowered
    // before it is stored.
    EXPECT_EQ(me["username"], "new_user");
    EXPECT_EQ(me["email"], "new@zelmo.test");
    EXPECT_EQ(me["plan"]["planType"], "free");
    // Has to be an ASSERT, since the next line dereferences the pointer returned for the same
    // name.
    ASSERT_NE(service.backend().findAccount(QStringLiteral("new_user")), nullptr);
    EXPECT_EQ(service.backend().findAccount(QStringLiteral("new_user"))->devices.size(), 1);
}

TEST_F(LocalServiceBackend, RegistrationRefusals) {
    struct Case {
        const char *name;
        Json body;
        int status;
        std::string message;
    };
    // The status tells the kinds of refusal apart: 409 for a value already in use, 422 for one of
    // the wrong form, 400 for a missing field. Both taken values differ from the stored ones in
    // letter case, so the comparison must ignore it. "a-b-c" has five characters, within the 3-24
    // range, which leaves the hyphen as the only reason to refuse it. The short password has seven
    // characters, one below the minimum.
    const QList<Case> cases = {
        {"e-mail taken",
         Json{{"username", "fresh"}, {"email", "Demo@zelmo.test"}, {"password", "long-enough"}}, 409,
         "Email is already registered"},
        {"username taken",
         Json{{"username", "DEMO"}, {"email", "fresh@zelmo.test"}, {"password", "long-enough"}}, 409,
         "Username is already taken"},
        {"username with a hyphen",
         Json{{"username", "a-b-c"}, {"email", "x@zelmo.test"}, {"password", "long-enough"}}, 422,
         "Username must be 3-24 letters, numbers or underscore"},
        {"e-mail without a domain",
         Json{{"username", "abc"}, {"email", "x@zelmo"}, {"password", "long-enough"}}, 422,
         "Invalid email address"},
        {"short password", Json{{"username", "abc"}, {"email", "x@zelmo.test"}, {"password", "1234567"}}, 422,
         "Password must be at least 8 characters"},
        {"missing field", Json{{"username", "abc"}, {"password", "long-enough"}}, 400,
         "Username, email and password are required"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectError(call("POST", QStringLiteral("/api/auth/register"), c.body), c.status, c.message);
    }
    // Only the demo account is left, so none of the refused registrations stored anything before
    // failing.
    EXPECT_EQ(service.backend().accounts().size(), 1u);
}

// A new account is on the free plan, which allows one device. Devices are told apart by deviceId:
// "zelmo-a" takes the only place and may return, "zelmo-b" would be the second and is refused.
TEST_F(LocalServiceBackend, DeviceLimitOfThePlanIsEnforced) {
    service.backend().addAccount(QStringLiteral("one@zelmo.test"), QStringLiteral("one"),
                                 QStringLiteral("password-1"));
    EXPECT_FALSE(signIn(QStringLiteral("one"), QStringLiteral("password-1"), Json{{"deviceId", "zelmo-a"}})
                     .accessToken.isEmpty());
    // The same device signs in again; another one exceeds the free plan's single device.
    EXPECT_FALSE(signIn(QStringLiteral("one"), QStringLiteral("password-1"), Json{{"deviceId", "zelmo-a"}})
                     .accessToken.isEmpty());
    expectError(call("POST", QStringLiteral("/api/auth/login"),
                     Json{{"identifier", "one"}, {"password", "password-1"}, {"deviceId", "zelmo-b"}}),
                403, "Device limit reached for this plan");
}

// Walks through a password reset, with two failed attempts before the one that succeeds. The
// access token is fetched first so that the end of the test can show what the reset does to a
// session already open.
TEST_F(LocalServiceBackend, PasswordResetWithTheMailedCode) {
    const QString oldAccess = signIn(QStringLiteral("demo"), demoPassword).accessToken;
    HttpsReply reply =
        call("POST", QStringLiteral("/api/auth/forgot-password"), Json{{"email", "demo@zelmo.test"}});
    ASSERT_EQ(reply.status, 200);
    // The code is read from the backend in place of a mailbox.
    const std::optional<QString> code = service.backend().resetCode(QStringLiteral("demo@zelmo.test"));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->size(), 6);

    // Picks a code sure to differ from the real one: normally "000000", but "111111" should the
    // real code happen to be "000000". A fixed value could match by chance and make the next check
    // fail.
    const QString wrong =
        *code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    expectError(call("POST", QStringLiteral("/api/auth/reset-password"),
                     Json{{"email", "demo@zelmo.test"},
                          {"code", wrong.toStdString()},
                          {"newPassword", "brand-new-1"}}),
                400, "Invalid or expired code");
    // The right code with a password that is too short is refused for the password, and the code
    // must remain valid, because the next request succeeds with it. The wrong guess before it has
    // not used the code up either.
    expectError(
        call("POST", QStringLiteral("/api/auth/reset-password"),
             Json{{"email", "demo@zelmo.test"}, {"code", code->toStdString()}, {"newPassword", "short"}}),
        422, "Password must be at least 8 characters");

    reply = call(
        "POST", QStringLiteral("/api/auth/reset-password"),
        Json{{"email", "demo@zelmo.test"}, {"code", code->toStdString()}, {"newPassword", "brand-new-1"}});
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.json()["data"]["message"].is_string());

    // call is used because signIn expects a 200. The old password must stop working, the new one
    // must be accepted, and the token from before the reset must have ended too.
    EXPECT_EQ(call("POST", QStringLiteral("/api/auth/login"),
                   Json{{"identifier", "demo"}, {"password", demoPassword.toStdString()}})
                  .status,
              401);
    EXPECT_FALSE(signIn(QStringLiteral("demo"), QStringLiteral("brand-new-1")).accessToken.isEmpty());
    EXPECT_EQ(call("GET", QStringLiteral("/api/user/me"), nullptr, oldAccess).status, 401);
    // The code is used up.
    EXPECT_EQ(
        call(
            "POST", QStringLiteral("/api/auth/reset-password"),
            Json{{"email", "demo@zelmo.test"}, {"code", code->toStdString()}, {"newPassword", "another-one"}})
            .status,
        400);
}

// The first code is copied before it expires, since the backend stops returning it afterwards.
// Sending the copy then shows that expiry is enforced on the request as well as hidden in the
// lookup.
TEST_F(LocalServiceBackend, AnExpiredCodeIsRefusedAndANewOneWorks) {
    const Json request{{"email", "demo@zelmo.test"}};
    ASSERT_EQ(call("POST", QStringLiteral("/api/auth/forgot-password"), request).status, 200);
    const std::optional<QString> first = service.backend().resetCode(QStringLiteral("demo@zelmo.test"));
    ASSERT_TRUE(first);
    service.backend().expireAllResetCodes();
    EXPECT_FALSE(service.backend().resetCode(QStringLiteral("demo@zelmo.test")));
    expectError(call("POST", QStringLiteral("/api/auth/reset-password"),
                     Json{{"email", "demo@zelmo.test"},
                          {"code", first->toStdString()},
                          {"newPassword", "brand-new-1"}}),
                400, "Invalid or expired code");

    ASSERT_EQ(call("POST", QStringLiteral("/api/auth/forgot-password"), request).status, 200);
    // Asked for in capitals although the request used small letters: codes are found by address in
    // any letter case.
    const std::optional<QString> second = service.backend().resetCode(QStringLiteral("DEMO@zelmo.test"));
    ASSERT_TRUE(second);
    EXPECT_EQ(call("POST", QStringLiteral("/api/auth/reset-password"),
                   Json{{"email", "demo@zelmo.test"},
                        {"code", second->toStdString()},
                        {"newPassword", "brand-new-1"}})
                  .status,
              200);
}

// Known and unknown addresses must get the same status and the same body, byte for byte. The
// difference is visible only inside the backend, where no code exists for the unknown address.
TEST_F(LocalServiceBackend, ForgotPasswordRevealsNoAccounts) {
    const HttpsReply known =
        call("POST", QStringLiteral("/api/auth/forgot-password"), Json{{"email", "demo@zelmo.test"}});
    const HttpsReply unknown =
        call("POST", QStringLiteral("/api/auth/forgot-password"), Json{{"email", "nobody@zelmo.test"}});
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(unknown.body, known.body);
    EXPECT_FALSE(service.backend().resetCode(QStringLiteral("nobody@zelmo.test")));
    // Malformed input may be refused openly, as that depends on the text alone and not on which
    // accounts exist.
    expectError(call("POST", QStringLiteral("/api/auth/forgot-password"), Json{{"email", "no-at-sign"}}), 422,
                "Invalid email address");
}

// Reports are accepted without a bearer, so a crash can be reported before anyone has signed in.
TEST_F(LocalServiceBackend, CrashReportsAreRecordedAsSent) {
    const Json report{{"platform", "windows"},
                      {"appVersion", "1.3.1"},
                      {"message", "boom"},
                      {"fatal", true},
                      {"context", {{"library", "app"}}}};
    const HttpsReply reply = call("POST", QStringLiteral("/api/app/crash"), report);
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.json()["success"], true);
    ASSERT_EQ(service.backend().crashReports().size(), 1);
    EXPECT_EQ(service.backend().crashReports().first().dump(), report.dump()); // key order kept

    // Built by hand because fetchJson can only send a serialised Json value, which would be well
    // formed. The refused text must not be recorded, so the count stays at one.
    HttpsCall notJson;
    notJson.method = "POST";
    notJson.url = service.url(QStringLiteral("/api/app/crash"));
    notJson.body = "{broken";
    EXPECT_EQ(QCoro::waitFor(fetch(notJson, {service.caCertificate()})).status, 400);
    EXPECT_EQ(service.backend().crashReports().size(), 1);
}
