#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QString>

// The text an engine gives when it cannot open a listening socket, in the real engines' words
// ("listen tcp 127.0.0.1:2081: bind: address already in use").
QString listenError(const QString &network, const QHostAddress &address, quint16 port,
                    QAbstractSocket::SocketError error, const QString &detail);
