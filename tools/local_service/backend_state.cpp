/*
 * Keeps the whole backend in memory: accounts with their devices and notifications, access and
 * refresh tokens, and reset codes. The constructor loads the catalogue and adds the demo account
 * first, which demoAccount relies on. Signing in issues a token pair tied to an account id;
 * authorise later turns the access token back into its account, and refresh exchanges a refresh
 * token for a new pair. Tokens are marked revoked or expired rather than removed. Nothing here
 * takes a lock, so callers must keep calls from overlapping.
 */
#include "backend_state.h"

#include "backend_catalogue.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;

// Backends write times with milliseconds.
DateTime utcNow() {
    // Passing through whole milliseconds drops the finer digits.
    return DateTime::fromMillisecondsSinceEpoch(DateTime::now().millisecondsSinceEpoch(), true);
}

DateTime inSeconds(qint64 seconds) {
    // Negative seconds give a past time. The product needs 64 bits: 90 days are 7,776,000 seconds,
    // or 7,776,000,000,000 microseconds.
    return utcNow().addMicroseconds(seconds * kMicrosPerSecond);
}

Json optionalTime(const std::optional<DateTime> &time) {
    // A time that is not set is written as null, so its key is still present in the reply.
    return time ? Json(json::toStd(time->toUtc().toIso8601String())) : Json(nullptr);
}

QString optionalText(const Json &body, const char *key) {
    // recordDevice may be handed any JSON value, so a body that is not an object simply reads as
    // having no text.
    if (!body.is_object())
        return {};
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? json::fromStd(it->get<std::string>()) : QString();
}

} // namespace

BackendPlan BackendPlan::free() {
    BackendPlan plan;
    plan.id = 1;
    plan.name = QStringLiteral("Free");
    plan.planType = QStringLiteral("free");
    // Matches the limit recordDevice falls back to for an account without a plan.
    plan.deviceLimit = 1;
    plan.trafficGb = 10;
    plan.durationDays = 30;
    plan.priceToman = 0;
    return plan;
}

BackendPlan BackendPlan::pro() {
    BackendPlan plan;
    plan.id = 2;
    plan.name = QStringLiteral("Pro Monthly");
    plan.planType = QStringLiteral("pro");
    plan.deviceLimit = 3;
    plan.trafficGb = 100;
    plan.durationDays = 30;
    plan.priceToman = 249000;
    return plan;
}

Json BackendPlan::toJson() const {
    return Json{{"id", id},
                {"name", json::toStd(name)},
                {"planType", json::toStd(planType)},
                {"trafficGb", trafficGb},
                {"durationDays", durationDays},
                {"priceToman", priceToman},
                {"deviceLimit", deviceLimit}};
}

Json BackendNotification::toJson() const {
    return Json{{"id", id},
                {"title", json::toStd(title)},
                {"body", json::toStd(body)},
                {"createdAt", json::toStd(createdAt.toUtc().toIso8601String())},
                {"readAt", optionalTime(readAt)}};
}

Json BackendDevice::toJson() const {
    return Json{{"id", id},
                {"deviceId", json::toStd(deviceId)},
                {"name", json::toStd(name)},
                {"platform", json::toStd(platform)},
                {"createdAt", json::toStd(createdAt.toUtc().toIso8601String())},
                {"lastSeenAt", json::toStd(lastSeenAt.toUtc().toIso8601String())},
                {"revokedAt", optionalTime(revokedAt)}};
}

// This goes to the client as the user record, so the password, the subscription id, the devices,
// the notifications and the deleted flag are left out.
Json BackendAccount::toJson() const {
    return Json{{"id", id},
                {"email", json::toStd(email)},
                {"username", json::toStd(username)},
                {"plan", plan ? plan->toJson() : Json(nullptr)},
                {"planExpiresAt", optionalTime(planExpiresAt)},
                {"createdAt", json::toStd(createdAt.toUtc().toIso8601String())},
                {"trafficUsedGb", trafficUsedGb},
                {"trafficTotalGb", trafficTotalGb},
                {"isActive", isActive}};
}

BackendState::BackendState(BackendOptions options)
    : _options(std::move(options)), _servers(backend_catalogue::servers()),
      _appVersion(backend_catalogue::appVersion()), _blocklist(backend_catalogue::blocklist()) {
    BackendAccount &demo =
        addAccount(_options.demoEmail, _options.demoUsername, _options.demoPassword, BackendPlan::pro());
    // Replaces the times addAccount has just set, so the demo account looks 90 days old with 21
    // days left of its plan.
    demo.createdAt = inSeconds(-90LL * 24 * 3600);
    demo.planExpiresAt = inSeconds(21LL * 24 * 3600);
    demo.trafficUsedGb = 12.4;
    BackendNotification &welcome =
        addNotification(demo, QStringLiteral("Welcome to Zelmo VPN"),
                        QStringLiteral("Your Pro plan is active. Enjoy the ride."));
    // Set before the next notification is added: that one is prepended to the same list, which may
    // move its items and leave this reference dangling.
    welcome.createdAt = inSeconds(-90LL * 24 * 3600);
    welcome.readAt = inSeconds(-89LL * 24 * 3600);
    addNotification(demo, QStringLiteral("New locations"),
                    QStringLiteral("Helsinki and Dubai are now available to every plan."));
}

BackendAccount &BackendState::demoAccount() {
    // Holds only while the account added by the constructor stays first; deleteAccount keeps to
    // this by marking accounts instead of erasing them.
    return _accounts.front();
}

BackendAccount &BackendState::addAccount(const QString &email, const QString &username,
                                         const QString &password, std::optional<BackendPlan> plan) {
    BackendAccount account;
    account.id = _nextAccountId++;
    account.email = email;
    account.username = username;
    account.password = password;
    account.createdAt = utcNow();
    account.subscriptionId = newToken("sub_");
    if (plan) {
        // The cast keeps the multiplication in 64 bits; a 30-day plan gives 2,592,000 seconds.
        // Without a plan, neither an expiry nor a quota is set here.
        account.planExpiresAt = inSeconds(qint64(plan->durationDays) * 24 * 3600);
        account.trafficTotalGb = plan->trafficGb;
    }
    // Moved only now, because the expiry and the quota above still read the plan.
    account.plan = std::move(plan);
    _accounts.push_back(std::move(account));
    return _accounts.back();
}

BackendAccount *BackendState::findAccount(const QString &identifier) {
    for (BackendAccount &account : _accounts) {
        // Skipping deleted accounts keeps them from signing in or resetting a password.
        if (account.deleted)
            continue;
        if (account.email.compare(identifier, Qt::CaseInsensitive) == 0 ||
            account.username.compare(identifier, Qt::CaseInsensitive) == 0)
            return &account;
    }
    return nullptr;
}

// Unlike findAccount, this also returns deleted accounts. Their tokens are revoked by
// deleteAccount, which is what keeps authorise from reaching them.
BackendAccount *BackendState::accountById(qint64 id) {
    for (BackendAccount &account : _accounts) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

void BackendState::recordDevice(BackendAccount &account, const Json &body) {
    const QString deviceId = optionalText(body, "deviceId");
    // A missing device id is not an error, so a client can sign in without naming a device.
    if (deviceId.isEmpty())
        return;
    for (BackendDevice &device : account.devices) {
        // A known device is updated in place and is not counted against the limit again. A revoked
        // one is passed over, so the same device id comes back as a new entry and must fit the
        // limit.
        if (device.deviceId == deviceId && !device.revokedAt) {
            device.lastSeenAt = utcNow();
            const QString name = optionalText(body, "name");
            if (!name.isEmpty())
                device.name = name;
            return;
        }
    }
    // Revoked devices free their place. With a limit of 3, two active devices and one revoked give
    // 2, so one more is admitted; the next new one gets 403.
    const qsizetype active = std::count_if(account.devices.cbegin(), account.devices.cend(),
                                           [](const BackendDevice &device) { return !device.revokedAt; });
    const int limit = account.plan ? account.plan->deviceLimit : 1;
    if (active >= limit)
        throw BackendError(403, QStringLiteral("Device limit reached for this plan"));
    BackendDevice device;
    device.id = _nextDeviceId++;
    device.deviceId = deviceId;
    device.hardwareId = optionalText(body, "hardwareId");
    device.name = optionalText(body, "name");
    device.platform = optionalText(body, "platform");
    device.createdAt = utcNow();
    // Copied rather than read from the clock again, so both times are equal on a new device.
    device.lastSeenAt = device.createdAt;
    account.devices.append(device);
}

// Gives route handlers the same millisecond clock that the times stored here use.
DateTime BackendState::now() {
    return utcNow();
}

BackendNotification &BackendState::addNotification(BackendAccount &account, const QString &title,
                                                   const QString &body) {
    BackendNotification notification;
    notification.id = _nextNotificationId++;
    notification.title = title;
    notification.body = body;
    notification.createdAt = utcNow();
    // Prepending keeps the newest notification first, which is also why the new entry is returned
    // from the front.
    account.notifications.prepend(notification);
    return account.notifications.front();
}

BackendDevice *BackendState::deviceById(BackendAccount &account, qint64 id) {
    for (BackendDevice &device : account.devices) {
        if (device.id == id)
            return &device;
    }
    return nullptr;
}

void BackendState::deleteAccount(BackendAccount &account) {
    // The entry stays in place, so its id can still be looked up; revoking the tokens is what ends
    // its open sessions.
    account.deleted = true;
    revokeTokensOf(account.id);
}

QString BackendState::newToken(const char *prefix) {
    // The 32 bytes are filled as eight 32-bit words. Without padding they encode to 43 characters
    // that can stand in a URL, placed after the prefix.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QLatin1String(prefix) + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding |
                                                                      QByteArray::OmitTrailingEquals));
}

bool BackendState::isLive(const Token &token) {
    // The comparison is strict, so a token is dead at the very moment of its expiry. The expire
    // methods rely on this when they set the expiry to the current time.
    return !token.revoked && utcNow() < token.expiresAt;
}

BackendState::TokenPair BackendState::issueTokens(const BackendAccount &account) {
    TokenPair pair{newToken("zat_"), newToken("zrt_")};
    // Tokens store the account id rather than a pointer, so each use looks the account up again.
    _accessTokens.insert(pair.accessToken,
                         Token{account.id, inSeconds(_options.accessTokenLifetimeSeconds), false});
    _refreshTokens.insert(pair.refreshToken,
                          Token{account.id, inSeconds(_options.refreshTokenLifetimeSeconds), false});
    return pair;
}

BackendAccount &BackendState::authorise(const QString &accessToken) {
    if (accessToken.isEmpty())
        throw BackendError(401, QStringLiteral("Authorization required"));
    const auto it = _accessTokens.constFind(accessToken);
    // Revocation is tested before expiry, so a token that is both is reported as invalid; the
    // expired message is kept for tokens that merely ran out.
    if (it == _accessTokens.cend() || it->revoked)
        throw BackendError(401, QStringLiteral("Invalid token"));
    if (!isLive(*it))
        throw BackendError(401, QStringLiteral("Token expired"));
    BackendAccount *account = accountById(it->accountId);
    if (account == nullptr)
        throw BackendError(401, QStringLiteral("Invalid token"));
    return *account;
}

BackendState::TokenPair BackendState::refresh(const QString &refreshToken) {
    const auto it = _refreshTokens.constFind(refreshToken);
    // The iterator is read only after the end check, so the order of these conditions must stay.
    if (refreshToken.isEmpty() || it == _refreshTokens.cend() || !isLive(*it))
        throw BackendError(401, QStringLiteral("Invalid or expired refresh token"));
    const BackendAccount *account = accountById(it->accountId);
    if (account == nullptr)
        throw BackendError(401, QStringLiteral("Invalid or expired refresh token"));
    // A disabled account cannot renew its session, even with a live refresh token.
    if (!account->isActive)
        throw BackendError(403, QStringLiteral("Account is disabled"));
    return issueTokens(*account);
}

// Looks only at the token and never throws; unlike authorise, it does not check that the account
// exists.
bool BackendState::isAccessTokenValid(const QString &token) const {
    const auto it = _accessTokens.constFind(token);
    return it != _accessTokens.cend() && isLive(*it);
}

bool BackendState::isRefreshTokenValid(const QString &token) const {
    const auto it = _refreshTokens.constFind(token);
    return it != _refreshTokens.cend() && isLive(*it);
}

void BackendState::expireAccessToken(const QString &token) {
    const auto it = _accessTokens.find(token);
    if (it != _accessTokens.end())
        it->expiresAt = utcNow();
}

void BackendState::expireAllAccessTokens() {
    const DateTime now = utcNow();
    // Taking the earlier time keeps a token that has already expired from getting a later expiry.
    for (Token &token : _accessTokens)
        token.expiresAt = std::min(token.expiresAt, now);
}

void BackendState::revokeAccessToken(const QString &token) {
    const auto it = _accessTokens.find(token);
    if (it != _accessTokens.end())
        it->revoked = true;
}

void BackendState::revokeRefreshToken(const QString &token, std::optional<qint64> ownerId) {
    const auto it = _refreshTokens.find(token);
    // With an owner given, a token of another account is silently left alone; without one, the
    // token is revoked whoever holds it.
    if (it != _refreshTokens.end() && (!ownerId || it->accountId == *ownerId))
        it->revoked = true;
}

void BackendState::revokeAllRefreshTokens() {
    for (Token &token : _refreshTokens)
        token.revoked = true;
}

// Walks both tables in full, because tokens are keyed by their text and not by account.
void BackendState::revokeTokensOf(qint64 accountId) {
    for (Token &token : _accessTokens) {
        if (token.accountId == accountId)
            token.revoked = true;
    }
    for (Token &token : _refreshTokens) {
        if (token.accountId == accountId)
            token.revoked = true;
    }
}

QString BackendState::createResetCode(const QString &email) {
    // The number runs from 0 to 999999 and is padded to six digits, so 42 becomes 000042.
    const QString code =
        QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    // The lowercase key makes lookups ignore case, and inserting replaces an earlier code for the
    // same address, so only the newest one works.
    _resetCodes.insert(email.toLower(), ResetCode{code, inSeconds(_options.resetCodeLifetimeSeconds)});
    // Called after the code is stored, so the callback can already look it up or use it.
    if (onResetCode)
        onResetCode(email, code);
    return code;
}

std::optional<QString> BackendState::resetCode(const QString &email) const {
    const auto it = _resetCodes.constFind(email.toLower());
    // An expired code is reported as absent, though its entry stays until it is replaced.
    if (it == _resetCodes.cend() || !(utcNow() < it->expiresAt))
        return std::nullopt;
    return it->code;
}

bool BackendState::consumeResetCode(const QString &email, const QString &code) {
    const std::optional<QString> live = resetCode(email);
    if (!live || *live != code)
        return false;
    // Removed on a match, so a code works once.
    _resetCodes.remove(email.toLower());
    return true;
}

void BackendState::expireAllResetCodes() {
    const DateTime now = utcNow();
    // One time is used for all codes, and those that have already expired keep their earlier time.
    for (ResetCode &code : _resetCodes)
        code.expiresAt = std::min(code.expiresAt, now);
}
