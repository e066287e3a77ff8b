/*
 * Sends two requests over the host's notification channel: a registration, whose failure is
 * raised, and a single notification, whose failure is swallowed. The user's setting is read again
 * for each notification, so a change takes effect with the next one.
 */
#include "core/notifications/notification_service.h"

#include "bridge/notifications_channel.h"
#include "bridge/plugin_channels.h"
#include "core/common/app_error.h"
#include "core/common/method_channel_client.h"
#include "core/storage/preferences.h"

#include <exception>
#include <string>

namespace {

// Call this only for an outcome that is not a success: after the first two cases, whatever remains
// is treated as an error with a code and a message.
QString describe(const bridge::MethodOutcome &outcome) {
    if (outcome.isNoHandler())
        return QStringLiteral("no desktop-notification channel");
    if (outcome.isNotImplemented())
        return QStringLiteral("not implemented");
    return QStringLiteral("%1: %2").arg(QString::fromStdString(outcome.errorCode()),
                                        QString::fromStdString(outcome.errorMessage()));
}

} // namespace

QCoro::Task<void> NotificationService::initialize() {
    bridge::ValueMap argument{{bridge::kNotificationAppNameKey, appName},
                              {bridge::kNotificationShortcutPolicyKey, shortcutPolicy}};
    QCoro::Task<bridge::MethodOutcome> call = MethodChannelClient::invoke(
        bridge::kNotificationsChannel, bridge::kNotificationsInitializeMethod, std::move(argument));
    const bridge::MethodOutcome outcome = co_await call;
    if (!outcome.isSuccess())
        throw AppError(
            QStringLiteral("Desktop notifications could not be set up (%1)").arg(describe(outcome)));
}

QCoro::Task<void> NotificationService::_show(QString title, QString body) {
    // Read outside the try block below, which would otherwise swallow a failed read as if the
    // notification could not be shown.
    QCoro::Task<bool> reading = Preferences::getNotificationsEnabled();
    const bool enabled = co_await reading;
    if (!enabled)
        co_return;
    // A refusal comes back as an outcome and is discarded; the catch covers exceptions from
    // building the arguments or making the call.
    try {
        bridge::ValueMap argument{{bridge::kNotificationTitleKey, title.toStdString()},
                                  {bridge::kNotificationBodyKey, body.toStdString()}};
        QCoro::Task<bridge::MethodOutcome> call = MethodChannelClient::invoke(
            bridge::kNotificationsChannel, bridge::kNotificationsShowMethod, std::move(argument));
        // Whatever the host answers, a notification that could not be shown is not worth a
        // failure of the connection step that wanted it.
        co_await call;
    } catch (const std::exception &) {
    }
}
