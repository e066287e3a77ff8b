#include "core/models/split_tunnel_host.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct NormalizeCase {
    QString input;
    std::optional<QString> expected;
};

void PrintTo(const NormalizeCase &c, std::ostream *out) {
    *out << '"' << c.input.toStdString() << '"';
}

class NormalizeTest : public ::testing::TestWithParam<NormalizeCase> {};

QString repeated(char c, int count) {
    return QString(count, QLatin1Char(c));
}

const std::optional<QString> kInvalid = std::nullopt;

} // namespace

TEST_P(NormalizeTest, GivesTheNormalisedRuleOrNone) {
    const NormalizeCase &c = GetParam();
    EXPECT_EQ(SplitTunnelHost::normalize(c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Valid, NormalizeTest,
    ::testing::Values(
        NormalizeCase{"  Example.COM.  ", "example.com"}, NormalizeCase{"*.Example.com", "*.example.com"},
        NormalizeCase{"https://Sub.Example.com:8443/path?q=1#top", "sub.example.com"},
        NormalizeCase{"example.com/path", "example.com"}, NormalizeCase{"example.com?x=1", "example.com"},
        NormalizeCase{"example.com#top", "example.com"}, NormalizeCase{"example.com/a?b#c", "example.com"},
        NormalizeCase{"example.com...", "example.com"}, NormalizeCase{"\texample.com\r\n", "example.com"},
        NormalizeCase{"HTTP://User:Secret@Example.com:80/x", "example.com"},
        NormalizeCase{"http://example.com.", "example.com"},
        NormalizeCase{"https://example.com:", "example.com"},
        NormalizeCase{"https://example.com?a=1", "example.com"},
        NormalizeCase{"https://example.com#top", "example.com"},
        NormalizeCase{"https://example.com/?#@evil.com", "example.com"},
        NormalizeCase{"a-b.c-d.example.co", "a-b.c-d.example.co"},
        NormalizeCase{"xn--bcher-kva.de", "xn--bcher-kva.de"}, NormalizeCase{"1a.2b.io", "1a.2b.io"},
        NormalizeCase{repeated('a', 63) + ".com", repeated('a', 63) + ".com"},
        NormalizeCase{"1.2.3.4", "1.2.3.4/32"}, NormalizeCase{"10.0.0.0/8", "10.0.0.0/8"},
        NormalizeCase{"1.2.3.4/0", "1.2.3.4/0"}, NormalizeCase{"1.2.3.4/32", "1.2.3.4/32"},
        NormalizeCase{"0.0.0.0/0", "0.0.0.0/0"}, NormalizeCase{"255.255.255.255", "255.255.255.255/32"},
        NormalizeCase{"1.2.3.4/123", "1.2.3.4/32"}, NormalizeCase{"1.2.3.4/", "1.2.3.4/32"},
        NormalizeCase{"1.2.3.4.", "1.2.3.4/32"}, NormalizeCase{"1.2.3.4?x", "1.2.3.4/32"},
        NormalizeCase{"10.0.0.0/8#x", "10.0.0.0/8"}, NormalizeCase{"https://1.2.3.4/x", "1.2.3.4/32"},
        NormalizeCase{"https://user@1.2.3.4:99/", "1.2.3.4/32"}, NormalizeCase{"010.1.1.1", "010.1.1.1/32"},
        // A URL's host is judged as written: QUrl itself would read this as 8.1.1.1.
        NormalizeCase{"https://010.1.1.1/", "010.1.1.1/32"}));

INSTANTIATE_TEST_SUITE_P(
    Invalid, NormalizeTest,
    ::testing::Values(
        NormalizeCase{"", kInvalid}, NormalizeCase{"   ", kInvalid}, NormalizeCase{"...", kInvalid},
        NormalizeCase{"/", kInvalid}, NormalizeCase{"?x", kInvalid}, NormalizeCase{"1.2.3.4/33", kInvalid},
        NormalizeCase{"1.2.3.4/99", kInvalid}, NormalizeCase{"256.1.1.1", kInvalid},
        NormalizeCase{"1.2.3.256/24", kInvalid}, NormalizeCase{"999.1.1.1", kInvalid},
        NormalizeCase{"http://", kInvalid}, NormalizeCase{"https://", kInvalid},
        NormalizeCase{"https://user@:80/", kInvalid}, NormalizeCase{"localhost", kInvalid},
        NormalizeCase{"1.2.3", kInvalid}, NormalizeCase{"1.2.3.4.5", kInvalid},
        NormalizeCase{"exa_mple.com", kInvalid}, NormalizeCase{"-a.com", kInvalid},
        NormalizeCase{"a-.com", kInvalid}, NormalizeCase{"a..com", kInvalid},
        NormalizeCase{".a.com", kInvalid}, NormalizeCase{"example.c", kInvalid},
        NormalizeCase{"example.123", kInvalid}, NormalizeCase{"example.com:8080", kInvalid},
        NormalizeCase{"*.com", kInvalid}, NormalizeCase{"*.", kInvalid},
        NormalizeCase{"*.*.example.com", kInvalid}, NormalizeCase{"**.example.com", kInvalid},
        NormalizeCase{"bad host", kInvalid}, NormalizeCase{repeated('a', 64) + ".com", kInvalid},
        NormalizeCase{"::1", kInvalid}, NormalizeCase{"2001:db8::1", kInvalid},
        NormalizeCase{"https://[::1]:443/", kInvalid}, NormalizeCase{"ftp://example.com", kInvalid},
        // A malformed URL is not a rule, even when its host would be.
        NormalizeCase{"https://example.com:abc/", kInvalid},
        NormalizeCase{"https://example.com:99999", kInvalid}, NormalizeCase{"https://exa mple.com", kInvalid},
        NormalizeCase{"https://a@b@example.com", kInvalid},
        NormalizeCase{"https://evil.com\\@example.com", kInvalid},
        // Forms QUrl would rewrite into a different address.
        NormalizeCase{"https://1.2.3", kInvalid}, NormalizeCase{"https://4294967295", kInvalid},
        NormalizeCase{"https://0x7f.1", kInvalid},
        // A line break inside the text is not an end of text.
        NormalizeCase{"example.com\n/x", kInvalid}, NormalizeCase{"1.2.3.4\n?x", kInvalid},
        // Only ASCII letters and digits count, in a URL or not.
        NormalizeCase{QString::fromUtf8("bücher.de"), kInvalid},
        NormalizeCase{QString::fromUtf8("https://bücher.example/"), kInvalid},
        NormalizeCase{QString::fromUtf8("\u0661.\u0662.\u0663.\u0664"), kInvalid},
        NormalizeCase{QString::fromUtf8("\uff11.2.3.4"), kInvalid}, NormalizeCase{"\"quoted\".com", kInvalid},
        NormalizeCase{"ex\\ample.com", kInvalid}, NormalizeCase{"example.com\"", kInvalid},
        NormalizeCase{QString(QChar(0xD800)) + ".com", kInvalid}));

TEST(SplitTunnelHost, PartitionSortsDeduplicatesAndDropsInvalidRules) {
    const SplitTunnelHostRules rules = SplitTunnelHost::partition(
        {"Example.com", "example.com.", "*.cdn.example.com", "203.0.113.5", "bad host", "10.0.0.0/8"});
    EXPECT_EQ(rules.domain, QStringList({"example.com"}));
    EXPECT_EQ(rules.domainSuffix, QStringList({"cdn.example.com"}));
    EXPECT_EQ(rules.ipCidr, QStringList({"203.0.113.5/32", "10.0.0.0/8"}));
}

TEST(SplitTunnelHost, PartitionCountsEveryFormOfOneRuleOnceAtItsFirstPosition) {
    const SplitTunnelHostRules rules = SplitTunnelHost::partition(
        {"b.example", "a.example", "https://B.example/x", "Example.com.", "https://example.com/x",
         "EXAMPLE.COM", "1.2.3.4", "5.6.7.0/24", "1.2.3.4/32", "https://1.2.3.4:8443/", "*.A.example",
         "*.a.example.", "a.example/path?q#f"});
    EXPECT_EQ(rules.domain, QStringList({"b.example", "a.example", "example.com"}));
    EXPECT_EQ(rules.domainSuffix, QStringList({"a.example"}));
    EXPECT_EQ(rules.ipCidr, QStringList({"1.2.3.4/32", "5.6.7.0/24"}));
}

TEST(SplitTunnelHost, PartitionOfNothingUsableIsEmpty) {
    EXPECT_EQ(SplitTunnelHost::partition({}), SplitTunnelHostRules{});
    EXPECT_EQ(SplitTunnelHost::partition({"", " ", "bad host", "http://", "1.2.3.4/33"}),
              SplitTunnelHostRules{});
}

TEST(SplitTunnelHost, PartitionOfThousandsOfRulesKeepsOneOfEach) {
    QStringList input;
    for (int i = 0; i < 5000; ++i) {
        input << QStringLiteral("host%1.example").arg(i % 1000)
              << QStringLiteral("HOST%1.EXAMPLE.").arg(i % 1000)
              << QStringLiteral("10.%1.%2.0/24").arg(i / 250).arg(i % 250)
              << QStringLiteral("*.x%1.example").arg(i) << QStringLiteral("junk %1").arg(i);
    }
    const SplitTunnelHostRules rules = SplitTunnelHost::partition(input);
    ASSERT_EQ(rules.domain.size(), 1000);
    EXPECT_EQ(rules.domain.first(), QStringLiteral("host0.example"));
    EXPECT_EQ(rules.domain.last(), QStringLiteral("host999.example"));
    EXPECT_EQ(rules.ipCidr.size(), 5000);
    EXPECT_EQ(rules.domainSuffix.size(), 5000);
}

TEST(SplitTunnelHost, ExpressionsAreBuiltOnceAndStayCaseSensitive) {
    EXPECT_EQ(&SplitTunnelHost::_domain(), &SplitTunnelHost::_domain());
    EXPECT_EQ(&SplitTunnelHost::_ipv4(), &SplitTunnelHost::_ipv4());
    EXPECT_TRUE(SplitTunnelHost::_domain().match(QStringLiteral("*.example.com")).hasMatch());
    EXPECT_FALSE(SplitTunnelHost::_domain().match(QStringLiteral("Example.com")).hasMatch());
    const QRegularExpressionMatch ip = SplitTunnelHost::_ipv4().match(QStringLiteral("10.20.30.40/16"));
    ASSERT_TRUE(ip.hasMatch());
    EXPECT_EQ(ip.captured(1), QStringLiteral("10"));
    EXPECT_EQ(ip.captured(4), QStringLiteral("40"));
    EXPECT_EQ(ip.captured(5), QStringLiteral("16"));
}
