/*
 * Fetches the version record without a session and turns the reply's "data" object into an
 * AppVersionInfo.
 */
#include "core/api/app_api.h"

#include "core/api/api_client.h"
#include "core/models/record_json.h"

QCoro::Task<AppVersionInfo> AppApi::fetchVersion() {
    const QString path = QStringLiteral("/api/app/version");
    const Json reply = co_await ApiClient::get(path, false);
    co_return AppVersionInfo::fromJson(json::requireObject(recordJson::member(reply, "data"), "data"));
}
