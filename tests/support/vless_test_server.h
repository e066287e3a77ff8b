#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

// A VLESS server over plain TCP (security "none") on a free loopback port, played inside the test
// process: it checks the user id of each request header, answers with a response header without
// add-ons and relays the stream to the requested destination, which must be on loopback. In the
// black-hole mode it takes connections and reads them but never answers, like a server that has
// gone quiet.
class VlessTestServer : public QObject {
    Q_OBJECT
public:
    enum class Mode { relay, blackHole };

    // The user id it accepts, in its usual text form, as a VLESS link carries it.
    static constexpr const char *kUserId = "b831381d-6324-4d53-ad4f-8cda48b30811";

    explicit VlessTestServer(QObject *parent = nullptr);

    quint16 port() const { return _server.serverPort(); }
    void setMode(Mode mode) { _mode = mode; }
    // Connections accepted so far.
    int connectionCount() const { return _connections; }
    // Requests relayed to their destination so far.
    int relayedCount() const { return _relayed; }

private:
    void accept();

    QTcpServer _server;
    QByteArray _userId; // 16 bytes
    Mode _mode = Mode::relay;
    int _connections = 0;
    int _relayed = 0;
};
