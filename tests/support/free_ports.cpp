#include "support/free_ports.h"

#include <QTcpServer>
#include <QUdpSocket>

#include <memory>
#include <vector>

QList<quint16> freeLoopbackPorts(int count) {
    std::vector<std::unique_ptr<QTcpServer>> servers;
    QList<quint16> ports;
    while (ports.size() < count) {
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress::LocalHost, 0))
            return {};
        // Inbounds with UDP also take the UDP port of the same number: skip ports whose UDP twin is taken.
        QUdpSocket udp;
        if (!udp.bind(QHostAddress::LocalHost, server->serverPort())) {
            servers.push_back(std::move(server));
            continue;
        }
        ports.append(server->serverPort());
        servers.push_back(std::move(server));
    }
    return ports;
}
