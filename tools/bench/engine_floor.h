#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// What the two engines alone take to bring a tunnel up, with the engine files and the
// configurations that a connect wrote: each validation run to its end, then Xray from its start
// until its SOCKS port 2081 accepts, then sing-box (while Xray runs) from its start until its
// proxy port 2080 accepts, then one readiness probe (the request a connect makes) through the
// running tunnel. Both are stopped again afterwards. Uses the tunnel's fixed ports.
struct EngineFloor {
    double xrayValidationMs = 0;
    double singboxValidationMs = 0;
    double xrayListenMs = 0;
    double singboxListenMs = 0;
    double probeMs = 0;

    double enginesMs() const {
        return xrayValidationMs + singboxValidationMs + xrayListenMs + singboxListenMs;
    }
    // What a connect through the tunnel service cannot go below.
    double floorMs() const { return enginesMs() + probeMs; }

    // None when a validation fails, an engine does not listen within 10 s or the probe of
    // probeUrl through the tunnel does not pass.
    static std::optional<EngineFloor> measure(const QString &xrayExe, const QString &singboxExe,
                                              const QString &xrayConfig, const QString &tunnelConfig,
                                              const QUrl &probeUrl);
};
