#pragma once

#include <QString>

#include <optional>

// Addresses that outside services report (IP echo, geolocation) are shown and compared as text;
// only a text that is one address, and nothing else, is taken, and it is given back in the
// address's own written form (never the service's bytes).
namespace IpAddressText {

// The whole text is one dotted IPv4 address: four decimal numbers of one to three digits, each
// 0 to 255.
std::optional<QString> ipv4(const QString &text);
// The whole text is one IPv4 address as above or one IPv6 address (without a zone).
std::optional<QString> ipv4OrIpv6(const QString &text);

} // namespace IpAddressText
