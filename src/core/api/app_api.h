#pragma once

#include "core/models/app_version_info.h"

#include <qcoro/qcorotask.h>

// The backend's app endpoints that need no session.
class AppApi {
public:
    AppApi() = delete;

    // The current and the oldest supported version. Sent without the bearer token; fails as the
    // ApiClient call fails, or with TypeError when "data" is not an object.
    static QCoro::Task<AppVersionInfo> fetchVersion();
};
