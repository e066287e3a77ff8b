#pragma once

#include <QList>

// Distinct loopback TCP ports that were free a moment ago (bound together on port 0, then
// released), for documents that name their own ports.
QList<quint16> freeLoopbackPorts(int count);
inline quint16 freeLoopbackPort() {
    return freeLoopbackPorts(1).value(0);
}
