#pragma once

#include "core/common/date_time.h"
#include "core/common/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

struct BackendPlan {
    qint64 id = 1;
    QString name;
    QString planType; // "free" or "pro"
    int deviceLimit = 1;
    int trafficGb = 0;
    int durationDays = 30;
    qint64 priceToman = 0;

    static BackendPlan free();
    static BackendPlan pro();
    Json toJson() const;
};

struct BackendDevice {
    qint64 id = 0;
    QString deviceId;
    QString hardwareId;
    QString name;
    QString platform;
    DateTime createdAt = DateTime::now();
    DateTime lastSeenAt = DateTime::now();
    std::optional<DateTime> revokedAt;

    // An element of "/api/device".
    Json toJson() const;
};

struct BackendNotification {
    qint64 id = 0;
    QString title;
    QString body;
    DateTime createdAt = DateTime::now();
    std::optional<DateTime> readAt;

    Json toJson() const;
};

// The Telegram user an account is linked to.
struct BackendTelegramLink {
    QString username;
    QString firstName;
};

struct BackendAccount {
    qint64 id = 0;
    QString email;
    QString username;
    QString password;
    bool isActive = true;
    std::optional<BackendPlan> plan;
    DateTime createdAt = DateTime::now();
    std::optional<DateTime> planExpiresAt;
    double trafficUsedGb = 0;
    double trafficTotalGb = 0;
    QList<BackendDevice> devices;
    QString subscriptionId;
    std::optional<BackendTelegramLink> telegram;
    QList<BackendNotification> notifications; // newest first
    // A deleted account keeps its place (references stay valid) but can no longer sign in.
    bool deleted = false;

    // The user record of "/api/user/me".
    Json toJson() const;
};

struct BackendOptions {
    QString demoEmail = QStringLiteral("demo@zelmo.test");
    QString demoUsername = QStringLiteral("demo");
    // Only ever served on loopback to a test or a person trying the client.
    QString demoPassword = QStringLiteral("zelmo-demo-pass");
    int accessTokenLifetimeSeconds = 15 * 60;
    int refreshTokenLifetimeSeconds = 30 * 24 * 3600;
    int resetCodeLifetimeSeconds = 15 * 60;
};

// A failure a backend endpoint answers with the error envelope.
class BackendError : public std::exception {
public:
    BackendError(int status, QString message) : status(status), message(std::move(message)) {}
    const char *what() const noexcept override { return "backend error"; }

    int status;
    QString message;
};

// What the backend remembers: accounts with their devices, issued tokens, password-reset codes
// and received crash reports. Everything lives in memory for the life of the service.
class BackendState {
public:
    struct TokenPair {
        QString accessToken;
        QString refreshToken;
    };

    explicit BackendState(BackendOptions options = {});

    // The time now in UTC, to the millisecond, as backends write times.
    static DateTime now();

    const BackendOptions &options() const { return _options; }

    // Accounts. Identifiers are an e-mail address (any letter case) or a username.
    BackendAccount &demoAccount();
    BackendAccount &addAccount(const QString &email, const QString &username, const QString &password,
                               std::optional<BackendPlan> plan = BackendPlan::free());
    BackendAccount *findAccount(const QString &identifier);
    BackendAccount *accountById(qint64 id);
    const std::deque<BackendAccount> &accounts() const { return _accounts; }

    // Remembers the device that signs in; fails with BackendError when the plan's device limit
    // is reached by other devices. A request without a device id counts as no device.
    void recordDevice(BackendAccount &account, const Json &body);

    // Tokens.
    TokenPair issueTokens(const BackendAccount &account);
    // The account of a valid access token; BackendError 401 otherwise.
    BackendAccount &authorise(const QString &accessToken);
    // A new access and refresh token for a valid refresh token; BackendError 401 otherwise.
    // The presented refresh token stays valid: the client keeps using the one it got at sign-in.
    TokenPair refresh(const QString &refreshToken);
    bool isAccessTokenValid(const QString &token) const;
    bool isRefreshTokenValid(const QString &token) const;
    void expireAccessToken(const QString &token);
    void expireAllAccessTokens();
    void revokeAccessToken(const QString &token);
    // With an owner, only a token of that account is revoked.
    void revokeRefreshToken(const QString &token, std::optional<qint64> ownerId = std::nullopt);
    void revokeAllRefreshTokens();
    void revokeTokensOf(qint64 accountId);
    void setAccessTokenLifetime(int seconds) { _options.accessTokenLifetimeSeconds = seconds; }

    // Password reset: a six-digit code per e-mail address, as if mailed.
    QString createResetCode(const QString &email);
    std::optional<QString> resetCode(const QString &email) const;
    // True when the code is the live one for that address; it is used up then.
    bool consumeResetCode(const QString &email, const QString &code);
    // Every code outstanding now is past its lifetime, as if its 15 minutes had gone by.
    void expireAllResetCodes();
    // Called with each new code (the standalone program prints it in place of an e-mail).
    std::function<void(const QString &email, const QString &code)> onResetCode;

    // Notifications get ids unique across accounts, as a backend's rows would.
    BackendNotification &addNotification(BackendAccount &account, const QString &title, const QString &body);
    // A device by its backend id; none when the account has no such device.
    BackendDevice *deviceById(BackendAccount &account, qint64 id);
    // Ends the account: its tokens stop working and it cannot sign in again.
    void deleteAccount(BackendAccount &account);

    // Published records, served as they are so a test can put any JSON in them: the server list
    // (a JSON array), the app version record and the ad-block list (JSON objects, the replies'
    // "data").
    Json &servers() { return _servers; }
    Json &appVersion() { return _appVersion; }
    Json &blocklist() { return _blocklist; }

    // Crash reports, as received.
    void addCrashReport(const Json &report) { _crashReports.append(report); }
    const QList<Json> &crashReports() const { return _crashReports; }

private:
    struct Token {
        qint64 accountId = 0;
        DateTime expiresAt = DateTime::now();
        bool revoked = false;
    };
    struct ResetCode {
        QString code;
        DateTime expiresAt = DateTime::now();
    };

    static QString newToken(const char *prefix);
    static bool isLive(const Token &token);

    BackendOptions _options;
    std::deque<BackendAccount> _accounts; // a deque keeps handed-out references valid
    qint64 _nextAccountId = 1;
    qint64 _nextDeviceId = 1;
    qint64 _nextNotificationId = 1;
    Json _servers;
    Json _appVersion;
    Json _blocklist;
    QHash<QString, Token> _accessTokens;
    QHash<QString, Token> _refreshTokens;
    QHash<QString, ResetCode> _resetCodes; // by lower-cased e-mail
    QList<Json> _crashReports;
};
