/*
 * Returns fixed message texts, one of them filled in with a country and a port.
 */
#include "features/home/vpn_failure_texts.h"

#include "core/common/bidi_text.h"

namespace vpn_failure_texts {

QString noSubscriptionUrl() {
    return QStringLiteral("No subscription URL available");
}

QString noConfigsInSubscription() {
    return QStringLiteral("No VPN configs in subscription");
}

QString noConfigFor(const QString &country, std::optional<int> port) {
    // A country name written right to left could otherwise reorder the text around it. Port 443
    // reads "(port 443)".
    return QStringLiteral("No config found for ") + BidiText::isolated(country) + QStringLiteral(" (port ") +
           (port ? QString::number(*port) : QStringLiteral("?")) +
           QStringLiteral(") \u2014 check subscription has a matching VLESS entry");
}

QString tunnelTestFailed() {
    return QStringLiteral("Tunnel test failed \u2014 server unreachable or blocked");
}

} // namespace vpn_failure_texts
