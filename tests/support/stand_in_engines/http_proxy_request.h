#pragma once

#include "destination.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The head of a request sent to an HTTP proxy: "CONNECT host:port" opens a tunnel; any other method
// with an absolute "http://" URI is forwarded in origin form with "Connection: close", so one
// connection carries one request and the answer ends when the server closes.
struct HttpProxyRequest {
    bool isConnect = false;
    Destination target;
    QByteArray forwardedHeader; // the header to send on (not for CONNECT)

    // header runs up to and including the blank line; none with *error set when it is not a proxy
    // request this engine carries.
    static std::optional<HttpProxyRequest> parse(const QByteArray &header, QString *error);
};

// "host:port" or "[v6]:port"; none when malformed. defaultPort is used when there is no port.
std::optional<Destination> parseAuthority(const QByteArray &authority, int defaultPort);
