#pragma once

#include "core/common/app_error.h"

// The failure of one HTTP exchange. The kind lets each caller choose its own text (or retry
// policy); the message is the transport's own description, for logs.
class HttpError : public AppError {
public:
    enum class Kind {
        hostLookup,        // the name did not resolve
        connectionRefused, // nothing listens on the port (or the proxy refused)
        connectionTimeout, // connecting, the TLS handshake or sending the request took too long
        headTimeout,       // the status line and headers did not arrive in time after sending
        idleTimeout,       // the body stalled between two chunks
        bodyTimeout,       // the whole body took longer than its limit
        tls,               // handshake failure or a certificate that is not trusted
        remoteClosed,      // the peer closed or reset the connection before the answer was complete
                           // (also after a status line that is not HTTP)
        protocol,          // the answer broke HTTP: a body whose compression cannot be undone, an
                           // answer without a status (the transport reports a broken or cut-off
                           // head as a closed connection: remoteClosed)
        aborted,           // the caller's chunk or head handler stopped the transfer
        other,
    };

    HttpError(Kind kind, const QString &message) : AppError(message), _kind(kind) {}

    Kind kind() const noexcept { return _kind; }

private:
    Kind _kind;
};
