/*
 * Hands out outside addresses through one helper, which takes a variable name, a built-in value
 * and the form of the setting. Where ZELMO_PRODUCTION is not defined, the variable wins if text is
 * left after clean-up; otherwise the lookup is compiled out and the built-in value is the answer.
 * No state is kept, so a string a caller has stored does not follow a later change of the
 * variable.
 */
#include "core/api/service_hosts.h"

#include <QtGlobal>

namespace {

// Decides whether trailing slashes are cut from an override; a built-in address is returned as
// written, so it must be entered without one.
enum class Form { address, hostName };

QString setting([[maybe_unused]] const char *variable, const char *builtIn, [[maybe_unused]] Form form) {
#ifndef ZELMO_PRODUCTION
    // Read on every call: a test may set the variable after start, and nothing is cached.
    QString value = qEnvironmentVariable(variable).trimmed();
    // A value ending in "8080//" becomes one ending in "8080", so a caller's path adds the single
    // slash between them.
    if (form == Form::address) {
        while (value.endsWith(QLatin1Char('/')))
            value.chop(1);
    }
    // Unset, blank and, for an address, slashes alone all end up empty here and fall through to
    // the built-in value.
    if (!value.isEmpty())
        return value;
#endif
    return QString::fromLatin1(builtIn);
}

} // namespace

QString ServiceHosts::backendBaseUrl() {
    return setting("ZELMO_BACKEND_URL", "https://api.zelmovpn.com", Form::address);
}

QString ServiceHosts::backendHost() {
    return setting("ZELMO_BACKEND_HOST_URL", "api.zelmovpn.com", Form::hostName);
}

QString ServiceHosts::subscriptionHost() {
    return setting("ZELMO_SUBSCRIPTION_HOST_URL", "sub.zelmovpn.com", Form::hostName);
}

QString ServiceHosts::dnsResolver() {
    return setting("ZELMO_DNS_RESOLVER_URL", "1.1.1.1", Form::hostName);
}

QString ServiceHosts::ipEchoUrl() {
    return setting("ZELMO_IP_ECHO_URL", "https://api.ipify.org", Form::address);
}

QString ServiceHosts::ipEchoIpv4Url() {
    return setting("ZELMO_IP_ECHO_IPV4_URL", "https://api4.ipify.org", Form::address);
}

QString ServiceHosts::ipEchoIpv4PlainUrl() {
    return setting("ZELMO_IP_ECHO_IPV4_PLAIN_URL", "http://api4.ipify.org", Form::address);
}

QString ServiceHosts::geoIpWhoIsUrl() {
    return setting("ZELMO_GEO_IPWHOIS_URL", "https://ipwho.is", Form::address);
}

QString ServiceHosts::geoIpApiUrl() {
    return setting("ZELMO_GEO_IPAPI_URL", "https://ipapi.co", Form::address);
}

QString ServiceHosts::geoGeoJsUrl() {
    return setting("ZELMO_GEO_GEOJS_URL", "https://get.geojs.io", Form::address);
}

QString ServiceHosts::http204Url() {
    return setting("ZELMO_HTTP_204_URL", "https://www.gstatic.com", Form::address);
}

QString ServiceHosts::speedTestUrl() {
    return setting("ZELMO_SPEED_TEST_URL", "https://speed.cloudflare.com", Form::address);
}

// Only slashes at the very end are cut, so the path inside this address survives.
QString ServiceHosts::dnsLeakTestUrl() {
    return setting("ZELMO_DNS_LEAK_TEST_URL", "https://browserleaks.com/dns", Form::address);
}

QString ServiceHosts::flagImagesUrl() {
    return setting("ZELMO_FLAG_IMAGES_URL", "https://flagcdn.com", Form::address);
}

QString ServiceHosts::releaseApiUrl() {
    return setting("ZELMO_RELEASE_API_URL", "https://api.github.com", Form::address);
}

QString ServiceHosts::releaseDownloadUrl() {
    return setting("ZELMO_RELEASE_DOWNLOAD_URL", "https://github.com", Form::address);
}
