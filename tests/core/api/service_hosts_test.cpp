/*
 * Checks how the service addresses are chosen: a built-in value, or an environment variable that
 * replaces it after trimming. One table ties each reader function to its variable and built-in
 * value, and both the sweeping tests and the cleanup walk that table. The environment is shared by
 * the whole process, so the fixture clears the variables around each test.
 */
#include "core/api/service_hosts.h"

#include <gtest/gtest.h>

#include <QtGlobal>

namespace {

struct Setting {
    QString (*read)();
    const char *variable;
    const char *builtIn;
};

// The cleanup unsets what is listed here and nothing else. A setting left out would keep whatever
// the shell or an earlier test had put in its variable, and the sweeping tests would not cover it.
const Setting kSettings[] = {
    {&ServiceHosts::backendBaseUrl, "ZELMO_BACKEND_URL", "https://api.zelmovpn.com"},
    {&ServiceHosts::backendHost, "ZELMO_BACKEND_HOST_URL", "api.zelmovpn.com"},
    {&ServiceHosts::subscriptionHost, "ZELMO_SUBSCRIPTION_HOST_URL", "sub.zelmovpn.com"},
    {&ServiceHosts::dnsResolver, "ZELMO_DNS_RESOLVER_URL", "1.1.1.1"},
    {&ServiceHosts::ipEchoUrl, "ZELMO_IP_ECHO_URL", "https://api.ipify.org"},
    {&ServiceHosts::ipEchoIpv4Url, "ZELMO_IP_ECHO_IPV4_URL", "https://api4.ipify.org"},
    {&ServiceHosts::ipEchoIpv4PlainUrl, "ZELMO_IP_ECHO_IPV4_PLAIN_URL", "http://api4.ipify.org"},
    {&ServiceHosts::geoIpWhoIsUrl, "ZELMO_GEO_IPWHOIS_URL", "https://ipwho.is"},
    {&ServiceHosts::geoIpApiUrl, "ZELMO_GEO_IPAPI_URL", "https://ipapi.co"},
    {&ServiceHosts::geoGeoJsUrl, "ZELMO_GEO_GEOJS_URL", "https://get.geojs.io"},
    {&ServiceHosts::http204Url, "ZELMO_HTTP_204_URL", "https://www.gstatic.com"},
    {&ServiceHosts::speedTestUrl, "ZELMO_SPEED_TEST_URL", "https://speed.cloudflare.com"},
    {&ServiceHosts::dnsLeakTestUrl, "ZELMO_DNS_LEAK_TEST_URL", "https://browserleaks.com/dns"},
    {&ServiceHosts::flagImagesUrl, "ZELMO_FLAG_IMAGES_URL", "https://flagcdn.com"},
    {&ServiceHosts::releaseApiUrl, "ZELMO_RELEASE_API_URL", "https://api.github.com"},
    {&ServiceHosts::releaseDownloadUrl, "ZELMO_RELEASE_DOWNLOAD_URL", "https://github.com"},
};

class ServiceHostsTest : public ::testing::Test {
protected:
    // Clearing before the test drops values inherited from the shell; clearing after it keeps
    // overrides from reaching later tests, even when an assertion ended the test early.
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (const Setting &s : kSettings)
            qunsetenv(s.variable);
    }
};

} // namespace

TEST_F(ServiceHostsTest, BuiltInValuesAreTheProductionOnes) {
    for (const Setting &s : kSettings)
        EXPECT_EQ(s.read(), QString::fromLatin1(s.builtIn)) << s.variable;
}

TEST_F(ServiceHostsTest, EachVariableReplacesOnlyItsOwnSetting) {
    for (const Setting &target : kSettings) {
        const QString value = QStringLiteral("https://127.0.0.1:8443/%1").arg(QLatin1String(target.variable));
        qputenv(target.variable, value.toUtf8());
        for (const Setting &s : kSettings) {
            // Comparing addresses tells whether this is the overridden entry. It works because
            // both loops take references into the same array; a copy would never match.
            const QString expected = &s == &target ? value : QString::fromLatin1(s.builtIn);
            EXPECT_EQ(s.read(), expected) << target.variable << " set, reading " << s.variable;
        }
        // Without this the next pass would run with two overrides. The read that follows also
        // shows that the value is looked up anew instead of being kept from the first call.
        qunsetenv(target.variable);
        EXPECT_EQ(target.read(), QString::fromLatin1(target.builtIn)) << target.variable;
    }
}

TEST_F(ServiceHostsTest, AddressOverridesLoseTrailingSlashesAndSurroundingSpace) {
    // Space goes at both ends and so do both slashes, not just the last one.
    qputenv("ZELMO_BACKEND_URL", " https://127.0.0.1:4443// ");
    EXPECT_EQ(ServiceHosts::backendBaseUrl(), QStringLiteral("https://127.0.0.1:4443"));
    qputenv("ZELMO_FLAG_IMAGES_URL", "http://127.0.0.1:9/");
    EXPECT_EQ(ServiceHosts::flagImagesUrl(), QStringLiteral("http://127.0.0.1:9"));
}

TEST_F(ServiceHostsTest, HostNameOverridesHoldThePlainValue) {
    qputenv("ZELMO_SUBSCRIPTION_HOST_URL", "sub.localhost");
    qputenv("ZELMO_BACKEND_HOST_URL", " 127.0.0.1 ");
    qputenv("ZELMO_DNS_RESOLVER_URL", "127.0.0.53");
    EXPECT_EQ(ServiceHosts::subscriptionHost(), QStringLiteral("sub.localhost"));
    EXPECT_EQ(ServiceHosts::backendHost(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ServiceHosts::dnsResolver(), QStringLiteral("127.0.0.53"));
}

TEST_F(ServiceHostsTest, BlankOverrideKeepsTheBuiltInValue) {
    qputenv("ZELMO_BACKEND_URL", "");
    qputenv("ZELMO_DNS_RESOLVER_URL", "   ");
    // A lone slash is empty once trailing slashes are removed, so it counts as blank too.
    qputenv("ZELMO_IP_ECHO_URL", "/");
    EXPECT_EQ(ServiceHosts::backendBaseUrl(), QStringLiteral("https://api.zelmovpn.com"));
    EXPECT_EQ(ServiceHosts::dnsResolver(), QStringLiteral("1.1.1.1"));
    EXPECT_EQ(ServiceHosts::ipEchoUrl(), QStringLiteral("https://api.ipify.org"));
}
