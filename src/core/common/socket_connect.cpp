#include "core/common/socket_connect.h"

#include "core/common/timed_waiter.h"

#include <QAbstractSocket>

namespace SocketConnect {

QCoro::Task<bool> within(QAbstractSocket &socket, QString host, quint16 port,
                         std::chrono::microseconds limit) {
    TimedWaiter waiter;
    const QMetaObject::Connection connected =
        QObject::connect(&socket, &QAbstractSocket::connected, &waiter, &TimedWaiter::complete);
    const QMetaObject::Connection failed =
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, &waiter, &TimedWaiter::complete);
    socket.connectToHost(host, port);
    if (socket.state() != QAbstractSocket::ConnectedState &&
        socket.state() != QAbstractSocket::UnconnectedState)
        co_await waiter.wait(limit);
    QObject::disconnect(connected);
    QObject::disconnect(failed);
    if (socket.state() == QAbstractSocket::ConnectedState)
        co_return true;
    socket.abort();
    co_return false;
}

} // namespace SocketConnect
