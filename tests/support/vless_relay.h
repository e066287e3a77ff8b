#pragma once

#include "core/vpn/vless_config.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A VLESS server over plain TCP (security "none") on a free loopback port: it reads the request
// header (version, user id, add-ons, command, port, address), answers with version 0 and no
// add-ons, and carries the stream to the destination, which must be on loopback. A client whose
// user id is not the one served is cut off.
class VlessRelay : public QObject {
public:
    explicit VlessRelay(const QString &userId);
    ~VlessRelay() override;

    quint16 port() const { return _server.serverPort(); }
    // How a client reaches it: its user, 127.0.0.1, its port, plain TCP without security.
    VlessConfig endpoint() const;
    // Connections accepted, and those among them that reached their destination.
    int connections() const { return _connections; }
    int relayed() const { return _relayed; }
    // Told of every connection that is carried on, with its destination.
    void setOnRelayed(std::function<void(const QString &host, quint16 port)> onRelayed) {
        _onRelayed = std::move(onRelayed);
    }

private:
    struct Session;
    void accept();
    void onClientData(Session &session);

    QString _user;
    QByteArray _userId;
    QTcpServer _server;
    std::vector<std::unique_ptr<Session>> _sessions;
    int _connections = 0;
    int _relayed = 0;
    std::function<void(const QString &host, quint16 port)> _onRelayed;
};
