#pragma once

#include "destination.h"
#include "upstream_connection.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

// What an inbound needs to serve one client: which protocols it speaks, how it answers UDP
// ASSOCIATE, and how it reaches the outbound its route chose.
struct InboundProfile {
    QString tag;
    bool acceptSocks = true;
    bool acceptHttp = true;
    bool udp = false; // UDP ASSOCIATE is answered with the inbound's own UDP port
    QHostAddress udpAddress;
    quint16 udpPort = 0;
    QString outboundTag;
    // A new stream to the outbound, or nullptr with *reason set when the outbound refuses the
    // connection (blackhole, a transport the stand-in does not speak).
    std::function<UpstreamConnection *(QObject *parent, QString *reason)> makeUpstream;
    std::function<void(const QString &client, const Destination &target)> onAccepted;
    std::function<void(const QString &reason)> onFailure;
    std::function<void(qint64 bytes)> onUplink;
    std::function<void(qint64 bytes)> onDownlink;
};

// One client connection on a SOCKS5 / HTTP proxy inbound: reads the request (SOCKS5 CONNECT or UDP
// ASSOCIATE, HTTP CONNECT, or a plain HTTP request with an absolute URI), opens the outbound stream
// and relays both ways with bounded buffers. It deletes itself when both sides are closed.
class ProxySession : public QObject {
    Q_OBJECT
public:
    ProxySession(QTcpSocket *client, const InboundProfile &profile, QObject *parent = nullptr);

private:
    enum class State {
        detect,
        socksGreeting,
        socksRequest,
        httpHeader,
        connecting,
        relaying,
        udpAssociated,
        closing
    };
    enum class Reply { socksSuccess, httpTunnel, none };

    void onClientData();
    void process();
    bool processSocksGreeting();
    bool processSocksRequest();
    bool processHttpHeader();
    void startUpstream(const Destination &target, Reply reply, QByteArray early);
    void onEstablished();
    void onUpstreamFailed(const QString &reason);
    void pumpUp();
    void pumpDown();
    void onClientClosed();
    void onUpstreamFinished();
    void refuse(const QByteArray &answer, const QString &reason);
    void finishIfDone();

    QTcpSocket *_client;
    InboundProfile _profile;
    QString _clientName;
    State _state = State::detect;
    QByteArray _in;
    QByteArray _early;
    Reply _reply = Reply::none;
    bool _socksMode = false;
    QPointer<UpstreamConnection> _upstream;
    bool _clientDone = false;
    bool _upstreamDone = false;
    QTimer _closingGuard;
};
