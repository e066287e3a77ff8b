#include "support/free_ports.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QUdpSocket>

#include <memory>
#include <vector>

namespace {
constexpr int kFirstPort = 20000;
constexpr int kLastPort = 32767;
constexpr int kMaxAttempts = 2000;
} // namespace

QList<quint16> freeLoopbackPorts(int count) {
    // All candidates stay bound until every port is found, so the ports are distinct.
    std::vector<std::unique_ptr<QTcpServer>> held;
    QList<quint16> ports;
    for (int attempt = 0; attempt < kMaxAttempts && ports.size() < count; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(kFirstPort, kLastPort + 1));
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress::LocalHost, port))
            continue;
        // Inbounds with UDP also take the UDP port of the same number.
        QUdpSocket udp;
        if (!udp.bind(QHostAddress::LocalHost, port))
            continue;
        ports.append(port);
        held.push_back(std::move(server));
    }
    return ports.size() == count ? ports : QList<quint16>();
}
