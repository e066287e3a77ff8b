#include "core/common/socket_connect.h"

#include "core/common/timed_waiter.h"

#include <QAbstractSocket>
#include <QTcpSocket>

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

QCoro::Task<bool> untilLoopbackAccepts(quint16 port, QDeadlineTimer deadline, std::chrono::milliseconds pause,
                                       std::function<bool()> wanted) {
    const QString loopback = QStringLiteral("127.0.0.1");
    while (true) {
        if (!wanted())
            co_return false;
        QTcpSocket socket;
        auto connecting = within(socket, loopback, port, kLoopbackTryLimit);
        if (co_await std::move(connecting)) {
            socket.abort();
            co_return true;
        }
        if (deadline.hasExpired())
            co_return false;
        co_await TimedWaiter::sleep(pause);
    }
}

} // namespace SocketConnect
