/*
 * Builds one request out of pieces of any size. feed() waits for the blank line that ends the
 * head, lets parseHead() fill in the request and the body length, then waits for that many bytes.
 * Once a request is complete, next() has to be called before more bytes are fed, because feed()
 * ignores its input in any state but incomplete.
 */
#include "http_request_reader.h"

#include <QUrl>

HttpRequestReader::State HttpRequestReader::feed(const QByteArray &bytes) {
    if (_state != State::incomplete)
        return _state;
    _buffer.append(bytes);
    // A negative _bodyStart means the head is still to be parsed. Later pieces skip this block, so
    // the headers are not appended twice.
    if (_bodyStart < 0) {
        const qsizetype headEnd = _buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return _buffer.size() > kMaxHeadBytes ? fail(431) : State::incomplete;
        // A long head may arrive together with its end, which the size test above does not see.
        if (headEnd > kMaxHeadBytes)
            return fail(431);
        if (!parseHead(_buffer.left(headEnd)))
            return _state;
        _bodyStart = headEnd + 4;
    }
    if (_buffer.size() - _bodyStart < _contentLength)
        return State::incomplete;
    _request.body = _buffer.mid(_bodyStart, _contentLength);
    _buffer.remove(0, _bodyStart + _contentLength);
    _state = State::complete;
    return _state;
}

HttpRequestReader::State HttpRequestReader::next() {
    // The remaining bytes are saved before the reset wipes the buffer.
    const QByteArray rest = _state == State::complete ? _buffer : QByteArray();
    *this = HttpRequestReader();
    return rest.isEmpty() ? _state : feed(rest);
}

HttpRequestReader::State HttpRequestReader::fail(int status) {
    _errorStatus = status;
    _state = State::invalid;
    _buffer.clear();
    return _state;
}

bool HttpRequestReader::parseHead(const QByteArray &head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine[0].isEmpty() || !requestLine[1].startsWith('/') ||
        !requestLine[2].startsWith("HTTP/1.")) {
        fail(400);
        return false;
    }
    _request.method = requestLine[0];
    _request.target = requestLine[1];
    // QUrl needs a scheme and host to split the target; "/a%20b?x=1" gives the path "/a b" and the
    // query "x=1".
    const QUrl url = QUrl::fromEncoded("https://local" + _request.target, QUrl::StrictMode);
    if (!url.isValid()) {
        fail(400);
        return false;
    }
    _request.path = url.path(QUrl::FullyDecoded);
    _request.query = QUrlQuery(url);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splitting at '\n' leaves a '\r' on each line, which trimming removes.
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            fail(400);
            return false;
        }
        _request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    if (_request.hasHeader("transfer-encoding")) {
        fail(501);
        return false;
    }
    if (_request.hasHeader("content-length")) {
        bool ok = false;
        const QByteArray text = _request.header("content-length");
        _contentLength = text.toLongLong(&ok);
        // toLongLong() accepts "+5", but a Content-Length consists of digits alone.
        if (!ok || _contentLength < 0 || text.startsWith('+')) {
            fail(400);
            return false;
        }
        if (_contentLength > kMaxBodyBytes) {
            fail(413);
            return false;
        }
    }
    return true;
}
