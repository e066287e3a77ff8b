/*
 * Splits the head of a proxy request into the destination to connect to and, for methods other
 * than CONNECT, the header to pass on. parse() checks the request line, has parseAuthority() read
 * host and port, and rebuilds the header line by line. Nothing is kept between calls, and
 * malformed input gives an empty result instead of a partly filled request.
 */
#include "http_proxy_request.h"

#include <QList>

namespace {

bool isHopByHop(const QByteArray &line) {
    const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
    return name == "proxy-connection" || name == "proxy-authorization" || name == "connection" ||
           name == "keep-alive";
}

} // namespace

// A defaultPort of 0 makes the port mandatory. "[::1]:2081" gives host ::1 and port 2081;
// "example.test" gives port 80 with a default of 80 and nothing with a default of 0.
std::optional<Destination> parseAuthority(const QByteArray &authority, int defaultPort) {
    QByteArray hostPart = authority;
    QByteArray portPart;
    if (authority.startsWith('[')) {
        const int close = authority.indexOf(']');
        if (close < 0)
            return std::nullopt;
        hostPart = authority.mid(1, close - 1);
        const QByteArray after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(':'))
                return std::nullopt;
            portPart = after.mid(1);
        }
    } else if (const int colon = authority.lastIndexOf(':'); colon >= 0) {
        hostPart = authority.left(colon);
        portPart = authority.mid(colon + 1);
    }
    int port = defaultPort;
    // With no default an empty port text still goes through toInt(), which fails and so rejects
    // the authority.
    if (!portPart.isEmpty() || defaultPort <= 0) {
        bool ok = false;
        port = portPart.toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (hostPart.isEmpty() || port < 1 || port > 65535)
        return std::nullopt;
    return Destination{QString::fromUtf8(hostPart), quint16(port)};
}

std::optional<HttpProxyRequest> HttpProxyRequest::parse(const QByteArray &header, QString *error) {
    QList<QByteArray> lines = header.split('\n');
    // Splitting at the line feed leaves the carriage return on each line; trimming removes it, and
    // the line end is added again below.
    for (QByteArray &line : lines)
        line = line.trimmed();
    const QList<QByteArray> first = lines.value(0).split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/")) {
        *error = QStringLiteral("malformed request line");
        return std::nullopt;
    }
    const QByteArray &method = first[0];
    const QByteArray &uri = first[1];
    HttpProxyRequest request;
    if (method == "CONNECT") {
        const std::optional<Destination> target = parseAuthority(uri, 0);
        if (!target) {
            *error = QStringLiteral("malformed CONNECT target");
            return std::nullopt;
        }
        request.isConnect = true;
        request.target = *target;
        return request;
    }
    if (!uri.toLower().startsWith("http://")) {
        *error = QStringLiteral("a proxy request needs an absolute http:// URI");
        return std::nullopt;
    }
    const QByteArray afterScheme = uri.mid(7);
    qsizetype pathStart = afterScheme.size();
    for (const char c : {'/', '?', '#'}) {
        const qsizetype at = afterScheme.indexOf(c);
        if (at >= 0 && at < pathStart)
            pathStart = at;
    }
    QByteArray authority = afterScheme.left(pathStart);
    // User information before the @ is no part of the host, and must not reach the Host line built
    // from this authority further down.
    if (const int at = authority.lastIndexOf('@'); at >= 0)
        authority = authority.mid(at + 1);
    QByteArray path = afterScheme.mid(pathStart);
    if (const int hash = path.indexOf('#'); hash >= 0)
        path.truncate(hash);
    if (path.isEmpty() || path.startsWith('?'))
        path.prepend('/');
    const std::optional<Destination> target = parseAuthority(authority, 80);
    if (!target) {
        *error = QStringLiteral("malformed URI authority");
        return std::nullopt;
    }
    request.target = *target;

    QByteArray forwarded = method + ' ' + path + ' ' + first[2] + "\r\n";
    bool hasHost = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // The client's own connection headers apply to its link with the proxy, and would
        // contradict the Connection line added at the end.
        if (line.isEmpty() || isHopByHop(line))
            continue;
        if (line.toLower().startsWith("host:"))
            hasHost = true;
        forwarded += line + "\r\n";
    }
    if (!hasHost)
        forwarded += "Host: " + authority + "\r\n";
    forwarded += "Connection: close\r\n\r\n";
    request.forwardedHeader = forwarded;
    return request;
}
