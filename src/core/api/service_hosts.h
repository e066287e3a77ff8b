#pragma once

#include <QString>

// Every outside address the client talks to, in one place. The built-in values are the production
// ones. A development or test build (ZELMO_PRODUCTION not defined) lets the environment variable
// named next to each setting replace it, so that tests and demos can point the client at loopback
// services; a production build ignores those variables.
//
// Address settings hold scheme, host and optional port (and a path where the role needs one)
// without a trailing slash: callers append their path, which always begins with "/". Host-name
// settings hold the bare name or address, and so do their override variables.
class ServiceHosts {
public:
    ServiceHosts() = delete;

    // The backend's base URL ("https", host, optional port). ZELMO_BACKEND_URL.
    static QString backendBaseUrl();
    // The backend's host name, routed outside the tunnel. ZELMO_BACKEND_HOST_URL.
    static QString backendHost();
    // The subscription service's host name, routed outside the tunnel. ZELMO_SUBSCRIPTION_HOST_URL.
    static QString subscriptionHost();
    // IPv4 address of the public resolver that answers through the tunnel. ZELMO_DNS_RESOLVER_URL.
    static QString dnsResolver();

    // The IP-echo service. ZELMO_IP_ECHO_URL.
    static QString ipEchoUrl();
    // Its IPv4-only variant over HTTPS. ZELMO_IP_ECHO_IPV4_URL.
    static QString ipEchoIpv4Url();
    // Its IPv4-only variant over plain HTTP, the last resort of the tunnel-side address lookup.
    // ZELMO_IP_ECHO_IPV4_PLAIN_URL.
    static QString ipEchoIpv4PlainUrl();

    // The IP-geolocation services; each answers the caller's position at the path given.
    // Path "/" (it also echoes the caller's address). ZELMO_GEO_IPWHOIS_URL.
    static QString geoIpWhoIsUrl();
    // Path "/json/". ZELMO_GEO_IPAPI_URL.
    static QString geoIpApiUrl();
    // Path "/v1/ip/geo.json". ZELMO_GEO_GEOJS_URL.
    static QString geoGeoJsUrl();

    // The endpoint answering 204 at "/generate_204". ZELMO_HTTP_204_URL.
    static QString http204Url();
    // The speed-test download ("/__down"). ZELMO_SPEED_TEST_URL.
    static QString speedTestUrl();
    // The DNS-leak-test page, opened in the browser as it stands. ZELMO_DNS_LEAK_TEST_URL.
    static QString dnsLeakTestUrl();
    // The flag-image service. ZELMO_FLAG_IMAGES_URL.
    static QString flagImagesUrl();
    // The engines' release API host. ZELMO_RELEASE_API_URL.
    static QString releaseApiUrl();
    // The engines' release download host. ZELMO_RELEASE_DOWNLOAD_URL.
    static QString releaseDownloadUrl();
};
