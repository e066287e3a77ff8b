/*
 * Opens a session in one coroutine: the device payload is awaited, merged into the page's fields
 * and posted, and the reply's tokens are stored. A failure at one step ends the coroutine with an
 * exception, so nothing is stored unless both tokens were read.
 */
#include "features/auth/auth_session_request.h"

#include "core/api/api_client.h"
#include "core/common/app_error.h"
#include "core/device/device_id.h"
#include "core/storage/token_storage.h"

#include <utility>

namespace {

// The reply's two tokens; AppError when "data" is not an object holding both texts.
std::pair<QString, QString> tokensOf(const Json &reply) {
    // Stands in for a missing "data", so that case goes through the same requireObject check.
    static const Json kAbsent;
    const Json &data = json::requireObject(reply.contains("data") ? reply.at("data") : kAbsent, "data");
    const std::optional<QString> access = json::optionalString(data, "accessToken");
    const std::optional<QString> refresh = json::optionalString(data, "refreshToken");
    if (!access || !refresh)
        throw AppError(QStringLiteral("The sign-in reply holds no tokens"));
    return {*access, *refresh};
}

} // namespace

QCoro::Task<void> AuthSessionRequest::send(QString path, Json fields) {
    const Json device = co_await DeviceId::apiPayload();
    Json body = std::move(fields);
    // A device key that is also among the page's fields replaces the page's value.
    for (const auto &[key, value] : device.items())
        body[key] = value;
    const Json reply = co_await ApiClient::post(path, body, false);
    const auto [access, refresh] = tokensOf(reply);
    co_await TokenStorage::saveTokens(access, refresh);
}
