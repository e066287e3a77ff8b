/*
 * Pins the sing-box JSON that SingboxConfigBuilder writes: whole documents against golden files,
 * single properties after parsing, and the sorting of one bypass text by itself. The service hosts
 * come from environment variables, so the fixture sets them before a document is built. The secret
 * differs from document to document and is therefore masked before a golden comparison and checked
 * in a test of its own. The last test feeds thousands of entries and texts full of quotes,
 * backslashes and broken UTF-16 through the same entry point and expects well-formed JSON of
 * unchanged shape.
 */
#include "core/vpn/singbox_config_builder.h"

#include "core/common/json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

// The service hosts of these documents, so that no golden depends on the production values.
class SingboxConfigBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("ZELMO_BACKEND_URL", "https://api.service.test:8443");
        qputenv("ZELMO_BACKEND_HOST_URL", "api.service.test");
        qputenv("ZELMO_SUBSCRIPTION_HOST_URL", "sub.service.test");
        qputenv("ZELMO_DNS_RESOLVER_URL", "9.9.9.9");
    }
    // The variables belong to the whole process, so they are removed again for the tests that run
    // after this one.
    void TearDown() override {
        for (const char *name : {"ZELMO_BACKEND_URL", "ZELMO_BACKEND_HOST_URL", "ZELMO_SUBSCRIPTION_HOST_URL",
                                 "ZELMO_DNS_RESOLVER_URL"})
            qunsetenv(name);
    }
};

VlessConfig endpointAt(const QString &address) {
    VlessConfig endpoint;
    endpoint.id = QStringLiteral("00000000-0000-4000-8000-000000000001");
    endpoint.address = address;
    endpoint.port = 443;
    endpoint.network = QStringLiteral("tcp");
    endpoint.security = QStringLiteral("reality");
    return endpoint;
}

const QRegularExpression &secretMember() {
    // Matches the document's text, with exactly one space after the colon; if the writer's spacing
    // changed, nothing would be masked and secretOf() would return an empty text. The delimiter re
    // is needed because the pattern contains )", which would end a plain raw string.
    static const QRegularExpression expression(QStringLiteral(R"re("secret": "([^"]*)")re"));
    return expression;
}

QString secretOf(const QString &document) {
    return secretMember().match(document).captured(1);
}

QString masked(QString document) {
    return document.replace(secretMember(), QStringLiteral(R"("secret": "SECRET")"));
}

QString golden(const char *name) {
    QFile file(
        QStringLiteral(ZELMO_SOURCE_DIR "/tests/core/vpn/singbox_golden/%1.json").arg(QLatin1String(name)));
    // A missing file becomes the text that is compared, so the test fails and its message shows
    // the path.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("missing golden file %1").arg(file.fileName());
    QString text = QString::fromUtf8(file.readAll());
    // The built document is compared as it is, so newlines at the end of a golden file must not
    // count.
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// One build and the golden file it must equal; several cases may name the same file when their
// inputs must give the same document.
struct GoldenCase {
    const char *name;
    QString address;
    SplitTunnelConfig splitTunnel;
    QStringList adBlock;
    std::optional<QString> resolved;
    const char *goldenFile;
};

// GoogleTest finds this through the argument's namespace and prints the name in place of the raw
// bytes of the struct.
void PrintTo(const GoldenCase &c, std::ostream *out) {
    *out << c.name;
}

class SingboxGoldenTest : public SingboxConfigBuilderTest,
                          public ::testing::WithParamInterface<GoldenCase> {};

const auto kOnly = SplitTunnelMode::onlySelected;
const auto kBypass = SplitTunnelMode::bypassSelected;

} // namespace

TEST_P(SingboxGoldenTest, WritesTheExpectedDocument) {
    const GoldenCase &c = GetParam();
    const QString document = SingboxConfigBuilder::buildWithXrayUpstream(endpointAt(c.address), c.splitTunnel,
                                                                         c.adBlock, c.resolved);
    // As std::string, so that GoogleTest shows a line-by-line difference of the two documents.
    EXPECT_EQ(masked(document).toStdString(), golden(c.goldenFile).toStdString());
}

// The case names become parts of the test names, so they must be unique and hold no spaces or
// punctuation. The blank-only ad block list shares the golden file of the defaults: {"", "  "}
// must leave no rule behind, not even an empty one.
INSTANTIATE_TEST_SUITE_P(
    Documents, SingboxGoldenTest,
    ::testing::Values(
        GoldenCase{"Defaults", "edge.example.net", SplitTunnelConfig(), {}, "1.2.3.4", "defaults"},
        GoldenCase{"AdBlockOfBlanksAddsNoRule",
                   "edge.example.net",
                   SplitTunnelConfig(),
                   {"", "  "},
                   "1.2.3.4",
                   "defaults"},
        GoldenCase{"AdBlock",
                   "edge.example.net",
                   SplitTunnelConfig(),
                   {"ads.example", " tracker.example ", ""},
                   "1.2.3.4",
                   "ad_block"},
        GoldenCase{"OnlySelectedWithApps",
                   "edge.example.net",
                   SplitTunnelConfig(
                       kOnly, {"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", "telegram.exe"},
                       {}, {}),
                   {},
                   "1.2.3.4",
                   "only_selected_apps"},
        GoldenCase{"OnlySelectedWithoutApps",
                   "edge.example.net",
                   SplitTunnelConfig(kOnly, {}, {}, {}),
                   {},
                   "1.2.3.4",
                   "only_selected_no_apps"},
        GoldenCase{"HostRulesOfEveryKind",
                   "edge.example.net",
                   SplitTunnelConfig(kBypass, {"D:/Games/Game.exe"},
                                     {"Force.example.com", "*.cdn.example.org", "203.0.113.7", "10.1.2.0/24",
                                      "bad host", "force.example.com."},
                                     {"bank.example", "*.Intranet.Example", "198.51.100.0/24",
                                      "https://portal.example.com/login", "192.0.2.1"}),
                   {},
                   "1.2.3.4",
                   "host_rules"},
        GoldenCase{
            "DottedIpv4Endpoint", "203.0.113.10", SplitTunnelConfig(), {}, "203.0.113.10", "dotted_ipv4"}),
    [](const ::testing::TestParamInfo<GoldenCase> &info) { return std::string(info.param.name); });

TEST_F(SingboxConfigBuilderTest, SecretIsLongHexadecimalAndFreshForEachDocument) {
    const VlessConfig endpoint = endpointAt(QStringLiteral("edge.example.net"));
    QSet<QString> secrets;
    for (int i = 0; i < 8; ++i) {
        const QString secret = secretOf(
            SingboxConfigBuilder::buildWithXrayUpstream(endpoint, SplitTunnelConfig(), {}, std::nullopt));
        // \A and \z bind the whole text, while $ would also accept a newline at the end. 32
        // hexadecimal digits carry 128 bits.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A[0-9a-f]{32,}\\z")).match(secret).hasMatch())
            << secret.toStdString();
        secrets.insert(secret);
    }
    EXPECT_EQ(secrets.size(), 8);
}

TEST_F(SingboxConfigBuilderTest, WithoutResolvedAddressAHostEndpointHasNoDirectCidrs) {
    const Json doc = json::parse(SingboxConfigBuilder::buildWithXrayUpstream(
        endpointAt(QStringLiteral("edge.example.net")), SplitTunnelConfig(), {}, std::nullopt));
    for (const Json &rule : doc["route"]["rules"])
        EXPECT_FALSE(rule.contains("ip_cidr")) << rule.dump();
}

TEST_F(SingboxConfigBuilderTest, BackendUrlThatDoesNotParseIsSkipped) {
    // Replaces the fixture's value for this test alone; TearDown removes it. The space in the host
    // keeps the address from parsing.
    qputenv("ZELMO_BACKEND_URL", "https://bad host:x");
    const Json doc = json::parse(SingboxConfigBuilder::buildWithXrayUpstream(
        endpointAt(QStringLiteral("edge.example.net")), SplitTunnelConfig(), {}, std::nullopt));
    // The two host variables still supply their names, so the rule loses nothing else. The index 6
    // counts on the order of the rules: one inserted earlier moves it.
    EXPECT_EQ(
        doc["route"]["rules"][6],
        json::parse(QByteArray(
            R"({"domain":["edge.example.net","sub.service.test","api.service.test"],"outbound":"direct"})")));
}

TEST_F(SingboxConfigBuilderTest, BuildUsesTheGivenUpstreamFirst) {
    const Json upstream = {{"type", "socks"}, {"tag", "proxy"}, {"server", "127.0.0.1"}, {"server_port", 1}};
    const Json doc = json::parse(SingboxConfigBuilder::build(
        endpointAt(QStringLiteral("edge.example.net")), SplitTunnelConfig(), {}, upstream, std::nullopt));
    ASSERT_EQ(doc["outbounds"].size(), 3u);
    EXPECT_EQ(doc["outbounds"][0], upstream);
    // Equality of objects may ignore the order of their members, so the first key is checked too;
    // sorted keys would put "server" first.
    EXPECT_EQ(doc["outbounds"][0].begin().key(), "type");
}

struct BypassCase {
    QString text;
    QStringList domains;
    QStringList suffixes;
    QStringList cidrs;
};

void PrintTo(const BypassCase &c, std::ostream *out) {
    *out << '"' << c.text.toStdString() << '"';
}

class AddBypassTest : public ::testing::TestWithParam<BypassCase> {};

TEST_P(AddBypassTest, SortsOneTextIntoItsList) {
    // An entry that is there beforehand shows that addBypass appends to the list and does not
    // replace it.
    QStringList domains{"before"};
    QStringList suffixes;
    QStringList cidrs;
    SingboxConfigBuilder::addBypass(GetParam().text, domains, suffixes, cidrs);
    EXPECT_EQ(domains, QStringList{"before"} + GetParam().domains);
    EXPECT_EQ(suffixes, GetParam().suffixes);
    EXPECT_EQ(cidrs, GetParam().cidrs);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddBypassTest,
                         ::testing::Values(BypassCase{"1.2.3.4", {}, {}, {"1.2.3.4/32"}},
                                           BypassCase{"10.0.0.0/8", {}, {}, {"10.0.0.0/8"}},
                                           BypassCase{"999.1.1.1", {}, {}, {"999.1.1.1/32"}},
                                           BypassCase{"*.example.com", {}, {"example.com"}, {}},
                                           BypassCase{"*.", {"*."}, {}, {}},
                                           BypassCase{"edge.example.net", {"edge.example.net"}, {}, {}},
                                           BypassCase{"1.2.3.4\n", {"1.2.3.4\n"}, {}, {}},
                                           BypassCase{"", {}, {}, {}}));

TEST_F(SingboxConfigBuilderTest, HostileInputStillGivesAValidDocument) {
    QStringList apps;
    QStringList hosts;
    for (int i = 0; i < 3000; ++i) {
        // Both texts of a round name one program once the folder is cut off and case is ignored:
        // App7.exe and APP7.EXE.
        apps << QStringLiteral("C:\\Apps\\\"%1\"\\App%1.exe").arg(i) << QStringLiteral("APP%1.EXE").arg(i);
        hosts << QStringLiteral("host%1.example").arg(i)
              << QStringLiteral("\"},{\"outbound\":\"direct\"%1").arg(i);
    }
    // Quotes, backslashes and control characters need escapes in JSON, and a lone surrogate has no
    // valid UTF-8 form.
    apps << QStringLiteral("a\"b\\c\u0001.exe") << QString(QChar(0xD800)) + QStringLiteral(".exe")
         << QString::fromUtf8("\u062a\u0644\u06af\u0631\u0627\u0645.exe")
         << QStringLiteral("</script>\r\n.exe");
    hosts << QStringLiteral("\\") << QStringLiteral("\"") << QString(QChar(0xDC00))
          << QStringLiteral("\u0000") << QString::fromUtf8("bücher.de")
          << QStringLiteral("https://a\"b.com:1/");
    const QStringList adBlock{QStringLiteral("ads\".example"), QString(QChar(0xD800)),
                              QStringLiteral("\\\\")};

    for (const SplitTunnelMode mode : {SplitTunnelMode::bypassSelected, SplitTunnelMode::onlySelected}) {
        const SplitTunnelConfig config(mode, apps, hosts, hosts);
        QString text;
        // The address and the resolved text also try to end their JSON string and open a new
        // member.
        ASSERT_NO_THROW(
            text = SingboxConfigBuilder::buildWithXrayUpstream(endpointAt(QStringLiteral("\"},\"x\":{\"")),
                                                               config, adBlock, QStringLiteral("\\\"")));
        Json doc;
        ASSERT_NO_THROW(doc = json::parse(text));
        ASSERT_TRUE(doc["route"]["rules"].is_array());
        const Json &rules = doc["route"]["rules"];
        const Json &apps14 = rules.back();
        ASSERT_TRUE(apps14.contains("process_name"));
        // 3000 rounds give 6000 app texts but 3000 distinct programs; the four odd names added
        // after the loop make 3004.
        EXPECT_EQ(apps14["process_name"].size(), 3004u);
        EXPECT_EQ(apps14["outbound"], mode == SplitTunnelMode::onlySelected ? "proxy" : "direct");
        for (const Json &rule : rules) {
            ASSERT_TRUE(rule.is_object());
            if (rule.value("outbound", "") == "proxy" && rule.contains("domain")) {
                // Only the valid force rules reach the document.
                EXPECT_EQ(rule["domain"].size(), 3000u);
            }
        }
        // A text that escaped from its string could add a member at the top level, as "x" in the
        // address tries to.
        EXPECT_EQ(doc.size(), 6u);
    }
}
