/*
 * Carries one client connection from the first byte to the close. Client bytes collect in _in
 * while process() steps through detection and the SOCKS or HTTP handshake; startUpstream() then
 * opens the outbound, and once it is established the two pump methods move data in both
 * directions. Either side may end first: _clientDone and _upstreamDone record which has, and the
 * session deletes itself only when both are set. Failures before relaying go through refuse(),
 * which answers in the client's protocol and closes.
 */
#include "proxy_session.h"

#include "http_proxy_request.h"
#include "socks_address.h"

namespace {

constexpr qint64 kChunk = 64 * 1024;
// A pump stops reading from one side while this much waits to be written to the other. The check
// comes before the read, so the queue can pass the limit by up to one chunk.
constexpr qint64 kMaxQueued = 1024 * 1024;
// Without a bound Qt would keep reading from the network while a pump is paused; with it, TCP
// itself slows the client down.
constexpr qint64 kReadBufferSize = 256 * 1024;
constexpr int kMaxHeader = 64 * 1024;
constexpr int kClosingGuardMs = 30000;

// The length is given because the bytes include zeros, at which a plain C string would end.
const QByteArray kSocksSuccess("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
const QByteArray kHttpTunnel("HTTP/1.1 200 Connection established\r\n\r\n");
const QByteArray
    kHttpBadRequest("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
const QByteArray
    kHttpBadGateway("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

QByteArray socksFailure(char code) {
    return QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}

} // namespace

ProxySession::ProxySession(QTcpSocket *client, const InboundProfile &profile, QObject *parent)
    : QObject(parent), _client(client), _profile(profile) {
    // The session owns the socket, so deleting the session also deletes the socket.
    _client->setParent(this);
    _client->setReadBufferSize(kReadBufferSize);
    _clientName = QStringLiteral("%1:%2").arg(_client->peerAddress().toString()).arg(_client->peerPort());
    _closingGuard.setSingleShot(true);
    // Ends a close that does not complete, for instance when the client stops reading and the
    // queued bytes cannot leave.
    connect(&_closingGuard, &QTimer::timeout, this, [this] {
        _client->abort();
        deleteLater();
    });
    connect(_client, &QTcpSocket::readyRead, this, &ProxySession::onClientData);
    connect(_client, &QTcpSocket::bytesWritten, this, &ProxySession::pumpDown);
    connect(_client, &QTcpSocket::disconnected, this, &ProxySession::onClientClosed);
    // A close by the remote host also raises disconnected, which is handled above. Other errors
    // may be followed by it too, so onClientClosed() has to bear a second call.
    connect(_client, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            onClientClosed();
    });
    // Bytes that arrived before the connections above were made raise no new signal. The call is
    // queued so that it runs after construction, from the event loop.
    if (_client->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &ProxySession::onClientData, Qt::QueuedConnection);
}

void ProxySession::onClientData() {
    switch (_state) {
    case State::relaying:
        pumpUp();
        return;
    case State::connecting:
        return; // kept in the socket until the outbound stands
    case State::udpAssociated:
    case State::closing:
        _client->readAll(); // nothing more is expected on this connection
        return;
    default:
        _in.append(_client->readAll());
        process();
    }
}

// Runs several steps on one batch of bytes, since a client may send its greeting and request
// together. A step returns false when it needs more bytes or when the handshake is over, either
// way.
void ProxySession::process() {
    bool progressed = true;
    while (progressed) {
        switch (_state) {
        case State::detect:
            if (_in.isEmpty())
                return;
            // The first byte decides and is not removed: 5 is the SOCKS version, a capital letter
            // begins an HTTP method. The next step therefore sees the whole message.
            if (_in.at(0) == 5 && _profile.acceptSocks) {
                _socksMode = true;
                _state = State::socksGreeting;
            } else if (_profile.acceptHttp && _in.at(0) >= 'A' && _in.at(0) <= 'Z') {
                _state = State::httpHeader;
            } else {
                refuse({}, QStringLiteral("unknown proxy request from %1 on inbound %2")
                               .arg(_clientName, _profile.tag));
                return;
            }
            break;
        case State::socksGreeting:
            progressed = processSocksGreeting();
            break;
        case State::socksRequest:
            progressed = processSocksRequest();
            break;
        case State::httpHeader:
            progressed = processHttpHeader();
            break;
        default:
            return;
        }
    }
}

// Leaves _in untouched until the greeting is complete, so the next data simply tries again. The
// bytes 5, 2, 0, 2 announce two methods, need 2 + 2 bytes, and are accepted because method 0, no
// authentication, is among them.
bool ProxySession::processSocksGreeting() {
    if (_in.size() < 2)
        return false;
    // Unsigned, or a count above 127 could turn negative and pass the length check.
    const int methods = quint8(_in.at(1));
    if (_in.size() < 2 + methods)
        return false;
    const bool noAuth = _in.mid(2, methods).contains('\0');
    _in.remove(0, 2 + methods);
    if (!noAuth) {
        refuse(QByteArray("\x05\xff", 2),
               QStringLiteral("SOCKS client %1 offers no usable method").arg(_clientName));
        return false;
    }
    _client->write(QByteArray("\x05\x00", 2));
    _state = State::socksRequest;
    return true;
}

bool ProxySession::processSocksRequest() {
    if (_in.size() < 4)
        return false;
    if (_in.at(0) != 5) {
        refuse(socksFailure(1), QStringLiteral("malformed SOCKS request from %1").arg(_clientName));
        return false;
    }
    Destination target;
    // Decoding starts at the address type, after version, command and reserved byte. Zero is taken
    // as an incomplete address and leaves _in as it is. For IPv4 the address takes 1 + 4 + 2 = 7
    // bytes, so the whole request is 3 + 7 = 10.
    const int used = socks_address::decode(_in, 3, &target);
    if (used == 0)
        return false;
    if (used < 0) {
        refuse(socksFailure(8), QStringLiteral("unknown SOCKS address type from %1").arg(_clientName));
        return false;
    }
    const char command = _in.at(1);
    _in.remove(0, 3 + used);
    if (command == 1) {
        // What follows the request in the buffer is already payload; it is handed over as early
        // data and sent once the outbound stands.
        startUpstream(target, Reply::socksSuccess, _in);
        _in.clear();
        return false;
    }
    if (command == 3 && _profile.udp) {
        // The datagrams themselves go to the inbound's UDP port; this connection only keeps the
        // association alive.
        QByteArray reply("\x05\x00\x00", 3);
        reply += socks_address::encode({_profile.udpAddress.toString(), _profile.udpPort});
        _client->write(reply);
        _state = State::udpAssociated;
        _in.clear();
        return false;
    }
    refuse(socksFailure(7), QStringLiteral("SOCKS command %1 is not supported on inbound %2")
                                .arg(int(quint8(command)))
                                .arg(_profile.tag));
    return false;
}

bool ProxySession::processHttpHeader() {
    const int end = _in.indexOf("\r\n\r\n");
    if (end < 0) {
        // The limit applies only while the end of the header has not been found, to keep an
        // endless header from filling memory.
        if (_in.size() > kMaxHeader)
            refuse(kHttpBadRequest,
                   QStringLiteral("HTTP request header from %1 is too long").arg(_clientName));
        return false;
    }
    const QByteArray header = _in.left(end + 4);
    // The start of the tunnelled data for CONNECT, or of the request body for other methods;
    // dropping it would corrupt the stream.
    const QByteArray rest = _in.mid(end + 4);
    _in.clear();
    QString error;
    const std::optional<HttpProxyRequest> request = HttpProxyRequest::parse(header, &error);
    if (!request) {
        refuse(kHttpBadRequest, QStringLiteral("bad HTTP proxy request from %1: %2").arg(_clientName, error));
        return false;
    }
    if (request->isConnect)
        startUpstream(request->target, Reply::httpTunnel, rest);
    else
        startUpstream(request->target, Reply::none, request->forwardedHeader + rest);
    return false;
}

void ProxySession::startUpstream(const Destination &target, Reply reply, QByteArray early) {
    _reply = reply;
    _early = std::move(early);
    const QByteArray refusal = _socksMode ? socksFailure(2) : kHttpBadGateway;
    // Checked before an outbound is made, so a target without a loopback address does not reach
    // makeUpstream.
    if (!loopbackAddressOf(target.host)) {
        refuse(refusal, notOnThisMachine(target.host));
        return;
    }
    // Stands as the reason when the profile has no makeUpstream; otherwise the call may replace
    // it.
    QString reason = QStringLiteral("no outbound");
    UpstreamConnection *upstream = _profile.makeUpstream ? _profile.makeUpstream(this, &reason) : nullptr;
    if (!upstream) {
        refuse(refusal, QStringLiteral("connection to %1 refused by outbound %2: %3")
                            .arg(target.toString(), _profile.outboundTag, reason));
        return;
    }
    _upstream = upstream;
    // State and signal connections must be in place before open(): onEstablished() ignores a
    // result that arrives in another state.
    _state = State::connecting;
    if (_profile.onAccepted)
        _profile.onAccepted(_clientName, target);
    connect(upstream, &UpstreamConnection::established, this, &ProxySession::onEstablished);
    connect(upstream, &UpstreamConnection::failed, this, &ProxySession::onUpstreamFailed);
    connect(upstream, &UpstreamConnection::payloadReady, this, &ProxySession::pumpDown);
    connect(upstream, &UpstreamConnection::payloadWritten, this, &ProxySession::pumpUp);
    connect(upstream, &UpstreamConnection::finished, this, &ProxySession::onUpstreamFinished);
    upstream->open(target);
}

// The order matters in both directions. The client must see the proxy's reply before any payload,
// and the early bytes must go out before those still waiting in the socket, which pumpUp()
// fetches.
void ProxySession::onEstablished() {
    if (_state != State::connecting)
        return;
    if (!_clientDone && _reply == Reply::socksSuccess)
        _client->write(kSocksSuccess);
    else if (!_clientDone && _reply == Reply::httpTunnel)
        _client->write(kHttpTunnel);
    _state = State::relaying;
    if (!_early.isEmpty()) {
        _upstream->write(_early);
        if (_profile.onUplink)
            _profile.onUplink(_early.size());
        _early.clear();
    }
    pumpUp();
    pumpDown();
    if (_clientDone) {
        // The client left while the outbound was being reached: what it sent is delivered, then the
        // outbound is closed as well.
        _clientDone = false;
        onClientClosed();
    }
}

// Also reached when the client left during the connect; refuse() then writes nothing and the
// session ends.
void ProxySession::onUpstreamFailed(const QString &reason) {
    _upstreamDone = true;
    if (_upstream)
        _upstream->deleteLater();
    refuse(_socksMode ? socksFailure(5) : kHttpBadGateway, reason);
}

// Runs when the client sends and when the outbound has written, which restarts it after a pause at
// the queue limit. Once the client is gone the limit no longer holds, as the remaining bytes must
// be queued before the outbound is closed.
void ProxySession::pumpUp() {
    if (_state != State::relaying && _state != State::closing)
        return;
    if (!_upstream || _upstreamDone)
        return;
    while (_client->bytesAvailable() > 0 && (_clientDone || _upstream->bytesToWrite() < kMaxQueued)) {
        const QByteArray chunk = _client->read(kChunk);
        if (chunk.isEmpty())
            break;
        _upstream->write(chunk);
        if (_profile.onUplink)
            _profile.onUplink(chunk.size());
    }
}

void ProxySession::pumpDown() {
    if (!_upstream || (_state != State::relaying && _state != State::closing))
        return;
    while (_upstream->payloadAvailable() > 0 && (_upstreamDone || _client->bytesToWrite() < kMaxQueued)) {
        const QByteArray chunk = _upstream->readPayload(kChunk);
        if (chunk.isEmpty())
            break;
        // With the client gone the payload is still read and counted, but has nowhere to go.
        if (!_clientDone)
            _client->write(chunk);
        if (_profile.onDownlink)
            _profile.onDownlink(chunk.size());
    }
}

void ProxySession::onClientClosed() {
    if (_clientDone && _state == State::closing) {
        finishIfDone();
        return;
    }
    _clientDone = true;
    if (_state == State::relaying) {
        // Has to come before closeAfterWriting(), so that the client's last bytes are queued and
        // still delivered.
        pumpUp();
        _state = State::closing;
        if (_upstream)
            _upstream->closeAfterWriting();
        _closingGuard.start(kClosingGuardMs);
    } else if (_state == State::connecting) {
        return; // the pending outbound result decides; onEstablished/onUpstreamFailed come back here
    } else {
        _state = State::closing;
        if (_upstream)
            _upstream->closeAfterWriting();
        // Without an outbound there is nothing to wait for, so the session can end at once.
        _upstreamDone = _upstreamDone || !_upstream;
    }
    finishIfDone();
}

void ProxySession::onUpstreamFinished() {
    // Set before pumpDown(), which then ignores the queue limit and moves everything the outbound
    // left behind.
    _upstreamDone = true;
    pumpDown();
    _state = State::closing;
    if (!_clientDone) {
        // Qt sends the bytes already queued before it closes, so the end of the answer is not cut
        // off; the guard bounds that wait.
        _client->disconnectFromHost();
        _closingGuard.start(kClosingGuardMs);
    }
    finishIfDone();
}

void ProxySession::refuse(const QByteArray &answer, const QString &reason) {
    if (_profile.onFailure && !reason.isEmpty())
        _profile.onFailure(reason);
    _state = State::closing;
    // No outbound result is awaited after a refusal, so only the client's close remains before the
    // session can go.
    _upstreamDone = true;
    if (!_clientDone) {
        if (!answer.isEmpty())
            _client->write(answer);
        _client->disconnectFromHost();
        _closingGuard.start(kClosingGuardMs);
    }
    finishIfDone();
}

void ProxySession::finishIfDone() {
    // A socket that is already unconnected sends no further disconnected signal, and waiting for
    // one would keep the session alive.
    if (!_clientDone && _client->state() == QAbstractSocket::UnconnectedState)
        _clientDone = true;
    if (_clientDone && _upstreamDone) {
        _closingGuard.stop();
        // Deferred because this runs inside signal handlers of the socket, which the session owns.
        deleteLater();
    }
}
