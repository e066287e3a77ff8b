#pragma once

#include "core/vpn/vless_config.h"

#include <QStringView>

#include <optional>

inline constexpr QStringView kVlessScheme = u"vless://";

// One "vless://" link read into an endpoint, in a single pass over its text without regular
// expressions: a subscription of thousands of links is read at every connect. None for anything
// malformed; never throws.
std::optional<VlessConfig> scanVlessLink(QStringView link);
