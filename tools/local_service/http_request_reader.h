#pragma once

#include "local_http.h"

#include <QByteArray>

// Collects the bytes of one HTTP/1.1 request until its head and its Content-Length body are
// complete. Bodies without a length (chunked uploads) are refused: no client of the service
// sends them.
class HttpRequestReader {
public:
    enum class State { incomplete, complete, invalid };

    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 64 * 1024 * 1024;

    State feed(const QByteArray &bytes);
    // Starts on the next request of a kept-alive connection, with the bytes that followed the
    // complete one (a client that sent its next request early); returns the state they give.
    State next();

    State state() const { return _state; }
    // Valid once complete (without the peer address and route parameters).
    const LocalRequest &request() const { return _request; }
    // Valid once invalid: the status to answer with.
    int errorStatus() const { return _errorStatus; }

private:
    State fail(int status);
    bool parseHead(const QByteArray &head);

    QByteArray _buffer; // once complete: the bytes after the request
    LocalRequest _request;
    qsizetype _bodyStart = -1;
    qsizetype _contentLength = 0;
    State _state = State::incomplete;
    int _errorStatus = 400;
};
