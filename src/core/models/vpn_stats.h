#pragma once

#include <QtGlobal>

// One traffic sample of the tunnel: upload and download rate in bytes per second.
struct VpnStats {
    qint64 upload = 0;
    qint64 download = 0;

    // The sample of a tunnel that carries nothing (also sent after a disconnect).
    static const VpnStats zero;

    friend bool operator==(const VpnStats &, const VpnStats &) = default;
};

inline constexpr VpnStats VpnStats::zero{};
