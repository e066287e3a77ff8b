#pragma once

#include "core/vpn/xray_ping_config_builder.h"

#include <QHash>
#include <QString>

// The latency engine's configuration input for a number of endpoints, the same in the benchmark
// and in the cold-process program that it starts.
namespace ping_config_input {

struct Input {
    PingEndpoints endpoints;
    QHash<QString, int> ports;
};

// Endpoints "server-0" ... in the shapes a subscription carries, each with its own port.
Input make(int count);

} // namespace ping_config_input
