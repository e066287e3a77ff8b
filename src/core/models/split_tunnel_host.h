#pragma once

#include "core/models/split_tunnel_host_rules.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

// Turns the host rules a user typed into the forms the tunnel configuration consumes. A rule is a
// domain ("example.com"), a domain with its subdomains ("*.example.com"), one IPv4 address
// ("1.2.3.4", normalised to "1.2.3.4/32") or an IPv4 block ("10.0.0.0/8"). The input is whatever
// the user entered: invalid rules are dropped, never reported, and nothing throws.
class SplitTunnelHost {
public:
    SplitTunnelHost() = delete;

    // The normalised rule, or none when the text is not a valid rule.
    static std::optional<QString> normalize(const QString &text);

    // Normalises every rule, drops invalid ones and later duplicates (the first occurrence keeps
    // its place) and sorts the rest into the three kinds.
    static SplitTunnelHostRules partition(const QStringList &rules);

    // Optional "*.", labels of lower-case letters, digits and inner hyphens each followed by a dot,
    // then a final label of at least two lower-case letters. Built once.
    static const QRegularExpression &_domain();
    // Four groups of one to three ASCII digits and an optional "/" with one or two digits; groups
    // 1 to 4 are the octets, group 5 the prefix length. Built once.
    static const QRegularExpression &_ipv4();
};
