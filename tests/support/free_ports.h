#pragma once

#include <QList>

// Distinct loopback ports, free for TCP and UDP a moment ago, for documents that name their own
// ports. They are drawn from below the system's ephemeral range (ports 20000 to 32767), so that the
// outgoing connections of tests running in parallel never take one before its engine listens on it.
QList<quint16> freeLoopbackPorts(int count);
inline quint16 freeLoopbackPort() {
    return freeLoopbackPorts(1).value(0);
}
