#include "core/common/ip_address_text.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    QString text;
    std::optional<QString> ipv4;
    std::optional<QString> either;
};

} // namespace

// What IP-echo services may send in place of an address: only a whole address passes, and what
// passes is the address's own text.
TEST(IpAddressText, OnlyAWholeAddressPasses) {
    const std::vector<Case> cases{
        {"1.2.3.4", "1.2.3.4", "1.2.3.4"},
        {"255.255.255.255", "255.255.255.255", "255.255.255.255"},
        {"0.0.0.0", "0.0.0.0", "0.0.0.0"},
        {"2001:db8::1", std::nullopt, "2001:db8::1"},
        {"2001:DB8:0:0:0:0:0:1", std::nullopt, "2001:db8::1"},
        {"::ffff:1.2.3.4", std::nullopt, "::ffff:1.2.3.4"},
        {"::1", std::nullopt, "::1"},
        // A second line, markup, blanks, another field.
        {"1.2.3.4\nRoute: Connected via VPN", std::nullopt, std::nullopt},
        {"1.2.3.4\n", std::nullopt, std::nullopt},
        {" 1.2.3.4", std::nullopt, std::nullopt},
        {"1.2.3.4 ", std::nullopt, std::nullopt},
        {"<b>1.2.3.4</b>", std::nullopt, std::nullopt},
        {"2001:db8::1\n", std::nullopt, std::nullopt},
        {"2001:db8::1 via VPN", std::nullopt, std::nullopt},
        {"fe80::1%eth0", std::nullopt, std::nullopt},
        // Not addresses at all, or not in the written form.
        {"256.1.1.1", std::nullopt, std::nullopt},
        {"999.999.999.999", std::nullopt, std::nullopt},
        {"1.2.3", std::nullopt, std::nullopt},
        {"1.2.3.4.5", std::nullopt, std::nullopt},
        {"0x7f.0.0.1", std::nullopt, std::nullopt},
        {"\u0661.\u0662.\u0663.\u0664", std::nullopt, std::nullopt},
        {"1.2.3.4:80", std::nullopt, std::nullopt},
        {"2001:db8:::1", std::nullopt, std::nullopt},
        {"::", std::nullopt, "::"},
        {"", std::nullopt, std::nullopt},
        {"localhost", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(IpAddressText::ipv4(c.text), c.ipv4);
        EXPECT_EQ(IpAddressText::ipv4OrIpv6(c.text), c.either);
    }
}
