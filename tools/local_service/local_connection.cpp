#include "local_connection.h"

#include <QSslSocket>

LocalConnection::LocalConnection(QSslSocket *socket, int idleTimeoutMs) : QObject(socket), _socket(socket) {
    _idle.setSingleShot(true);
    _idle.setInterval(idleTimeoutMs);
    connect(&_idle, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    _idle.start();
    connect(socket, &QSslSocket::readyRead, this, [this] { take(_socket->readAll()); });
}

void LocalConnection::expectNextRequest() {
    _idle.start();
    HttpRequestReader::State state = _reader.next();
    if (state == HttpRequestReader::State::incomplete && !_early.isEmpty())
        state = _reader.feed(std::exchange(_early, QByteArray()));
    // Later, from the event loop: the answer that called this is still being written. Bytes that
    // arrive meanwhile wait in _early while this request is pending, so it is settled only once.
    QMetaObject::invokeMethod(
        this, [this, state] { settle(state); }, Qt::QueuedConnection);
}

void LocalConnection::take(const QByteArray &bytes) {
    if (_reader.state() != HttpRequestReader::State::incomplete) {
        // The answer to the last request is still to come; only a kept-alive connection reads on.
        _early += bytes;
        return;
    }
    settle(_reader.feed(bytes));
}

void LocalConnection::settle(HttpRequestReader::State state) {
    switch (state) {
    case HttpRequestReader::State::incomplete:
        return;
    case HttpRequestReader::State::invalid:
        _idle.stop();
        emit requestInvalid(_reader.errorStatus());
        return;
    case HttpRequestReader::State::complete:
        _idle.stop();
        emit requestReady(_reader.request());
        return;
    }
}
