#pragma once

#include <QString>

#include <optional>

// The connection controller's own failure messages. They name what went wrong for the error
// dialog and the log, as the messages of the tunnel service and the backend do, and like those
// they are written in English in both languages.
namespace vpn_failure_texts {

QString noSubscriptionUrl();
QString noConfigsInSubscription();
// For a server without a port the port reads "?".
QString noConfigFor(const QString &country, std::optional<int> port);
// A failure without a message of its own, and every way a started tunnel fails later.
QString tunnelTestFailed();

} // namespace vpn_failure_texts
