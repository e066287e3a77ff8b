#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QAbstractSocket;

namespace SocketConnect {

// The longest one try at a loopback port lasts before the next one takes its place. A port that
// nobody listens on is refused at once on Linux, but Windows tries a refused loopback connect
// again for half a second or more before it reports it, and a port that opens meanwhile would be
// seen only when that try ends. A loopback connect that gets through needs far less than this.
inline constexpr std::chrono::milliseconds kLoopbackTryLimit{50};

// Opens a TCP connection on the socket within the limit. False when it is refused, fails or takes
// longer; the socket is then aborted.
QCoro::Task<bool> within(QAbstractSocket &socket, QString host, quint16 port,
                         std::chrono::microseconds limit);

// Waits for the port on 127.0.0.1 to accept: tries to connect, each try within kLoopbackTryLimit,
// the next one `pause` after a try that failed, until one opens (it is closed again at once) and
// the wait gives true. `wanted` is asked before every try; false from it, or a failed try once the
// deadline has passed, ends the wait with false.
QCoro::Task<bool> untilLoopbackAccepts(quint16 port, QDeadlineTimer deadline, std::chrono::milliseconds pause,
                                       std::function<bool()> wanted);

} // namespace SocketConnect
