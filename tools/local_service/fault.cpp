/*
 * Describes failures to inject and decides which request or TLS handshake suffers them. Factories
 * build a Fault, and answerBody and answerContentType turn it into reply content. FaultPlan keeps
 * entries in the order they were added; takeForRequest and takeUntrustedHandshake pick the first
 * that fits, and consume counts down its uses.
 */
#include "fault.h"

#include "core/common/app_error.h"
#include "local_http.h"

// An empty body is allowed: answerBody then makes up an error envelope from the status.
Fault Fault::withStatus(int status, QByteArray body) {
    Fault fault;
    fault.kind = Kind::status;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

Fault Fault::notJson(int status) {
    Fault fault;
    fault.kind = Kind::notJson;
    fault.status = status;
    return fault;
}

Fault Fault::jsonArray(int status) {
    Fault fault;
    fault.kind = Kind::jsonArray;
    fault.status = status;
    return fault;
}

Fault Fault::malformedUtf8(int status) {
    Fault fault;
    fault.kind = Kind::malformedUtf8;
    fault.status = status;
    return fault;
}

Fault Fault::delay(int ms) {
    Fault fault;
    fault.kind = Kind::delay;
    fault.delayMs = ms;
    return fault;
}

Fault Fault::drop() {
    Fault fault;
    fault.kind = Kind::drop;
    return fault;
}

Fault Fault::untrustedCertificate() {
    Fault fault;
    fault.kind = Kind::untrustedCertificate;
    return fault;
}

// Gives the bytes to send for this kind; delay, drop and untrustedCertificate have no body of
// their own and yield an empty array.
QByteArray Fault::answerBody() const {
    switch (kind) {
    case Kind::status:
        if (!body.isEmpty())
            return body;
        return json::compact(
                   Json{{"success", false}, {"message", local_http::reasonPhrase(status).toStdString()}})
            .toUtf8();
    case Kind::notJson:
        return "<!DOCTYPE "
               "html>\n<html><head><title>Gateway</title></head><body><h1>Gateway</h1></body></html>\n";
    // Valid JSON whose top level is an array, so parsing succeeds and only a check for an object
    // catches it.
    case Kind::jsonArray:
        return R"([{"success":true,"message":"ok","data":{}}])";
    case Kind::malformedUtf8:
        // A lone continuation byte and a truncated sequence inside an otherwise valid envelope.
        return QByteArray(R"({"success":true,"message":")") + "\x80\xC3" + R"(","data":{}})";
    case Kind::delay:
    case Kind::drop:
    case Kind::untrustedCertificate:
        break;
    }
    return {};
}

// Malformed UTF-8 is still announced as UTF-8 JSON, so the header gives the client no hint of the
// damage.
QByteArray Fault::answerContentType() const {
    return kind == Kind::notJson ? "text/html; charset=utf-8" : "application/json; charset=utf-8";
}

// The match is exact, including case: "notJson" is found, "notjson" gives nullopt.
std::optional<Fault::Kind> Fault::kindFromName(const QString &name) {
    static const QList<QPair<QString, Kind>> kNames = {
        {QStringLiteral("status"), Kind::status},
        {QStringLiteral("notJson"), Kind::notJson},
        {QStringLiteral("jsonArray"), Kind::jsonArray},
        {QStringLiteral("malformedUtf8"), Kind::malformedUtf8},
        {QStringLiteral("delay"), Kind::delay},
        {QStringLiteral("drop"), Kind::drop},
        {QStringLiteral("untrustedCertificate"), Kind::untrustedCertificate},
    };
    for (const auto &[text, kind] : kNames) {
        if (text == name)
            return kind;
    }
    return std::nullopt;
}

void FaultPlan::add(const QString &pathPattern, const Fault &fault, int count) {
    if (fault.kind == Fault::Kind::untrustedCertificate && !pathPattern.isEmpty())
        throw AppError(QStringLiteral("An untrusted certificate is chosen before the path is known; "
                                      "give no path for this fault"));
    // Counts below 1 are stored as -1, which consume never lowers, so the entry stays until the
    // plan is cleared.
    Entry entry{std::nullopt, fault, count < 1 ? -1 : count};
    // An entry left without a pattern fits any path.
    if (!pathPattern.isEmpty())
        entry.pattern.emplace(pathPattern);
    _entries.append(std::move(entry));
}

// The earliest fitting entry wins and only that one is used up. With two entries for the same
// path, counts 2 and 1, the first two requests take the first entry and the third takes the
// second.
std::optional<Fault> FaultPlan::takeForRequest(const QByteArray &method, const QString &path) {
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        const Entry &entry = _entries[i];
        // Left in place for takeUntrustedHandshake, as a certificate is chosen before any request
        // is read.
        if (entry.fault.kind == Fault::Kind::untrustedCertificate)
            continue;
        if (!entry.fault.method.isEmpty() && entry.fault.method.compare(method, Qt::CaseInsensitive) != 0)
            continue;
        if (entry.pattern && !entry.pattern->match(path))
            continue;
        // Copied before consume, which may remove the entry and leave the reference dangling.
        Fault fault = entry.fault;
        consume(i);
        return fault;
    }
    return std::nullopt;
}

bool FaultPlan::takeUntrustedHandshake() {
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries[i].fault.kind == Fault::Kind::untrustedCertificate) {
            consume(i);
            return true;
        }
    }
    return false;
}

// A count of 2 drops to 1, then to 0 and the entry is removed; -1 fails the first test and is left
// alone. Removal shifts later entries down, so callers stop iterating after this call.
void FaultPlan::consume(qsizetype index) {
    Entry &entry = _entries[index];
    if (entry.remaining > 0 && --entry.remaining == 0)
        _entries.removeAt(index);
}
