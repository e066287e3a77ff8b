/*
 * Handles sign-in, registration, password reset, token refresh and sign-out. A handler reads its
 * fields from the JSON body, checks them in order and throws a BackendError at the first failure,
 * which the route wrapper turns into the error reply. Accounts, tokens, devices and reset codes
 * live in the shared BackendState. Sign-in and registration both end by recording the device and
 * then issuing a token pair. Sign-out is the one route here that needs a bearer token.
 */
#include "backend_reply.h"
#include "backend_routes.h"

#include <QRegularExpression>

#include <algorithm>

using backend_reply::objectBody;
using backend_reply::text;

namespace {

// Used by registration and password reset; their messages spell the number out, so they must
// change with it.
constexpr int kMinimumPasswordLength = 8;

Json tokenData(const BackendState::TokenPair &tokens) {
    return Json{{"accessToken", json::toStd(tokens.accessToken)},
                {"refreshToken", json::toStd(tokens.refreshToken)}};
}

// Extends the token pair with the account, so sign-in and registration replies carry the same
// token members as a refresh reply.
Json signInData(const BackendState::TokenPair &tokens, const BackendAccount &account) {
    Json data = tokenData(tokens);
    data["user"] = account.toJson();
    return data;
}

bool isEmailAddress(const QString &email) {
    static const QRegularExpression kPattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return kPattern.match(email).hasMatch();
}

LocalResponse login(BackendState &state, const LocalRequest &request) {
    const Json body = objectBody(request);
    // The identifier is trimmed but the password is not, so spaces around a password count as part
    // of it.
    const QString identifier = text(body, "identifier").trimmed();
    const QString password = text(body, "password");
    if (identifier.isEmpty() || password.isEmpty())
        throw BackendError(400, QStringLiteral("Identifier and password are required"));
    BackendAccount *account = state.findAccount(identifier);
    // An unknown account and a wrong password get the same answer; that an account is disabled is
    // told only after the password matched.
    if (account == nullptr || account->password != password)
        throw BackendError(401, QStringLiteral("Invalid credentials"));
    if (!account->isActive)
        throw BackendError(403, QStringLiteral("Account is disabled"));
    // Must come before the tokens are issued: at the device limit it throws 403, and then no
    // session is created.
    state.recordDevice(*account, body);
    return backend_reply::ok(signInData(state.issueTokens(*account), *account), QStringLiteral("Logged in"));
}

LocalResponse registerAccount(BackendState &state, const LocalRequest &request) {
    const Json body = objectBody(request);
    // Lowercased before the pattern check, so Ada_1 passes and is stored as ada_1.
    const QString username = text(body, "username").trimmed().toLower();
    const QString email = text(body, "email").trimmed();
    const QString password = text(body, "password");
    if (username.isEmpty() || email.isEmpty() || password.isEmpty())
        throw BackendError(400, QStringLiteral("Username, email and password are required"));
    static const QRegularExpression kUsername(QStringLiteral("^[a-z0-9_]{3,24}$"));
    if (!kUsername.match(username).hasMatch())
        throw BackendError(422, QStringLiteral("Username must be 3-24 letters, numbers or underscore"));
    if (!isEmailAddress(email))
        throw BackendError(422, QStringLiteral("Invalid email address"));
    if (password.size() < kMinimumPasswordLength)
        throw BackendError(422, QStringLiteral("Password must be at least 8 characters"));
    const auto &accounts = state.accounts();
    // Case is ignored here as it is in findAccount; two addresses differing only in case would
    // otherwise make a sign-in ambiguous.
    if (std::any_of(accounts.cbegin(), accounts.cend(), [&](const BackendAccount &existing) {
            return existing.email.compare(email, Qt::CaseInsensitive) == 0;
        }))
        throw BackendError(409, QStringLiteral("Email is already registered"));
    if (std::any_of(accounts.cbegin(), accounts.cend(), [&](const BackendAccount &existing) {
            return existing.username.compare(username, Qt::CaseInsensitive) == 0;
        }))
        throw BackendError(409, QStringLiteral("Username is already taken"));
    BackendAccount &account = state.addAccount(email, username, password);
    state.recordDevice(account, body);
    return backend_reply::ok(signInData(state.issueTokens(account), account),
                             QStringLiteral("Account created"), 201);
}

LocalResponse forgotPassword(BackendState &state, const LocalRequest &request) {
    const Json body = objectBody(request);
    const QString email = text(body, "email").trimmed();
    if (!isEmailAddress(email))
        throw BackendError(422, QStringLiteral("Invalid email address"));
    // The answer is the same whether or not the address has an account, so it reveals none.
    const BackendAccount *account = state.findAccount(email);
    // findAccount also matches usernames, so the email is compared again to be sure the match came
    // from the address.
    if (account != nullptr && account->email.compare(email, Qt::CaseInsensitive) == 0)
        state.createResetCode(account->email);
    return backend_reply::ok(nullptr,
                             QStringLiteral("If an account exists for this address, a code has been sent"));
}

LocalResponse resetPassword(BackendState &state, const LocalRequest &request) {
    const Json body = objectBody(request);
    const QString email = text(body, "email").trimmed();
    const QString code = text(body, "code").trimmed();
    const QString newPassword = text(body, "newPassword");
    if (email.isEmpty() || code.isEmpty() || newPassword.isEmpty())
        throw BackendError(400, QStringLiteral("Email, code and new password are required"));
    // Checked before the code is consumed, so a password that is too short leaves the code usable
    // for another try.
    if (newPassword.size() < kMinimumPasswordLength)
        throw BackendError(422, QStringLiteral("Password must be at least 8 characters"));
    BackendAccount *account = state.findAccount(email);
    // The order of the conditions matters: the code is consumed last, once the account is known to
    // exist and to match by email. All three failures give the same answer.
    if (account == nullptr || account->email.compare(email, Qt::CaseInsensitive) != 0 ||
        !state.consumeResetCode(account->email, code))
        throw BackendError(400, QStringLiteral("Invalid or expired code"));
    account->password = newPassword;
    // Sessions opened with the old password end with it.
    state.revokeTokensOf(account->id);
    return backend_reply::ok(Json{{"message", "Your password has been reset. You can now sign in."}},
                             QStringLiteral("Password reset"));
}

LocalResponse refresh(BackendState &state, const LocalRequest &request) {
    const Json body = objectBody(request);
    return backend_reply::ok(tokenData(state.refresh(text(body, "refreshToken"))),
                             QStringLiteral("Token refreshed"));
}

LocalResponse logout(BackendState &state, const LocalRequest &request, BackendAccount &account) {
    // The body is optional. Without one only the access token ends; a body that is not a JSON
    // object is answered with 400 before anything is revoked.
    if (!request.body.isEmpty()) {
        const QString refreshToken = text(objectBody(request), "refreshToken");
        // The account id is passed along so that a caller can end only a refresh token of its own
        // account.
        if (!refreshToken.isEmpty())
            state.revokeRefreshToken(refreshToken, account.id);
    }
    // Ends just the token this request came with; the account's other sessions stay signed in.
    state.revokeAccessToken(request.bearerToken());
    return backend_reply::ok(nullptr, QStringLiteral("Logged out"));
}

} // namespace

void installBackendAuthRoutes(RouteTable &routes, BackendState &state) {
    using namespace backend_reply;
    routes.add("POST", QStringLiteral("/api/auth/login"),
               route([&state](const LocalRequest &request) { return login(state, request); }));
    routes.add("POST", QStringLiteral("/api/auth/register"),
               route([&state](const LocalRequest &request) { return registerAccount(state, request); }));
    routes.add("POST", QStringLiteral("/api/auth/forgot-password"),
               route([&state](const LocalRequest &request) { return forgotPassword(state, request); }));
    routes.add("POST", QStringLiteral("/api/auth/reset-password"),
               route([&state](const LocalRequest &request) { return resetPassword(state, request); }));
    routes.add("POST", QStringLiteral("/api/auth/refresh"),
               route([&state](const LocalRequest &request) { return refresh(state, request); }));
    routes.add("POST", QStringLiteral("/api/auth/logout"),
               authorised(state, [&state](const LocalRequest &request, BackendAccount &account) {
                   return logout(state, request, account);
               }));
}
