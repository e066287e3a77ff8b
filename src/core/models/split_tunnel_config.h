#pragma once

#include "core/models/split_tunnel_host_rules.h"
#include "core/models/split_tunnel_mode.h"

#include <QStringList>

#include <optional>

// The split-tunnel settings as one immutable value. The lists hold what the user entered; every
// derived list is worked out again from them on each request, so nothing downstream trusts the
// stored text. Lists are implicitly shared between configurations; a change builds a new value.
class SplitTunnelConfig {
public:
    // What copyWith replaces; a member left empty keeps the current value. Written with
    // designated initializers: config.copyWith({.apps = list, .mode = SplitTunnelMode::onlySelected}).
    struct Changes {
        std::optional<QStringList> apps = std::nullopt;
        std::optional<QStringList> bypassHosts = std::nullopt;
        std::optional<QStringList> forceVpnHosts = std::nullopt;
        std::optional<SplitTunnelMode> mode = std::nullopt;
    };

    // bypassSelected with three empty lists.
    SplitTunnelConfig() = default;
    SplitTunnelConfig(SplitTunnelMode mode, QStringList apps, QStringList forceVpnHosts,
                      QStringList bypassHosts);

    SplitTunnelMode mode() const { return _mode; }
    // Full executable paths or process file names, in the order they were added. In bypassSelected
    // these applications skip the tunnel, in onlySelected they are the only ones that use it.
    const QStringList &apps() const { return _apps; }
    // Host rules whose traffic always goes through the tunnel.
    const QStringList &forceVpnHosts() const { return _forceVpnHosts; }
    // Host rules whose traffic never goes through the tunnel.
    const QStringList &bypassHosts() const { return _bypassHosts; }

    SplitTunnelConfig copyWith(const Changes &changes) const;

    // The process file names of apps: the part after the last "\" or "/", trimmed, blanks dropped,
    // the first written form of each name kept (letter case ignored), in order of first occurrence.
    QStringList processNames() const;
    SplitTunnelHostRules forceVpnRules() const;
    SplitTunnelHostRules bypassHostRules() const;

    // The settings change anything at all. The host lists count as stored, before validation.
    bool hasEffect() const;
    // onlySelected with no application and no stored force rule: nothing would use the tunnel.
    bool isEmptyOnlySelected() const;

    friend bool operator==(const SplitTunnelConfig &, const SplitTunnelConfig &) = default;

private:
    SplitTunnelMode _mode;
    QStringList _apps;
    QStringList _forceVpnHosts;
    QStringList _bypassHosts;
};
