#pragma once

#include <QList>

namespace loopbackPorts {

// count distinct TCP ports on 127.0.0.1 that nothing held at the moment they were taken: each is
// bound by a socket of its own, all stay bound until every one is, then all are let go. The
// system chooses each port from its range for such ports. Fails with AppError, every socket let
// go, when one cannot be bound.
QList<int> findFree(int count);

} // namespace loopbackPorts
