#pragma once

#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <chrono>

class QAbstractSocket;

namespace SocketConnect {

// Opens a TCP connection on the socket within the limit. False when it is refused, fails or takes
// longer; the socket is then aborted.
QCoro::Task<bool> within(QAbstractSocket &socket, QString host, quint16 port,
                         std::chrono::microseconds limit);

} // namespace SocketConnect
