/*
 * Exercises SubscriptionService from a single link up to a whole download. The parts without
 * network come first: parsing a VLESS link, choosing an endpoint for a server, and decoding
 * Base64. Then fetchAndParse runs against local HTTP servers that hand out prepared bodies,
 * statuses and redirects and record the requests they get. Link cases state their difference from
 * a default record, so fields they do not mention are compared as well. The look-up for many
 * servers is held to the same rules as the single one, and the one-pass Base64 decoder to a
 * two-step reference.
 */
#include "core/common/http_client.h"
#include "core/vpn/subscription_service.h"

#include "support/test_certificates.h"
#include "support/test_http_server.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTcpServer>

#include <functional>
#include <tuple>

namespace {

// A record as the parser fills it for "vless://<id>@<address>:<port>" without query or remark.
VlessConfig defaults(const QString &id, const QString &address, int port) {
    VlessConfig config;
    config.id = id;
    config.address = address;
    config.port = port;
    // Without an sni key the address stands in for it. A case with another address therefore
    // rebuilds the record through this function; assigning address alone would leave the old sni
    // behind.
    config.sni = address;
    config.fingerprint = QStringLiteral("chrome");
    config.network = QStringLiteral("tcp");
    config.security = QStringLiteral("none");
    return config;
}

// A link with the edit that turns the default record into the expected one; the edit works in
// place, so it may also replace the record altogether.
struct LinkCase {
    const char *what;
    QString link;
    std::function<void(VlessConfig &)> change; // from defaults("id", "host.example", 443); none: malformed
};

void PrintTo(const LinkCase &c, std::ostream *os) {
    *os << c.what;
}

// Serves the failure messages only; the comparison itself uses the record's own equality. The alpn
// items are joined with | so that the borders between them stay visible even if an item holds a
// comma.
std::string describe(const std::optional<VlessConfig> &config) {
    if (!config)
        return "none";
    return config->toString().toStdString() + " id=" + config->id.toStdString() +
           " sni=" + config->sni.toStdString() + " fp=" + config->fingerprint.toStdString() +
           " pbk=" + config->publicKey.toStdString() + " sid=" + config->shortId.toStdString() +
           " spx=" + config->spiderX.toStdString() + " path=" + config->path.toStdString() +
           " host=" + config->host.toStdString() + " svc=" + config->serviceName.toStdString() +
           " alpn=" + config->alpn.join(u'|').toStdString();
}

// An empty std::function converts to false, which is how the test below recognises a link that
// must be refused.
const auto malformed = std::function<void(VlessConfig &)>();

class ParseVlessUri : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ParseVlessUri, GivesTheFieldsOrNone) {
    const LinkCase &c = GetParam();
    const std::optional<VlessConfig> parsed = SubscriptionService::parseVlessUri(c.link);
    if (!c.change) {
        EXPECT_FALSE(parsed.has_value()) << describe(parsed);
        // Leaving here is required: calling an empty std::function throws std::bad_function_call.
        return;
    }
    VlessConfig expected = defaults(QStringLiteral("id"), QStringLiteral("host.example"), 443);
    c.change(expected);
    // Optionals are compared, not their contents, so a link refused by mistake is reported as
    // "none" instead of reading an empty optional.
    EXPECT_EQ(parsed, std::optional<VlessConfig>(expected))
        << "got      " << describe(parsed) << "\nexpected " << describe(expected);
}

// Some values are decoded twice, with the query and once more alone: path=50%25off becomes
// "50%off", whose "%of" is no escape, and the whole link is refused. A bad escape in the remark or
// in an unused key refuses it as well. Ports are lenient: text, an empty port, a sign, or a number
// above 65535 falls back to 443, so 70000 and 00065536 both give 443. Leading zeros are dropped:
// 0008443 is 8443, and 0000000 is 0, not the fallback.
INSTANTIATE_TEST_SUITE_P(
    Links, ParseVlessUri,
    ::testing::Values(
        LinkCase{"minimal link takes every default", QStringLiteral("vless://id@host.example:443"),
                 [](VlessConfig &) {}},
        LinkCase{
            "reality grpc link with encoded remark",
            QStringLiteral("vless://id@1.2.3.4:8443?security=reality&pbk=PUBKEY&type=grpc&serviceName=svc"
                           "#DE%20Frankfurt"),
            [](VlessConfig &c) {
                // Replaces the whole record because the address also fills sni.
                c = defaults(QStringLiteral("id"), QStringLiteral("1.2.3.4"), 8443);
                c.security = QStringLiteral("reality");
                c.publicKey = QStringLiteral("PUBKEY");
                c.network = QStringLiteral("grpc");
                c.serviceName = QStringLiteral("svc");
                c.remark = QStringLiteral("DE Frankfurt");
            }},
        LinkCase{
            "every key set",
            QStringLiteral("vless://id@host.example:443?flow=xtls-rprx-vision&sni=sni.example&pbk=K&sid=ab12"
                           "&fp=firefox&spx=%252Fspider&type=ws&security=tls&path=%2Fws&host=cdn.example"
                           "&alpn=h2&encryption=none#Remark"),
            [](VlessConfig &c) {
                c.flow = QStringLiteral("xtls-rprx-vision");
                c.sni = QStringLiteral("sni.example");
                c.publicKey = QStringLiteral("K");
                c.shortId = QStringLiteral("ab12");
                c.fingerprint = QStringLiteral("firefox");
                // %252Fspider becomes %2Fspider with the query and /spider in the second decoding.
                c.spiderX = QStringLiteral("/spider");
                c.network = QStringLiteral("ws");
                c.security = QStringLiteral("tls");
                // One level of encoding is enough here: /ws holds no % after the first decoding,
                // so the second leaves it alone.
                c.path = QStringLiteral("/ws");
                c.host = QStringLiteral("cdn.example");
                c.alpn = {QStringLiteral("h2")};
                // The link's encryption=none leaves no mark on the expected record.
                c.remark = QStringLiteral("Remark");
            }},
        LinkCase{"non-empty pbk without security means reality",
                 QStringLiteral("vless://id@host.example:443?pbk=KEY"),
                 [](VlessConfig &c) {
                     c.publicKey = QStringLiteral("KEY");
                     // The key alone implies reality, but only when it has a value and the link
                     // has no security key; the next two cases drop one condition each.
                     c.security = QStringLiteral("reality");
                 }},
        LinkCase{"empty pbk without security means none", QStringLiteral("vless://id@host.example:443?pbk="),
                 [](VlessConfig &) {}},
        LinkCase{"present but empty keys keep the empty text",
                 QStringLiteral("vless://id@host.example:443?sni=&fp=&security=&type=&pbk=K"),
                 [](VlessConfig &c) {
                     // Presence decides, not content: "sni=" gives an empty text and does not fall
                     // back to the address, and "fp=" does not fall back to chrome.
                     c.sni.clear();
                     c.fingerprint.clear();
                     // Since the security key is present, even though empty, pbk=K does not turn
                     // it into reality.
                     c.security.clear();
                     c.network.clear();
                     c.publicKey = QStringLiteral("K");
                 }},
        LinkCase{"type and security are lower-cased",
                 QStringLiteral("vless://id@host.example:443?type=WS&security=TLS"),
                 [](VlessConfig &c) {
                     c.network = QStringLiteral("ws");
                     c.security = QStringLiteral("tls");
                 }},
        LinkCase{"alpn split at commas, empty items dropped, items decoded again",
                 QStringLiteral("vless://id@host.example:443?alpn=h2,,http%252F1.1"),
                 [](VlessConfig &c) {
                     // The query decoding leaves "h2,,http%2F1.1"; splitting gives three items,
                     // the empty one is dropped, and decoding the last by itself gives http/1.1.
                     c.alpn = {QStringLiteral("h2"), QStringLiteral("http/1.1")};
                 }},
        LinkCase{"alpn with encoded commas",
                 QStringLiteral("vless://id@host.example:443?alpn=h2%2C%2Chttp%2F1.1"),
                 [](VlessConfig &c) {
                     // %2C is already a comma when the value is split, so an encoded comma
                     // separates items just like a plain one and cannot be part of an item.
                     c.alpn = {QStringLiteral("h2"), QStringLiteral("http/1.1")};
                 }},
        LinkCase{"a value that fails the second decoding skips the link",
                 QStringLiteral("vless://id@host.example:443?path=50%25off"), malformed},
        LinkCase{"second decoding of host, spx and service name",
                 QStringLiteral("vless://id@host.example:443?host=a%2520b&spx=%252F%253F&serviceName=s%2541"),
                 [](VlessConfig &c) {
                     // a%2520b becomes a%20b with the query, then "a b"; in the same way s%2541
                     // passes through s%41 to sA.
                     c.host = QStringLiteral("a b");
                     c.spiderX = QStringLiteral("/?");
                     c.serviceName = QStringLiteral("sA");
                 }},
        LinkCase{"host failing the second decoding", QStringLiteral("vless://id@host.example:443?host=%25zz"),
                 malformed},
        LinkCase{"service_name is the fallback of serviceName",
                 QStringLiteral("vless://id@host.example:443?service_name=alt"),
                 [](VlessConfig &c) { c.serviceName = QStringLiteral("alt"); }},
        LinkCase{"serviceName wins over service_name",
                 QStringLiteral("vless://id@host.example:443?service_name=alt&serviceName=main"),
                 [](VlessConfig &c) { c.serviceName = QStringLiteral("main"); }},
        LinkCase{"plus is a space in the query but not in the remark",
                 QStringLiteral("vless://id@host.example:443?host=a+b#A+B"),
                 [](VlessConfig &c) {
                     // The plus is turned into a space as part of reading the query. The remark
                     // lies outside the query and only has its percent escapes decoded, so its
                     // plus stays.
                     c.host = QStringLiteral("a b");
                     c.remark = QStringLiteral("A+B");
                 }},
        LinkCase{"last repeated key counts; a pair without = is empty; an empty key is ignored",
                 QStringLiteral("vless://id@host.example:443?sni=a&sni=b&flow&=x&&fp"),
                 [](VlessConfig &c) {
                     c.sni = QStringLiteral("b");
                     // A bare "fp" overrides chrome with an empty text. The bare "flow" in the
                     // same link follows the same rule but shows nothing, because flow is empty by
                     // default.
                     c.fingerprint.clear();
                 }},
        LinkCase{"remark after the last #, earlier # belongs to the query",
                 QStringLiteral("vless://id@host.example:443?sni=a#b#c"),
                 [](VlessConfig &c) {
                     // The link is cut at its last #, which leaves "?sni=a#b" as the query and "c"
                     // as the remark.
                     c.sni = QStringLiteral("a#b");
                     c.remark = QStringLiteral("c");
                 }},
        LinkCase{"remark with raw and encoded non-ASCII text",
                 QStringLiteral("vless://id@host.example:443#%F0%9F%87%A9%F0%9F%87%AA Frankfurt \u00fc"),
                 [](VlessConfig &c) { c.remark = QStringLiteral("\U0001F1E9\U0001F1EA Frankfurt \u00fc"); }},
        LinkCase{"remark that is not UTF-8", QStringLiteral("vless://id@host.example:443#%FF"), malformed},
        LinkCase{"truncated escape in the remark", QStringLiteral("vless://id@host.example:443#50%2"),
                 malformed},
        LinkCase{"bad escape in a key that is not used", QStringLiteral("vless://id@host.example:443?x=%zz"),
                 malformed},
        LinkCase{"port that is not a number", QStringLiteral("vless://id@host.example:abc"),
                 [](VlessConfig &) {}},
        LinkCase{"empty port", QStringLiteral("vless://id@host.example:?type=ws"),
                 [](VlessConfig &c) { c.network = QStringLiteral("ws"); }},
        LinkCase{"port out of range", QStringLiteral("vless://id@host.example:70000"), [](VlessConfig &) {}},
        LinkCase{"signed port", QStringLiteral("vless://id@host.example:-8443"), [](VlessConfig &) {}},
        LinkCase{"port read as written", QStringLiteral("vless://id@host.example:08443"),
                 [](VlessConfig &c) { c.port = 8443; }},
        LinkCase{"port with many leading zeros", QStringLiteral("vless://id@host.example:0008443"),
                 [](VlessConfig &c) { c.port = 8443; }},
        LinkCase{"port of zeros only", QStringLiteral("vless://id@host.example:0000000"),
                 [](VlessConfig &c) { c.port = 0; }},
        LinkCase{"port out of range after leading zeros", QStringLiteral("vless://id@host.example:00065536"),
                 [](VlessConfig &) {}},
        LinkCase{"port far out of range", QStringLiteral("vless://id@host.example:99999999999999999999"),
                 [](VlessConfig &) {}},
        LinkCase{"address is before the last colon", QStringLiteral("vless://id@[2001:db8::1]:2053"),
                 [](VlessConfig &c) {
                     c = defaults(QStringLiteral("id"), QStringLiteral("[2001:db8::1]"), 2053);
                 }},
        LinkCase{
            "id before the first @ is taken as written", QStringLiteral("vless://a%20b:c@d@host.example:443"),
            [](VlessConfig &c) {
                // The first @ ends the id, so a second one falls into the address. The id is not
                // decoded: %20 stays as three characters.
                c = defaults(QStringLiteral("a%20b:c"), QStringLiteral("d@host.example"), 443);
            }},
        LinkCase{"hostile text is kept as text",
                 QStringLiteral(
                     "vless://id\"}@host.example:443?path=%2522%255C%250A%2501&flow=%22%5C#%22%7D%5D%0A"),
                 [](VlessConfig &c) {
                     // Quotes, brackets and control characters must survive as plain data, since
                     // these fields are later written into other documents. The id is taken as it
                     // stands.
                     c.id = QStringLiteral("id\"}");
                     // %2522%255C%250A%2501 becomes %22%5C%0A%01 and then a quote, a backslash, a
                     // newline and the character 1.
                     c.path = QStringLiteral("\"\\\n\x01");
                     c.flow = QStringLiteral("\"\\");
                     c.remark = QStringLiteral("\"}]\n");
                 }},
        LinkCase{"no @", QStringLiteral("vless://host.example:443"), malformed},
        LinkCase{"no colon after the @", QStringLiteral("vless://id@host.example?sni=a:b"), malformed},
        LinkCase{"empty id", QStringLiteral("vless://@host.example:443"), malformed},
        LinkCase{"empty address", QStringLiteral("vless://id@:443"), malformed},
        LinkCase{"other scheme", QStringLiteral("vmess://id@host.example:443"), malformed},
        LinkCase{"too short", QStringLiteral("vless:/"), malformed}));

// findForServer ------------------------------------------------------------------------------

VlessConfig endpoint(const char *address, int port, const char *remark) {
    // The look-up cases vary address, port and remark; the other fields are the defaults and equal
    // in all endpoints.
    VlessConfig config = defaults(QStringLiteral("id"), QString::fromLatin1(address), port);
    config.remark = QString::fromUtf8(remark);
    return config;
}

// What is known of a server and the address of the endpoint it must get; an empty expectedAddress
// means that no endpoint may be chosen. The addresses within a list differ, so an address is
// enough to name an endpoint.
struct ServerCase {
    const char *what;
    QList<VlessConfig> endpoints;
    QString country, name, code;
    std::optional<int> port;
    std::optional<QString> expectedAddress;
};

void PrintTo(const ServerCase &c, std::ostream *os) {
    *os << c.what;
}

// The entries are made so that the rules disagree: for New York the remark points to ny.example,
// while the host hint points to amrica1.example. The order counts too, since the first endpoint
// that satisfies a rule is taken.
const QList<VlessConfig> kEndpoints = {
    endpoint("ny.example", 1001, "New York 1"),    endpoint("amrica1.example", 1002, "US East"),
    endpoint("alman1.example", 1003, "Frankfurt"), endpoint("de2.example", 1004, "Germany 2"),
    endpoint("tokyo.example", 1005, "Tokyo"),      endpoint("paris.example", 1006, "France Paris"),
};

class FindForServer : public ::testing::TestWithParam<ServerCase> {};

// The rules run in the order port, host hint, remark, country code, and a later rule is reached
// only when the earlier ones find nothing.
TEST_P(FindForServer, ChoosesByTheFirstRuleThatMatches) {
    const ServerCase &c = GetParam();
    const std::optional<VlessConfig> chosen =
        SubscriptionService::findForServer(c.endpoints, c.country, c.name, c.code, c.port);
    EXPECT_EQ(chosen ? std::optional<QString>(chosen->address) : std::nullopt, c.expectedAddress)
        << (chosen ? chosen->address.toStdString() : "none");
}

// For France, Tokyo and fr there is no port and no hint, so the remark rule walks the list:
// "Tokyo" matches the name before "France Paris" is reached, and tokyo.example wins. For the code
// DE, "de" is sought through the whole list before "germany": it occurs in "Dresden", so
// dd.example beats the earlier "Germany 2". "Russia" contains the letters us, yet gets no American
// hint, because us counts only as a word.
INSTANTIATE_TEST_SUITE_P(
    Servers, FindForServer,
    ::testing::Values(
        ServerCase{"empty list", {}, "Japan", "Tokyo", "jp", 1005, std::nullopt},
        ServerCase{"port beats every other rule", kEndpoints, "United States", "New York", "us", 1005,
                   QStringLiteral("tokyo.example")},
        ServerCase{"host hint beats a remark naming the city", kEndpoints, "United States", "New York", "us",
                   std::nullopt, QStringLiteral("amrica1.example")},
        ServerCase{"port 0 skips the port rule", kEndpoints, "United States", "New York", "us", 0,
                   QStringLiteral("amrica1.example")},
        ServerCase{"unmatched port falls through", kEndpoints, "Germany", "Berlin", "de", 9999,
                   QStringLiteral("alman1.example")},
        ServerCase{"hint texts are trimmed and lower-cased", kEndpoints, "  GERMANY ", "", "", std::nullopt,
                   QStringLiteral("alman1.example")},
        ServerCase{"united states written together", kEndpoints, "UnitedStates", "", "", std::nullopt,
                   QStringLiteral("amrica1.example")},
        ServerCase{"us inside a word gives no hint",
                   kEndpoints + QList{endpoint("moscow.example", 1, "Moscow")}, "Russia", "Moscow", "ru",
                   std::nullopt, QStringLiteral("moscow.example")},
        ServerCase{"remark rule goes endpoint by endpoint, country before name only within one", kEndpoints,
                   "France", "Tokyo", "fr", std::nullopt, QStringLiteral("tokyo.example")},
        ServerCase{"remark rule by country", kEndpoints, " france ", "Lyon", "fr", std::nullopt,
                   QStringLiteral("paris.example")},
        ServerCase{"code de reaches Germany 2 through the candidate germany",
                   {endpoint("ny.example", 1001, "New York 1"), endpoint("de2.example", 1004, "Germany 2")},
                   "",
                   "Berlin",
                   "de",
                   std::nullopt,
                   QStringLiteral("de2.example")},
        ServerCase{"the code itself is tried before germany",
                   {endpoint("de2.example", 1004, "Germany 2"), endpoint("dd.example", 1007, "Dresden")},
                   "",
                   "",
                   "DE",
                   std::nullopt,
                   QStringLiteral("dd.example")},
        ServerCase{"us also tries usa",
                   {endpoint("x.example", 1, "Tokyo"), endpoint("y.example", 2, "Mirror-USA")},
                   "",
                   "",
                   "us",
                   std::nullopt,
                   QStringLiteral("y.example")},
        ServerCase{"code shorter than two characters",
                   {endpoint("x.example", 1, "x Germany")},
                   "",
                   "",
                   "d",
                   std::nullopt,
                   std::nullopt},
        ServerCase{"nothing matches", kEndpoints, "Brazil", "Sao Paulo", "br", 42, std::nullopt}));

TEST(FindForServers, GivesEachServerWhatItsOwnLookUpGives) {
    // Every rule, for many servers at once: ports, hints, remarks by country or by name, codes
    // and their candidates, and servers nothing matches.
    QList<VlessConfig> endpoints = kEndpoints;
    // These endpoints compete with the earlier ones: a second 1003, a remark naming Lyon, a second
    // amrica address, and a remark containing "de". Most of them must lose; lyon.example is
    // reached through its port.
    endpoints +=
        {endpoint("dup.example", 1003, "Frankfurt twice"), endpoint("lyon.example", 1008, "usa lyon"),
         endpoint("amrica2.example", 1009, "Deutsch Tokyo")};
    QList<Server> servers;
    const QList<std::tuple<QString, QString, QString, std::optional<int>>> values = {
        {QStringLiteral("Japan"), QStringLiteral("Tokyo"), QStringLiteral("jp"), 1003},
        {QStringLiteral("United States"), QStringLiteral("New York"), QStringLiteral("us"), std::nullopt},
        {QStringLiteral("France"), QStringLiteral("Lyon"), QStringLiteral("fr"), 0},
        {QString(), QStringLiteral("Tokyo"), QStringLiteral("jp"), 9999},
        {QString(), QString(), QStringLiteral("DE"), std::nullopt},
        {QString(), QString(), QStringLiteral("us"), std::nullopt},
        {QStringLiteral(" Brazil "), QStringLiteral("Sao Paulo"), QStringLiteral("br"), 42},
        {QStringLiteral("France"), QStringLiteral("Tokyo"), QStringLiteral("x"), std::nullopt},
        {QStringLiteral("Germany"), QStringLiteral("Berlin"), QStringLiteral("de"), 1008},
    };
    for (const auto &[country, name, code, port] : values) {
        Server server;
        server.country = country;
        server.name = name;
        server.countryCode = code;
        server.port = port;
        servers.append(server);
    }
    // The results stand in the order of the servers, one for each, with an empty optional where
    // nothing matches.
    const QList<std::optional<VlessConfig>> found = SubscriptionService::findForServers(endpoints, servers);
    ASSERT_EQ(found.size(), servers.size());
    // Server 0 finds port 1003 twice and takes the earlier endpoint. Server 2 gets "France Paris"
    // because it stands before "usa lyon". Server 4 has only the code DE: the hint alman comes
    // first, otherwise "Deutsch Tokyo" would match "de". Server 7 meets "Tokyo" before "France
    // Paris". Server 8 has a German hint as well, but port 1008 decides.
    const QList<std::optional<QString>> expected = {QStringLiteral("alman1.example"),
                                                    QStringLiteral("amrica1.example"),
                                                    QStringLiteral("paris.example"),
                                                    QStringLiteral("tokyo.example"),
                                                    QStringLiteral("alman1.example"),
                                                    QStringLiteral("amrica1.example"),
                                                    std::nullopt,
                                                    QStringLiteral("tokyo.example"),
                                                    QStringLiteral("lyon.example")};
    for (qsizetype i = 0; i < servers.size(); ++i)
        EXPECT_EQ(found[i] ? std::optional(found[i]->address) : std::nullopt, expected[i]) << "server " << i;
    // Without endpoints the answer still has an entry for each server, all empty; it is the list
    // of servers that sets its length.
    EXPECT_EQ(SubscriptionService::findForServers({}, servers),
              QList<std::optional<VlessConfig>>(servers.size()));
    EXPECT_TRUE(SubscriptionService::findForServers(endpoints, {}).isEmpty());
}

TEST(SubscriptionServiceHint, NamesTheTwoKnownRegions) {
    EXPECT_EQ(SubscriptionService::_hostHintFor(QStringLiteral("United States"), {}, {}),
              QStringLiteral("amrica"));
    // The name alone is enough for a hint, and on the next check so is the code alone, in
    // capitals.
    EXPECT_EQ(SubscriptionService::_hostHintFor({}, QStringLiteral("North America"), {}),
              QStringLiteral("amrica"));
    EXPECT_EQ(SubscriptionService::_hostHintFor({}, {}, QStringLiteral("USA")), QStringLiteral("amrica"));
    // The German hint knows the English name and, as the server with only DE shows above, the
    // code; the country's own name is not among them.
    EXPECT_EQ(SubscriptionService::_hostHintFor(QStringLiteral("Deutschland"), {}, {}), std::nullopt);
    EXPECT_EQ(SubscriptionService::_hostHintFor(QStringLiteral("Germany"), {}, QStringLiteral("de")),
              QStringLiteral("alman"));
    // "Austria" has the letters us inside it, which must not count as the American code.
    EXPECT_EQ(SubscriptionService::_hostHintFor(QStringLiteral("Austria"), QStringLiteral("Vienna"),
                                                QStringLiteral("at")),
              std::nullopt);
}

TEST(SubscriptionServiceBase64, FixRemovesWhitespaceAndPads) {
    // Whitespace goes first, because the padding is worked out from what is left: YWJjZA has six
    // characters and needs two = to reach eight. Seven characters need one, and a multiple of four
    // needs none.
    EXPECT_EQ(SubscriptionService::_fixBase64(QStringLiteral(" YW\r\nJj\tZA ")), QStringLiteral("YWJjZA=="));
    EXPECT_EQ(SubscriptionService::_fixBase64(QStringLiteral("YWJj")), QStringLiteral("YWJj"));
    EXPECT_EQ(SubscriptionService::_fixBase64(QStringLiteral("YWJjZGU")), QStringLiteral("YWJjZGU="));
    EXPECT_EQ(SubscriptionService::_fixBase64(QString()), QString());
}

// The one-pass decoder gives what _fixBase64 followed by a strict decode (either alphabet) and a
// strict UTF-8 reading give.
std::optional<QString> twoStepDecode(const QString &text) {
    const QByteArray fixed = SubscriptionService::_fixBase64(text).toLatin1();
    // Qt's default decoding skips characters outside the alphabet, which would let ordinary text
    // pass as Base64; the abort option makes them an error.
    auto bytes = QByteArray::fromBase64Encoding(fixed, QByteArray::AbortOnBase64DecodingErrors);
    // The URL-safe alphabet is tried on the whole text and only after the standard one has failed,
    // so - and _ are never mixed with + and / in one decode.
    if (!bytes)
        bytes = QByteArray::fromBase64Encoding(fixed, QByteArray::Base64UrlEncoding |
                                                          QByteArray::AbortOnBase64DecodingErrors);
    // Checked on the bytes, since fromUtf8() would put U+FFFD in place of malformed parts and
    // never fail.
    if (!bytes || !QByteArrayView(*bytes).isValidUtf8())
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

TEST(SubscriptionServiceBase64, DecodeMatchesFixThenStrictDecode) {
    // The inputs vary the length modulo four, missing, surplus and misplaced padding, whitespace
    // within groups, both alphabets, and foreign characters early and late. "+/8=" is correct
    // Base64 but gives the bytes FB FF, which are not UTF-8, so both ways must return none.
    const QStringList inputs = {
        QStringLiteral("YWJj"),
        QStringLiteral("YWI"),
        QStringLiteral("YQ"),
        QStringLiteral("Y"),
        QStringLiteral("YQ="),
        QStringLiteral("YQ=="),
        QStringLiteral("YQ==="),
        QStringLiteral("YWJj="),
        QStringLiteral("YQ==YQ=="),
        QStringLiteral("YW=j"),
        QStringLiteral(" Y W\nJ j "),
        QStringLiteral("YW\u00a0Jj"),
        QStringLiteral("fn5+Pz8/"),
        QStringLiteral("fn5-Pz8_"),
        QStringLiteral("fn5-Pz8"),
        QStringLiteral("+/8="),
        QStringLiteral("w6k"),
        QStringLiteral(""),
        QStringLiteral(" \r\n "),
        QStringLiteral("vless://a@b:1"),
        QStringLiteral("YWJj\u00e9"),
        QStringLiteral("YW*j"),
        QStringLiteral("YWJj\nZGVm\nZ2g"),
        QStringLiteral("YW\nJjZG\nVmZ2g="),
        QStringLiteral("YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXo=\r\n"),
        QStringLiteral("YWJjZGVmZ2hp\u00e9amtsbW5v"),
        QStringLiteral("YWJjZGVm=Z2hp"),
    };
    for (const QString &input : inputs)
        EXPECT_EQ(SubscriptionService::_decodeBase64Text(input), twoStepDecode(input)) << input.toStdString();
    // Fixed results as well, because the comparison above would also hold if both ways were wrong
    // in the same manner. w6k gives the bytes C3 A9, the UTF-8 form of é.
    EXPECT_EQ(SubscriptionService::_decodeBase64Text(QStringLiteral("fn5+Pz8/")), QStringLiteral("~~~???"));
    EXPECT_EQ(SubscriptionService::_decodeBase64Text(QStringLiteral("w6k")), QStringLiteral("\u00e9"));
}

// fetchAndParse ------------------------------------------------------------------------------

TestHttpServer::Response answer(const QByteArray &body, int status = 200) {
    TestHttpServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}

// Remarks differ within the test lists, so their sequence shows which links were kept and in what
// order.
QList<QString> remarks(const QList<VlessConfig> &configs) {
    QList<QString> out;
    for (const VlessConfig &config : configs)
        out.append(config.remark);
    return out;
}

// Turns the outcome into a text: the message of an AppError or, on success, a sentence that equals
// no expected message and so makes the comparison fail with the number of configs. Other exception
// types pass through to the test.
QString failureOf(QCoro::Task<QList<VlessConfig>> task) {
    try {
        const QList<VlessConfig> configs = test::waitFor(std::move(task));
        return QStringLiteral("no failure, %1 configs").arg(configs.size());
    } catch (const AppError &error) {
        return error.message();
    }
}

const QByteArray kList =
    "vless://11111111-2222-3333-4444-555555555555@de1.example:443?security=reality&pbk=KEY"
    "&sid=ab&type=tcp&flow=xtls-rprx-vision#Germany%201\n"
    "vless://66666666-7777-8888-9999-000000000000@us1.example:8443?security=tls&type=ws"
    "&path=%2Fws&host=cdn.example#US%20East\n"
    "vless://aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee@jp1.example:2053?type=grpc"
    "&serviceName=grpc-svc#~~~???Tokyo\n";
const QList<QString> kListRemarks = {QStringLiteral("Germany 1"), QStringLiteral("US East"),
                                     QStringLiteral("~~~???Tokyo")};

// Breaks the text into lines of the given width, each ended by a newline; mid() shortens the last
// one. 200 characters at width 76 give lines of 76, 76 and 48. The width must be positive, or the
// loop does not advance.
QByteArray wrapped(const QByteArray &encoded, int width) {
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += width)
        out += encoded.mid(i, width) + "\n";
    return out;
}

TEST(SubscriptionServiceFetch, PlainListWithWindowsLineEnds) {
    TestHttpServer server([](const TestHttpServer::Request &) {
        // Comments, empty lines and other schemes are passed over without failing the list. The
        // spaces around the second link must go too, or its remark would be "Two" followed by
        // blanks.
        return answer("# my subscription\r\n"
                      "vless://a@h1.example:1#One\r\n"
                      "\r\n"
                      "vmess://ignored\r\n"
                      "   vless://b@h2.example:2?type=ws#Two   \r\n"
                      "trojan://x@y:1\r\n");
    });
    const QList<VlessConfig> configs =
        test::waitFor(SubscriptionService::fetchAndParse(server.url().toString()));
    EXPECT_EQ(remarks(configs), (QList<QString>{QStringLiteral("One"), QStringLiteral("Two")}));
    // Stops the test before configs[1] is read from a list that is too short.
    ASSERT_EQ(configs.size(), 2);
    EXPECT_EQ(configs[1].network, QStringLiteral("ws"));
    EXPECT_EQ(configs[1].port, 2);
}

TEST(SubscriptionServiceFetch, Base64WrappedEvery76WithoutPadding) {
    QByteArray encoded = kList.toBase64();
    // If the encoding happened to need no padding, the loop would remove nothing and the test
    // would prove nothing.
    ASSERT_TRUE(encoded.endsWith('=')) << "the sample must need padding";
    while (encoded.endsWith('='))
        encoded.chop(1);
    const QByteArray body = wrapped(encoded, 76);
    // The handler keeps its own copy of the body.
    TestHttpServer server([body](const TestHttpServer::Request &) { return answer(body); });
    const QList<VlessConfig> configs =
        test::waitFor(SubscriptionService::fetchAndParse(server.url().toString()));
    EXPECT_EQ(remarks(configs), kListRemarks);
    ASSERT_EQ(configs.size(), 3);
    EXPECT_EQ(configs[0].security, QStringLiteral("reality"));
    EXPECT_EQ(configs[1].path, QStringLiteral("/ws"));
    EXPECT_EQ(configs[2].serviceName, QStringLiteral("grpc-svc"));
}

TEST(SubscriptionServiceFetch, UrlSafeBase64) {
    const QByteArray encoded = kList.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Without both letters the two alphabets give the same text, and the standard decode would
    // already succeed.
    ASSERT_TRUE(encoded.contains('-') && encoded.contains('_')) << "the sample must use the URL-safe letters";
    TestHttpServer server(
        [encoded](const TestHttpServer::Request &) { return answer(wrapped(encoded, 64)); });
    const QList<VlessConfig> configs =
        test::waitFor(SubscriptionService::fetchAndParse(server.url().toString()));
    EXPECT_EQ(remarks(configs), kListRemarks);
}

TEST(SubscriptionServiceFetch, StatusIsNotExamined) {
    // Even an error status is no failure by itself: the body alone decides, which is why a 404
    // page is reported below as a text without configs.
    TestHttpServer server([](const TestHttpServer::Request &) { return answer(kList, 500); });
    EXPECT_EQ(remarks(test::waitFor(SubscriptionService::fetchAndParse(server.url().toString()))),
              kListRemarks);
}

TEST(SubscriptionServiceFetch, ListWhoseLinksAreAllMalformedGivesNoEndpoints) {
    TestHttpServer server([](const TestHttpServer::Request &) {
        // The first link has no @, the second no port separator. Lines with the scheme are
        // present, so the result is an empty list and not the failure for a body without links.
        return answer("vless://no-at.example:443\nvless://id@no-port\n");
    });
    EXPECT_TRUE(test::waitFor(SubscriptionService::fetchAndParse(server.url().toString())).isEmpty());
}

TEST(SubscriptionServiceFetch, FailuresCarryTheirMessages) {
    struct Case {
        const char *what;
        TestHttpServer::Response response;
        QString message;
    };
    // An empty body has a message of its own, while a body of whitespace counts as one without
    // links. The Base64 case decodes correctly but holds no link either. In the last case C3
    // announces a second byte, and the newline that follows cannot be one.
    const QList<Case> cases = {
        {"empty body", answer(""), QStringLiteral("Subscription is empty")},
        {"whitespace only", answer("  \r\n\t \n"), QStringLiteral("No VLESS configs found")},
        {"404 with a text body", answer("Not Found", 404), QStringLiteral("No VLESS configs found")},
        {"Base64 of text without links", answer(QByteArray("hello\nworld\n").toBase64()),
         QStringLiteral("No VLESS configs found")},
        {"malformed UTF-8", answer("vless://id@h.example:443#caf\xc3\n"),
         QStringLiteral("The subscription is not valid UTF-8 text")},
    };
    for (const Case &c : cases) {
        // Capturing by reference works because the server is destroyed at the end of each round,
        // before c changes.
        TestHttpServer server([&c](const TestHttpServer::Request &) { return c.response; });
        EXPECT_EQ(failureOf(SubscriptionService::fetchAndParse(server.url().toString())), c.message)
            << c.what;
    }
}

TEST(SubscriptionServiceFetch, TransportErrorsReachTheCallerUnchanged) {
    // Listening on port 0 makes the system hand out a free port; after the close nothing listens
    // there, so a connection to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    try {
        test::waitFor(
            SubscriptionService::fetchAndParse(QStringLiteral("http://127.0.0.1:%1/sub").arg(port)));
        // Reached only if no exception came; without it the test would pass when the fetch
        // succeeds.
        FAIL() << "no failure";
    } catch (const HttpError &error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::connectionRefused);
    }
}

TEST(SubscriptionServiceFetch, CacheBustingSetsTheStampAndHeaders) {
    TestHttpServer server([](const TestHttpServer::Request &) { return answer(kList); });
    // The two clock readings enclose the request, so the stamp must lie between them, ends
    // included.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    test::waitFor(SubscriptionService::fetchAndParse(
        server.url(QStringLiteral("/sub/x?token=a%2Bb&_=old")).toString(), true));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    test::waitFor(
        SubscriptionService::fetchAndParse(server.url(QStringLiteral("/sub/x?token=a%2Bb")).toString()));

    ASSERT_EQ(server.requests().size(), 2);
    const TestHttpServer::Request &busted = server.requests()[0];
    EXPECT_EQ(busted.method, "GET");
    EXPECT_EQ(busted.path(), QStringLiteral("/sub/x"));
    // The escaped plus must come through the rewriting of the query as a plus; written out bare,
    // it would be read as a space.
    EXPECT_EQ(busted.queryValue(QStringLiteral("token")), QStringLiteral("a+b"));
    // The old "_=old" is replaced, not joined by a second pair, so the server sees one stamp.
    EXPECT_EQ(busted.target.count("_="), 1) << busted.target.constData();
    bool number = false;
    const qint64 stamp = busted.queryValue(QStringLiteral("_")).toLongLong(&number);
    EXPECT_TRUE(number);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(busted.header("user-agent"), "ZelmoVPN/1.0");
    EXPECT_EQ(busted.header("cache-control"), "no-cache");
    EXPECT_EQ(busted.header("pragma"), "no-cache");

    const TestHttpServer::Request &plain = server.requests()[1];
    // Without cache busting the address goes out exactly as given, escape included, and the two
    // cache headers are missing; the user agent is sent either way.
    EXPECT_EQ(plain.target, "/sub/x?token=a%2Bb");
    EXPECT_EQ(plain.header("user-agent"), "ZelmoVPN/1.0");
    EXPECT_FALSE(plain.headers.contains("cache-control"));
    EXPECT_FALSE(plain.headers.contains("pragma"));
}

TEST(SubscriptionServiceFetch, CacheBustingAddsTheStampToAnAddressWithoutQuery) {
    TestHttpServer server([](const TestHttpServer::Request &) { return answer(kList); });
    test::waitFor(SubscriptionService::fetchAndParse(server.url(QStringLiteral("/s")).toString(), true));
    ASSERT_EQ(server.requests().size(), 1);
    // With no query yet, the stamp has to open one with ? and not continue one with &.
    EXPECT_TRUE(server.requests()[0].target.startsWith("/s?_=")) << server.requests()[0].target.constData();
}

} // namespace

// A panel behind a redirect is common: up to five are followed, relative or absolute, each request
// carrying the same headers; never from https to plain http, and never a sixth.
TEST(SubscriptionServiceFetch, FollowsUpToFiveRedirectsButNeverToPlainHttp) {
    const auto redirect = [](int status, const QByteArray &location) {
        // The empty body matters: when a redirect is not followed, its answer is read as the
        // subscription, which shows up as "Subscription is empty".
        TestHttpServer::Response response = answer({}, status);
        response.headers.append({"Location", location});
        return response;
    };
    // Created without a handler, because the handler asks the server for its own address. It
    // refers to the local variables by reference, so they have to outlive the requests.
    TestHttpServer server;
    server.setHandler([&](const TestHttpServer::Request &request) {
        const QString path = request.path();
        // The five hops use each of the statuses 301, 302, 303, 307 and 308 once, and the location
        // as a relative name, a full address and an absolute path. "2" is resolved against /hop/1
        // and so leads to /hop/2.
        if (path == QStringLiteral("/hop/1"))
            return redirect(301, "2"); // relative to the folder
        if (path == QStringLiteral("/hop/2"))
            return redirect(302, server.url(QStringLiteral("/hop/3")).toEncoded());
        if (path == QStringLiteral("/hop/3"))
            return redirect(303, "/hop/4");
        if (path == QStringLiteral("/hop/4"))
            return redirect(307, "/hop/5");
        if (path == QStringLiteral("/hop/5"))
            return redirect(308, "/list");
        if (path == QStringLiteral("/loop"))
            return redirect(302, "/loop");
        return answer(kList);
    });

    EXPECT_EQ(remarks(test::waitFor(
                  SubscriptionService::fetchAndParse(server.url(QStringLiteral("/hop/1")).toString()))),
              kListRemarks);
    // The first request and five followed redirects make six, the last being the one for /list;
    // asserted before the entries 1 and 5 are read.
    ASSERT_EQ(server.requests().size(), 6);
    for (const TestHttpServer::Request &request : server.requests())
        EXPECT_EQ(request.header("user-agent"), "ZelmoVPN/1.0");
    EXPECT_EQ(server.requests()[1].path(), QStringLiteral("/hop/2"));
    EXPECT_EQ(server.requests()[5].path(), QStringLiteral("/list"));

    // The sixth redirect is an answer like any other: its empty body is the subscription.
    EXPECT_EQ(failureOf(SubscriptionService::fetchAndParse(server.url(QStringLiteral("/loop")).toString())),
              QStringLiteral("Subscription is empty"));
    // The loop costs the first request and five followed redirects, again six; the sixth redirect
    // answer causes no request.
    EXPECT_EQ(server.requests().size(), 6 + 6);

    // From https to http is never followed; from http to https is.
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.isValid()) << certificates.error().toStdString();
    // Kept so that the end of the test can restore it: qgetenv() gives a null array for a variable
    // that is not set, which differs from one set to an empty text.
    const QByteArray previousCa = qgetenv("ZELMO_TEST_CA_FILE");
    qputenv("ZELMO_TEST_CA_FILE", certificates.caFile().toLocal8Bit());
    TestHttpServer secure(certificates.serverConfiguration(), [&](const TestHttpServer::Request &request) {
        if (request.path() == QStringLiteral("/down"))
            return redirect(302, server.url(QStringLiteral("/list")).toEncoded());
        return answer(kList);
    });
    // Counted anew because the plain server has already served the earlier parts of this test.
    const qsizetype plainRequests = server.requests().size();
    EXPECT_EQ(failureOf(SubscriptionService::fetchAndParse(secure.url(QStringLiteral("/down")).toString())),
              QStringLiteral("Subscription is empty"));
    // An unchanged count proves that the plain address was not even contacted; the message alone
    // would not show that.
    EXPECT_EQ(server.requests().size(), plainRequests);

    // From here on the plain server sends every path to the https server, whose handler answers
    // /list with the links.
    server.setHandler([&](const TestHttpServer::Request &) {
        return redirect(302, secure.url(QStringLiteral("/list")).toEncoded());
    });
    EXPECT_EQ(remarks(test::waitFor(
                  SubscriptionService::fetchAndParse(server.url(QStringLiteral("/up")).toString()))),
              kListRemarks);
    if (previousCa.isNull())
        qunsetenv("ZELMO_TEST_CA_FILE");
    else
        qputenv("ZELMO_TEST_CA_FILE", previousCa);
}
