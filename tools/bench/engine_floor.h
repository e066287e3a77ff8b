#pragma once

#include <QString>

#include <cmath>
#include <optional>

// What the two engines alone take to bring a tunnel up, with the engine files and the
// configurations that a connect wrote: each validation run to its end, then Xray from its start
// until its SOCKS port 2081 accepts, then sing-box (while Xray runs) from its start until its
// proxy port 2080 accepts. Both are stopped again afterwards. Uses the tunnel's fixed ports.
struct EngineFloor {
    double xrayValidationMs = 0;
    double singboxValidationMs = 0;
    double xrayListenMs = 0;
    double singboxListenMs = 0;

    double totalMs() const { return xrayValidationMs + singboxValidationMs + xrayListenMs + singboxListenMs; }

    // What a connect through the tunnel service cannot go below: the engines' times, plus the
    // readiness poll's first tick and the pauses before the SOCKS port is tried again that the
    // engines' start makes it wait. The port is first tried right after Xray starts, then after
    // every pause: an engine that listens after t ms makes the connect wait ceil(t / 250) pauses.
    static constexpr double kFirstTickMs = 800;
    static constexpr double kPortRetryPauseMs = 250;
    double portRetryPauses() const { return std::ceil(xrayListenMs / kPortRetryPauseMs); }
    double connectFloorMs() const { return totalMs() + kFirstTickMs + portRetryPauses() * kPortRetryPauseMs; }

    // None when a validation fails or an engine does not listen within 10 s.
    static std::optional<EngineFloor> measure(const QString &xrayExe, const QString &singboxExe,
                                              const QString &xrayConfig, const QString &tunnelConfig);
};
