#pragma once

#include "destination.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

// One outbound stream for one proxied connection: a TCP connection to the next hop, an optional
// protocol handshake, then payload both ways. Subclasses say where to connect and speak the
// handshake; the base does the socket work and keeps payload apart from protocol bytes.
class UpstreamConnection : public QObject {
    Q_OBJECT
public:
    explicit UpstreamConnection(QObject *parent = nullptr);

    // Starts reaching target; ends in established() or failed().
    void open(const Destination &target);

    void write(const QByteArray &payload);
    qint64 bytesToWrite() const;
    qint64 payloadAvailable() const;
    QByteArray readPayload(qint64 maxSize);
    bool isFinished() const { return _finished; }

    // Sends what is queued, then closes.
    void closeAfterWriting();

signals:
    void established();
    void failed(const QString &reason);
    void payloadReady();
    void payloadWritten();
    void finished();

protected:
    enum class Handshake { needMore, done, failed };

    // The next hop for target (the server for a proxy protocol, target itself for a direct one).
    virtual Destination nextHop(const Destination &target) const = 0;
    // Bytes sent as soon as the TCP connection stands.
    virtual QByteArray greeting(const Destination &target) = 0;
    // True when payload may flow right after the greeting; false when established() waits for
    // consumeIncoming() to finish the handshake.
    virtual bool readyAfterGreeting() const = 0;
    // Takes protocol bytes from the front of buffer (what the peer sent so far). Returns done when the
    // protocol part is over (what stays in buffer is payload), needMore, or failed with *error set.
    virtual Handshake consumeIncoming(QByteArray &buffer, QString *error) = 0;

    void sendProtocolBytes(const QByteArray &bytes);

private:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void fail(const QString &reason);

    QTcpSocket _socket;
    QTimer _connectTimer;
    Destination _target;
    Destination _hop;
    QByteArray _pending;
    bool _handshakeDone = false;
    bool _established = false;
    bool _failed = false;
    bool _finished = false;
};
