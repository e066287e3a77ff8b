#include "core/logging/crash_report.h"

#include "core/api/api_client.h"
#include "core/app_version.h"
#include "core/system/diagnostics_redaction.h"

#include <exception>

namespace {

constexpr qsizetype kMessageLimit = 2000;
constexpr qsizetype kStackLimit = 8000;

const QString kCrashPath = QStringLiteral("/api/app/crash");

// Masked first, so that a secret cut in half at the limit is still recognised.
std::string prepared(const QString &text, qsizetype limit) {
    return json::toStd(redactDiagnostics(text).left(limit));
}

} // namespace

Json crashReportBody(const Json &context, const QString &message, const std::optional<QString> &stack) {
    Json report = Json::object();
    report["platform"] = "windows";
    report["appVersion"] = json::toStd(QString(appVersion));
    report["message"] = prepared(message, kMessageLimit);
    if (stack)
        report["stack"] = prepared(*stack, kStackLimit);
    report["fatal"] = true;
    report["context"] = context;
    return report;
}

QCoro::Task<void> reportCrash(Json context, QString message, std::optional<QString> stack) {
    try {
        const Json body = crashReportBody(context, message, stack);
        co_await ApiClient::post(kCrashPath, body, false);
    } catch (...) {
        // Best effort by design: a report that cannot be sent is dropped.
    }
}

void reportCrashInBackground(Json context, QString message, std::optional<QString> stack) noexcept {
    try {
        // The task runs on by itself once its handle is dropped here; it never fails.
        reportCrash(std::move(context), std::move(message), std::move(stack));
    } catch (...) {
    }
}
