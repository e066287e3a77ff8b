#pragma once

#include "core/common/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

// The request that opens a session, shared by sign-in and registration: the page's own fields
// followed by the device payload in its order, posted without authorisation; the reply's two
// tokens are stored. Fails with ApiException as the backend call fails, and with AppError when
// "data" is not an object holding both token texts or the token store fails.
class AuthSessionRequest {
public:
    AuthSessionRequest() = delete;

    static QCoro::Task<void> send(QString path, Json fields);
};
