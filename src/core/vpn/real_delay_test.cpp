/*
 * Times an HTTP exchange over a path and reports the smaller of two samples in whole milliseconds.
 * measureWithFallback goes through the candidate URLs and picks either a raw socket through a
 * local proxy port or the HTTP client, ending at the first result. Both ways start a Budget before
 * anything else and give each wait what remains of it, so the waits share one deadline instead of
 * adding up. On the raw path the order is fixed: CONNECT, its answer, TLS for an https URL, then
 * the requests on that same connection. Failures of an exchange come out as an empty result.
 */
#include "core/vpn/real_delay_test.h"

#include "core/api/service_hosts.h"
#include "core/common/app_error.h"
#include "core/common/http_client.h"
#include "core/common/http_session.h"
#include "core/common/socket_connect.h"
#include "core/common/timed_waiter.h"
#include "core/vpn/socket_reader.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

// Caps connecting on its own: a path that never connects is given up after 3 s instead of using up
// the whole 9 s budget.
constexpr microseconds kConnectLimit = 3s;
constexpr microseconds kGap = 100ms;

// Hands out a reference to one shared value, which the test setter writes and each new Budget
// reads. Empty means the class's own budget applies.
std::optional<microseconds> &budgetOverride() {
    static std::optional<microseconds> value;
    return value;
}

// The cast cuts off the fraction: 41.9 ms counts as 41, and anything under 1 ms as 0.
int wholeMillisecondsSince(Clock::time_point start) {
    return int(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
}

// One write of the whole text; a socket that cannot take it is a failure of the measurement.
void send(QSslSocket &socket, const QByteArray &bytes) {
    if (socket.state() != QAbstractSocket::ConnectedState || socket.write(bytes) != bytes.size())
        throw AppError(QStringLiteral("Cannot write to the proxy connection: ") + socket.errorString());
    // Pushes the buffered bytes out now; otherwise they would wait for the event loop, and that
    // wait would count in the sample.
    socket.flush();
}

// The TLS handshake over the connected socket, presenting and verifying the target's name, in
// what remains of the budget once the trust settings have been read.
QCoro::Task<bool> secure(QSslSocket &socket, const QString &host, const RealDelayTest::Budget &total) {
    QSslConfiguration config = HttpClient::_sslConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The requests written after the handshake are HTTP/1.1 text, so no other protocol may be
    // negotiated.
    config.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    socket.setSslConfiguration(config);
    socket.setPeerVerifyName(host);

    // Success, error and disconnection all end the same wait. They are connected before the
    // handshake starts, so that none can be missed.
    TimedWaiter waiter;
    QObject::connect(&socket, &QSslSocket::encrypted, &waiter, &TimedWaiter::complete);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &waiter, &TimedWaiter::complete);
    QObject::connect(&socket, &QAbstractSocket::disconnected, &waiter, &TimedWaiter::complete);
    socket.startClientEncryption();
    co_await waiter.wait(total.remaining());
    // The wait does not tell which signal ended it, or whether time ran out, so the socket's own
    // state decides.
    co_return socket.isEncrypted() && socket.state() == QAbstractSocket::ConnectedState;
}

bool asksToClose(const QString &head) {
    const QStringList lines = head.split(QStringLiteral("\r\n"));
    return std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.trimmed().toLower() == QLatin1String("connection: close");
    });
}

} // namespace

// The total is read once, here: a later change of the override leaves running measurements alone.
RealDelayTest::Budget::Budget() : _start(Clock::now()), _total(budgetOverride().value_or(budget)) {}

// Counted on the steady clock, so a change of the system time does not matter. With 9 s in total
// and 9.2 s gone it gives 0, not -200 ms, and callers can pass the value on as a time limit.
microseconds RealDelayTest::Budget::remaining() const {
    const auto elapsed = std::chrono::duration_cast<microseconds>(Clock::now() - _start);
    return std::max(_total - elapsed, microseconds(0));
}

#ifndef ZELMO_PRODUCTION
void RealDelayTest::setBudgetForTesting(std::optional<microseconds> value) {
    budgetOverride() = value;
}
#endif

QString RealDelayTest::targetUrl() {
    return ServiceHosts::http204Url() + QStringLiteral("/generate_204");
}

QStringList RealDelayTest::targetUrls() {
    return {targetUrl()};
}

// `kept` matters only without a port. Each candidate starts a budget of its own, so the budget
// bounds one attempt, not the whole loop.
QCoro::Task<std::optional<int>> RealDelayTest::measureWithFallback(std::optional<int> proxyPort,
                                                                   std::shared_ptr<HttpSession> kept) {
    for (const QString &candidate : targetUrls()) {
        const QUrl url(candidate);
        if (!url.isValid() || url.host().isEmpty())
            continue;
        QCoro::Task<std::optional<int>> measurement =
            proxyPort ? _measureThroughProxy(*proxyPort, url) : _measureDirect(url, kept);
        const std::optional<int> result = co_await std::move(measurement);
        if (result)
            co_return result;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<int>> RealDelayTest::_measureThroughProxy(int proxyPort, QUrl url) {
    const QString host = url.host();
    const bool https = url.scheme() == QLatin1String("https");
    const int port = url.port(https ? 443 : 80);
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    // A request line needs a path, so a URL without one asks for "/".
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    // A literal IPv6 address is bracketed in an authority.
    const QByteArray hostText = host.contains(QLatin1Char(':')) ? '[' + host.toUtf8() + ']' : host.toUtf8();
    const QByteArray authority = hostText + ':' + QByteArray::number(port);
    const QByteArray hostHeader = url.port() >= 0 ? authority : hostText;

    const Budget total;
    // Taken before connecting, so the first sample includes the connection, CONNECT and the TLS
    // handshake.
    const Clock::time_point firstSampleStart = Clock::now();
    QList<int> samples;
    // Declared before the reader, which is given its raw pointer: locals are destroyed in reverse
    // order, so the reader goes first.
    std::unique_ptr<QSslSocket> socket;
    std::unique_ptr<SocketReader> reader;
    try {
        if (total.remaining() <= microseconds(0))
            co_return std::nullopt;
        socket = std::make_unique<QSslSocket>();
        // Keeps an application-wide proxy setting from rerouting the connection to the local port.
        socket->setProxy(QNetworkProxy::NoProxy);
        QCoro::Task<bool> connecting =
            SocketConnect::within(*socket, QStringLiteral("127.0.0.1"), quint16(proxyPort),
                                  std::min(kConnectLimit, total.remaining()));
        if (!co_await std::move(connecting))
            throw AppError(QStringLiteral("The proxy port did not accept the connection"));
        // Turns off the delay that gathers small writes, which would otherwise add to the measured
        // time.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        reader = std::make_unique<SocketReader>(socket.get());

        send(*socket, "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                          "\r\nUser-Agent: " + userAgent + "\r\n\r\n");
        const std::optional<QString> proxyHead = co_await reader->readHead(total.remaining());
        if (!proxyHead || _statusOf(*proxyHead) != 200)
            co_return std::nullopt;

        if (https) {
            // The reader made for the plain connection is paused for the handshake and then
            // replaced by one that starts on the encrypted stream. A plain http URL keeps the
            // first reader.
            reader->pause();
            QCoro::Task<bool> handshake = secure(*socket, host, total);
            if (!co_await std::move(handshake))
                throw AppError(QStringLiteral("The TLS handshake through the proxy failed"));
            reader = std::make_unique<SocketReader>(socket.get());
        }

        const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader +
                                   "\r\nUser-Agent: " + userAgent +
                                   "\r\nAccept: */*\r\nConnection: keep-alive\r\n\r\n";
        // Leaving the loop by a break keeps the samples already taken, while an exception gives
        // none.
        for (int i = 0; i < 2; ++i) {
            const microseconds remaining = total.remaining();
            if (remaining <= microseconds(0))
                break;
            const Clock::time_point sampleStart = i == 0 ? firstSampleStart : Clock::now();
            send(*socket, request);
            const std::optional<QString> head = co_await reader->readHead(remaining);
            if (!head)
                break;
            const int status = _statusOf(*head);
            const std::optional<qint64> length = _contentLengthOf(*head);
            // Without a length the body's end cannot be found on a connection that stays open.
            if (!(status < 200 || status == 204 || status == 304 || length))
                break;
            // The body must be read off before the next request, or its bytes would be taken for
            // the start of the second answer's head.
            if (length && *length > 0 && !co_await reader->discard(*length, total.remaining()))
                break;
            samples.append(wholeMillisecondsSince(sampleStart));
            // The server ends this connection after the answer, so a second request on it could
            // not be measured.
            if (asksToClose(*head))
                break;
            if (i == 0 && !co_await _waitGap(total))
                break;
        }
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    co_return _best(samples);
}

QCoro::Task<std::optional<int>> RealDelayTest::_measureDirect(QUrl url, std::shared_ptr<HttpSession> kept) {
    // The clock starts first: even making the client (which reads the trust settings) counts.
    const Budget total;
    // A new client lives for this measurement only, so its first sample pays for connecting.
    const std::shared_ptr<HttpSession> client =
        kept ? kept : std::make_shared<HttpSession>(directIdleTimeout);
    QList<int> samples;
    bool failed = false;
    for (int i = 0; i < 2; ++i) {
        const microseconds remaining = total.remaining();
        if (remaining <= microseconds(0))
            break;
        const Clock::time_point sampleStart = Clock::now();
        HttpRequest request;
        request.url = url;
        request.headers = {{"User-Agent", userAgent}};
        request.connectTimeout = std::chrono::duration_cast<milliseconds>(kConnectLimit);
        // Rounded up: with 400 µs left, cutting off would give a limit of 0 ms, while this gives 1
        // ms.
        request.totalTimeout = std::chrono::ceil<milliseconds>(remaining);
        try {
            // The returned head is not looked at, so an answer counts as a sample whatever its
            // status.
            QCoro::Task<HttpHead> exchange =
                client->stream(std::move(request), [](const QByteArray &) { return true; });
            co_await std::move(exchange);
        } catch (const std::exception &) {
            // Ends the loop but keeps an earlier sample: when only the second exchange fails, the
            // first is still reported.
            failed = true;
            break;
        }
        samples.append(wholeMillisecondsSince(sampleStart));
        if (i == 0 && !co_await _waitGap(total))
            break;
    }
    // A kept client's connection stays for the next measurement, unless it failed: whatever broke
    // it (a tunnel gone, a server that closed) the next one connects afresh.
    if (!kept || failed)
        client->close();
    co_return _best(samples);
}

// With 40 ms left it sleeps for 40 ms and then normally returns false, so no second request starts
// without time to finish.
QCoro::Task<bool> RealDelayTest::_waitGap(const Budget &total) {
    const microseconds remaining = total.remaining();
    if (remaining <= microseconds(0))
        co_return false;
    const microseconds gap = std::min(remaining, kGap);
    co_await TimedWaiter::sleep(gap);
    co_return total.remaining() > microseconds(0);
}

// "HTTP/1.1 204 No Content" gives 204. The 0 for an unreadable line differs from 200, so such an
// answer to CONNECT is refused.
int RealDelayTest::_statusOf(const QString &head) {
    const QString firstLine = head.section(QStringLiteral("\r\n"), 0, 0);
    const QStringList words = firstLine.split(QLatin1Char(' '));
    if (words.size() < 2)
        return 0;
    bool ok = false;
    const int status = words[1].toInt(&ok);
    return ok ? status : 0;
}

// Names are compared without regard to case, and lines without a colon, such as the status line,
// are passed over. A value that is not a number ends the search; later lines are not tried.
std::optional<qint64> RealDelayTest::_contentLengthOf(const QString &head) {
    const QStringList lines = head.split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0 || line.left(colon).trimmed().toLower() != QLatin1String("content-length"))
            continue;
        bool ok = false;
        const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return length;
    }
    return std::nullopt;
}

// Sorts its own copy: samples of 180 and 42 give 42.
std::optional<int> RealDelayTest::_best(QList<int> samples) {
    if (samples.isEmpty())
        return std::nullopt;
    std::sort(samples.begin(), samples.end());
    return samples.first();
}
