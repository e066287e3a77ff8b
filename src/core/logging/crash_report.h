#pragma once

#include "core/common/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// One error report to the backend's crash endpoint, sent once, without the bearer token:
//
//   {"platform": "windows", "appVersion": appVersion, "message": …, "stack": …, "fatal": true,
//    "context": the caller's object}
//
// The message and the stack are masked (redactDiagnostics) and then cut to their first 2000 and
// 8000 UTF-16 code units; "stack" is left out when there is none. The reply is not read. Every
// failure is swallowed: the task never fails, and nothing is logged or retried.
QCoro::Task<void> reportCrash(Json context, QString message, std::optional<QString> stack = std::nullopt);

// The same, started without waiting for it: what the error hooks call. Returns at once and never
// throws; the report goes out while the event loop runs.
void reportCrashInBackground(Json context, QString message,
                             std::optional<QString> stack = std::nullopt) noexcept;

// The report's body as it is sent.
Json crashReportBody(const Json &context, const QString &message, const std::optional<QString> &stack);
