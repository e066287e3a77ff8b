#pragma once

#include "local_http.h"

// How the HTTP-204 endpoint ("GET /generate_204") answers, from the next request on. By default
// as the public one does: 204 without a body, the connection kept open for the client's next
// request. A delay, or no answer at all, comes from the service's faults (Fault::delay,
// Fault::drop) like on every path.
struct Http204Endpoint {
    enum class Answer {
        noContent,     // 204 without a body
        withoutLength, // 200 with a body and no Content-Length: it ends where the connection closes
        closedEarly,   // 200 announcing 64 bytes; the connection closes after 8 of them
        stalledBody,   // 200 announcing 64 bytes; 8 of them, then nothing more for a minute
    };

    Answer answer = Answer::noContent;
    // "Connection: close" on a 204, and the connection closes after it.
    bool closeConnection = false;

    static constexpr qint64 announcedBytes = 64;
    static constexpr qint64 sentBytes = 8;

    LocalResponse respond() const;
};
