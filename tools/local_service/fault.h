#pragma once

#include "path_pattern.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One way for the local service to misbehave on a request instead of answering it properly.
struct Fault {
    enum class Kind {
        status,               // answer with `status` and `body` (the error envelope when empty)
        notJson,              // answer with an HTML page
        jsonArray,            // answer with a JSON array in place of the object
        malformedUtf8,        // answer with JSON-looking bytes that are not valid UTF-8
        delay,                // wait `delayMs`, then answer as usual
        drop,                 // close the connection without an answer (a bare
                              // QNetworkAccessManager then sends the request again by itself, up
                              // to twice: drop every attempt, count < 1, to make it fail; the
                              // app's HttpClient fails at the first drop)
        untrustedCertificate, // present the certificate of the unknown authority (whole connection)
    };

    Kind kind = Kind::status;
    int status = 500;  // the answer's status for status, notJson, jsonArray and malformedUtf8
    QByteArray body;   // status: the body to send instead of the error envelope
    int delayMs = 0;   // every kind: wait this long first (delay: before the proper answer)
    QByteArray method; // only requests with this method; empty for any

    static Fault withStatus(int status, QByteArray body = {});
    static Fault notJson(int status = 200);
    static Fault jsonArray(int status = 200);
    static Fault malformedUtf8(int status = 200);
    static Fault delay(int ms);
    static Fault drop();
    static Fault untrustedCertificate();

    // What the answer of a replacing fault carries (status, notJson, jsonArray, malformedUtf8).
    QByteArray answerBody() const;
    QByteArray answerContentType() const;

    static std::optional<Kind> kindFromName(const QString &name);
};

// Faults waiting for their requests. Each entry serves the next `count` requests that match its
// path pattern (every path when empty) and method; a count below 1 serves until cleared.
class FaultPlan {
public:
    void add(const QString &pathPattern, const Fault &fault, int count);
    void clear() { _entries.clear(); }
    bool isEmpty() const { return _entries.isEmpty(); }

    // Takes the first fault, in the order added, that matches a request.
    std::optional<Fault> takeForRequest(const QByteArray &method, const QString &path);
    // Takes a waiting untrusted-certificate fault for a new connection. The certificate is chosen
    // during the handshake, before any request is read, so these faults apply to connections
    // whatever their path.
    bool takeUntrustedHandshake();

private:
    struct Entry {
        std::optional<PathPattern> pattern;
        Fault fault;
        int remaining;
    };
    void consume(qsizetype index);

    QList<Entry> _entries;
};
