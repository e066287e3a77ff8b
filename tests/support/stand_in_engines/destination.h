#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// Where a proxied connection wants to go: a host (IP literal or name) and a port.
struct Destination {
    QString host;
    quint16 port = 0;

    QString toString() const;
};

// The stand-in engines carry traffic on this machine only. A destination is allowed when it is a
// loopback IP literal (127.0.0.0/8, ::1) or the name "localhost" (also "*.localhost"), which maps to
// 127.0.0.1 without a name lookup. Anything else is refused before a single packet is sent.
std::optional<QHostAddress> loopbackAddressOf(const QString &host);

// The error text for a refused destination.
QString notOnThisMachine(const QString &host);
