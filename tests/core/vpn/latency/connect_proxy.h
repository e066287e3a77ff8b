#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

// An HTTP CONNECT proxy on a free loopback port whose every step the test chooses: how it answers
// the CONNECT, and what it does with the tunnel afterwards.
class ConnectProxy : public QObject {
public:
    enum class Tunnel {
        relay,   // connects to the authority asked for and carries the bytes both ways
        swallow, // reads and drops everything (a TLS handshake that is never answered)
        script,  // plays the target itself: answers each request (up to its blank line) in turn
    };

    // One scripted answer, written in pieces: each one pieceDelayMs after the previous one, the
    // first that long after the request.
    struct Answer {
        QList<QByteArray> pieces;
        int pieceDelayMs = 0;
        bool closeAfter = false;
    };

    struct Options {
        int connectStatus = 200; // 0: the CONNECT is never answered
        int connectDelayMs = 0;  // relay: how long after reaching the target the CONNECT is answered
        Tunnel tunnel = Tunnel::relay;
        QList<Answer> answers; // script: the n-th request gets the n-th answer; later ones none
    };

    explicit ConnectProxy(Options options);
    ~ConnectProxy() override;

    quint16 port() const { return _server.serverPort(); }
    // The CONNECT requests received, heads as sent.
    const QList<QByteArray> &connectRequests() const { return _connectRequests; }
    // Script: the requests received through the tunnel, heads as sent.
    const QList<QByteArray> &tunnelledRequests() const { return _tunnelled; }

private:
    struct Session;
    void accept();
    void onClientData(Session &session);
    void play(Session &session);

    Options _options;
    QTcpServer _server;
    std::vector<std::unique_ptr<Session>> _sessions;
    QList<QByteArray> _connectRequests;
    QList<QByteArray> _tunnelled;
};

// A loopback port whose connection attempts stall: it listens with a backlog that is already
// full and never accepts, so the kernel drops further connection requests unanswered.
class UnacceptedPort {
public:
    UnacceptedPort();
    quint16 port() const { return _server.serverPort(); }

private:
    QTcpServer _server;
    std::vector<std::unique_ptr<QTcpSocket>> _fillers;
};
