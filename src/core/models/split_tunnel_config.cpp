/*
 * Works out from the stored split-tunnel lists which process names and host rules apply, and
 * whether the settings do anything. Both checks count applications through processNames(), so an
 * entry that yields no name does not count.
 */
#include "core/models/split_tunnel_config.h"

#include "core/models/split_tunnel_host.h"

#include <QSet>

#include <utility>

SplitTunnelConfig::SplitTunnelConfig(SplitTunnelMode mode, QStringList apps, QStringList forceVpnHosts,
                                     QStringList bypassHosts)
    : _mode(mode), _apps(std::move(apps)), _forceVpnHosts(std::move(forceVpnHosts)),
      _bypassHosts(std::move(bypassHosts)) {}

SplitTunnelConfig SplitTunnelConfig::copyWith(const Changes &changes) const {
    // The two host lists share a type, so swapping them here would still compile and would reverse
    // their rules.
    return SplitTunnelConfig(changes.mode.value_or(_mode), changes.apps.value_or(_apps),
                             changes.forceVpnHosts.value_or(_forceVpnHosts),
                             changes.bypassHosts.value_or(_bypassHosts));
}

QStringList SplitTunnelConfig::processNames() const {
    QStringList names;
    QSet<QString> seen;
    for (const QString &app : _apps) {
        QString path = app;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Without a separator lastIndexOf gives -1 and the whole text is kept; a path ending in
        // one gives an empty name, dropped below.
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
        if (name.isEmpty())
            continue;
        // The folded form is only for comparing: "App.exe" followed by "APP.EXE" leaves just
        // "App.exe".
        const QString key = name.toCaseFolded();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        names.append(name);
    }
    return names;
}

SplitTunnelHostRules SplitTunnelConfig::forceVpnRules() const {
    return SplitTunnelHost::partition(_forceVpnHosts);
}

SplitTunnelHostRules SplitTunnelConfig::bypassHostRules() const {
    return SplitTunnelHost::partition(_bypassHosts);
}

bool SplitTunnelConfig::hasEffect() const {
    return _mode == SplitTunnelMode::onlySelected || !processNames().isEmpty() || !_forceVpnHosts.isEmpty() ||
           !_bypassHosts.isEmpty();
}

bool SplitTunnelConfig::isEmptyOnlySelected() const {
    // Bypass hosts are left out because they never bring traffic into the tunnel.
    return _mode == SplitTunnelMode::onlySelected && processNames().isEmpty() && _forceVpnHosts.isEmpty();
}
