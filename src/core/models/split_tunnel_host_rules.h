#pragma once

#include <QStringList>

// A list of host rules split by kind, each list in input order.
struct SplitTunnelHostRules {
    // Exact names: "example.com".
    QStringList domain;
    // Names with all their subdomains: the rule "*.example.com" gives "example.com".
    QStringList domainSuffix;
    // IPv4 blocks "a.b.c.d/n".
    QStringList ipCidr;

    friend bool operator==(const SplitTunnelHostRules &, const SplitTunnelHostRules &) = default;
};
