/*
 * Converts the mode to and from its stored text, so a name written by name() reads back as the
 * same value.
 */
#include "core/models/split_tunnel_mode.h"

QString SplitTunnelMode::name() const {
    return _value == onlySelected ? QStringLiteral("onlySelected") : QStringLiteral("bypassSelected");
}

SplitTunnelMode SplitTunnelMode::fromStorage(const std::optional<QString> &text) {
    if (text && *text == QLatin1String("onlySelected"))
        return onlySelected;
    return bypassSelected;
}
