/*
 * Sends requests to small servers on the loopback address and checks what the HTTP client returns
 * or which kind of failure it reports. A server is given a handler that describes its answer,
 * including delays, pieces, dropped connections and raw bytes, and it records the requests it saw.
 * Each test then compares the answer or failure with that record. The time limits are told apart
 * by making one of them much shorter than the rest. HTTPS tests create their own certificates and
 * name the authority in an environment variable, which a guard removes at the end of the test.
 */
#include "core/common/http_client.h"

#include "support/test_certificates.h"
#include "support/test_http_server.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using Response = TestHttpServer::Response;
using Kind = HttpError::Kind;

namespace {

// Only an HttpError is turned into its kind; any other exception passes through and fails the
// test. A task that succeeds gives an empty result, which never equals a kind, so a missing
// failure is noticed as well.
template <typename T> std::optional<Kind> failureOf(QCoro::Task<T> task) {
    try {
        test::waitFor(std::move(task));
    } catch (const HttpError &error) {
        return error.kind();
    }
    return std::nullopt;
}

HttpRequest get(const QUrl &url) {
    HttpRequest request;
    request.url = url;
    return request;
}

// A port on which nothing listens.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The port has to be read while the socket still listens, because a closed server reports port
    // 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Letters in no order: a body whose compressed form is long enough to arrive in many pieces.
QByteArray letters(qsizetype size) {
    // The fixed seed gives the same letters on each run, so the compressed size and the place of
    // the damage stay the same too.
    QRandomGenerator random(7);
    QByteArray text(size, Qt::Uninitialized);
    for (char &c : text)
        c = char('a' + random.bounded(26));
    return text;
}

// The last piece holds what is left: 10 bytes cut by 4 give pieces of 4, 4 and 2. The size must be
// above zero, or the loop would not move on.
QList<QByteArray> piecesOf(const QByteArray &bytes, qsizetype size) {
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += size)
        pieces.append(bytes.mid(at, size));
    return pieces;
}

// Removes the variable when the test ends, also when a failed assertion leaves it early. It does
// not set the variable itself, so the test calls qputenv after creating the guard. Only the
// pointer is kept, so the name must outlive the guard, as a string literal does.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char *name) : _name(name) {}
    ~EnvironmentGuard() { qunsetenv(_name); }

private:
    const char *_name;
};

} // namespace

TEST(HttpClient, SendsMethodHeadersInOrderAndBodyAndReturnsTheAnswer) {
    TestHttpServer server([](const TestHttpServer::Request &) {
        Response response;
        response.status = 201;
        response.headers = {{"X-Reply", "yes"}, {"Content-Type", "text/plain"}};
        response.body = "created";
        return response;
    });
    HttpRequest request = get(server.url(QStringLiteral("/items?a=1")));
    request.method = "POST";
    request.headers = {
        {"x-third", "3"}, {"X-First", "one"}, {"user-agent", "ZelmoTest/1"}, {"content-type", "text/plain"}};
    request.body = "payload";

    const HttpResponse response = test::waitFor(HttpClient::send(request));

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.header("x-reply"), "yes");
    EXPECT_TRUE(response.hasHeader("CONTENT-TYPE"));
    EXPECT_FALSE(response.hasHeader("x-missing"));
    EXPECT_EQ(response.body, "created");

    ASSERT_EQ(server.requests().size(), 1);
    const TestHttpServer::Request &seen = server.requests().first();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/items?a=1");
    EXPECT_EQ(seen.body, "payload");
    EXPECT_EQ(seen.header("user-agent"), "ZelmoTest/1");
    QList<QByteArray> names;
    // The transport may add headers of its own, so only the two under test are picked out. They
    // are compared in lower case, as header names have no fixed spelling, and must arrive in the
    // order the request listed them, not sorted.
    for (const auto &header : seen.rawHeaders) {
        if (header.first.compare("x-third", Qt::CaseInsensitive) == 0 ||
            header.first.compare("x-first", Qt::CaseInsensitive) == 0)
            names.append(header.first.toLower());
    }
    EXPECT_EQ(names, (QList<QByteArray>{"x-third", "x-first"}));
    EXPECT_EQ(seen.header("x-first"), "one");
    // Nothing the caller did not ask for that changes how the server answers.
    EXPECT_FALSE(seen.headers.contains("cache-control"));
    EXPECT_FALSE(seen.headers.contains("pragma"));
    EXPECT_FALSE(seen.headers.contains("cookie"));
}

TEST(HttpClient, ErrorStatusesAreAnswersWithTheirBodies) {
    // An answer with an error status must come back as a normal response. If send threw for it,
    // the exception would leave waitFor and fail the test.
    for (const int status : {400, 401, 403, 404, 409, 422, 429, 500, 503}) {
        TestHttpServer server([status](const TestHttpServer::Request &) {
            Response response;
            response.status = status;
            response.body = "reason " + QByteArray::number(status);
            return response;
        });
        const HttpResponse response = test::waitFor(HttpClient::send(get(server.url())));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, "reason " + QByteArray::number(status));
        EXPECT_FALSE(response.bodyUnreadable);
    }
}

TEST(HttpClient, RedirectIsReturnedNotFollowed) {
    TestHttpServer server([](const TestHttpServer::Request &request) {
        Response response;
        if (request.path() == QStringLiteral("/start")) {
            response.status = 302;
            response.headers = {{"Location", "/elsewhere"}};
            response.body = "moved";
        }
        return response;
    });
    const HttpResponse response = test::waitFor(HttpClient::send(get(server.url(QStringLiteral("/start")))));
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.header("location"), "/elsewhere");
    EXPECT_EQ(response.body, "moved");
    // A followed redirect would have left a second request here, for /elsewhere.
    EXPECT_EQ(server.requests().size(), 1);
}

// What the transport makes of a header name sent twice, which callers that look at headers rely
// on: one entry, the values joined, except Location, of which only the last is kept.
TEST(HttpClient, HeaderSentTwiceArrivesAsOneEntry) {
    TestHttpServer server([](const TestHttpServer::Request &) {
        Response response;
        response.status = 302;
        // The two Location entries differ in case, so the test also shows that the transport
        // treats them as one name.
        response.headers = {{"Location", "https://first.example/one.exe"},
                            {"X-Twice", "a"},
                            {"location", "https://second.example/two.exe"},
                            {"X-Twice", "b"}};
        return response;
    });
    const HttpResponse response = test::waitFor(HttpClient::send(get(server.url())));
    EXPECT_EQ(response.status, 302);
    QList<QByteArray> locations;
    int twice = 0;
    // The entries are counted one by one, because looking up a name gives a single value and would
    // not reveal a second entry.
    for (const auto &[name, value] : response.headers) {
        if (name.compare("location", Qt::CaseInsensitive) == 0)
            locations.append(value);
        if (name.compare("x-twice", Qt::CaseInsensitive) == 0)
            ++twice;
    }
    EXPECT_EQ(locations, QList<QByteArray>{"https://second.example/two.exe"});
    EXPECT_EQ(twice, 1);
    EXPECT_EQ(response.header("x-twice"), "a, b");
}

TEST(HttpClient, BodyEndedByClosingAndChunkedBodiesArriveWhole) {
    for (const bool chunked : {false, true}) {
        TestHttpServer server([chunked](const TestHttpServer::Request &) {
            Response response;
            response.chunks = {"alpha-", "beta-", "gamma"};
            response.chunkDelayMs = 30;
            response.chunkedEncoding = chunked;
            // Without a length and without chunked encoding, only the closing of the connection
            // tells the client that the body is complete. Exactly one of the two ways is used in
            // each round.
            response.omitContentLength = !chunked;
            return response;
        });
        const HttpResponse response = test::waitFor(HttpClient::send(get(server.url())));
        EXPECT_EQ(response.body, "alpha-beta-gamma") << "chunked " << chunked;
    }
}

TEST(HttpClient, RefusedPortIsConnectionRefused) {
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
    EXPECT_EQ(failureOf(HttpClient::send(get(url))), Kind::connectionRefused);
}

TEST(HttpClient, PeerThatNeverCompletesTheHandshakeIsAConnectionTimeout) {
    QTcpServer silent; // accepts and never says a word
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // The scheme must be https. The TCP connection itself succeeds, so it is the unanswered TLS
    // handshake that has to count against the connection limit.
    HttpRequest request = get(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort())));
    request.connectTimeout = 300ms;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failureOf(HttpClient::send(request)), Kind::connectionTimeout);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(HttpClient, ConnectionLimitEndsOnceTheRequestIsSent) {
    TestHttpServer server([](const TestHttpServer::Request &) {
        Response response;
        // The answer comes 1500 ms after the request, three times the connection limit of 500 ms
        // used below. If that limit went on running while the client waits for the head, both
        // rounds would fail.
        response.delayMs = 1500;
        response.body = "late but fine";
        return response;
    });
    for (const QByteArray &body : {QByteArray(), QByteArray("{\"with\":\"body\"}")}) {
        SCOPED_TRACE(body.toStdString());
        HttpRequest request = get(server.url());
        request.method = body.isEmpty() ? "GET" : "POST";
        request.body = body;
        request.connectTimeout = 500ms;
        EXPECT_EQ(test::waitFor(HttpClient::send(request)).body, "late but fine");
    }
}

TEST(HttpClient, SlowHeadIsAHeadTimeout) {
    TestHttpServer server([](const TestHttpServer::Request &) {
        Response response;
        response.delayMs = 3000;
        return response;
    });
    HttpRequest request = get(server.url());
    request.connectTimeout = 2000ms;
    // This is the shortest of the three times: 250 ms against 2000 ms for connecting and 3000 ms
    // until the answer. The elapsed time must stay below 2000 ms, so neither of the others can
    // have ended the request.
    request.headTimeout = 250ms;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failureOf(HttpClient::send(request)), Kind::headTimeout);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(HttpClient, StalledBodyIsAnIdleTimeoutWhileASteadyOneIsNot) {
    TestHttpServer stalled([](const TestHttpServer::Request &) {
        Response response;
        response.chunks = {"first", "second"};
        // The pause between the pieces is ten times the idle limit of 300 ms. The head limit of
        // 2000 ms does not matter once the head has arrived with the first piece.
        response.chunkDelayMs = 3000;
        return response;
    });
    HttpRequest request = get(stalled.url());
    request.headTimeout = 2000ms;
    request.idleTimeout = 300ms;
    EXPECT_EQ(failureOf(HttpClient::send(request)), Kind::idleTimeout);

    // Eight pieces 150 ms apart take longer than the idle limit in total.
    TestHttpServer steady([](const TestHttpServer::Request &) {
        Response response;
        response.chunks = {"1", "2", "3", "4", "5", "6", "7", "8"};
        response.chunkDelayMs = 150;
        response.chunkedEncoding = true;
        return response;
    });
    request.url = steady.url();
    // The limit must start again with each piece. The gaps of 150 ms are far below 900 ms, but
    // seven of them make 1050 ms, so a limit counted over the whole body would cut it.
    request.idleTimeout = 900ms;
    EXPECT_EQ(test::waitFor(HttpClient::send(request)).body, "12345678");
}

TEST(HttpClient, BodyLimitCutsASteadyBodyThatRunsTooLong) {
    // Seven pieces 150 ms apart: never idle for long, but about a second in all.
    TestHttpServer steady([](const TestHttpServer::Request &) {
        Response response;
        response.chunks = {"1", "2", "3", "4", "5", "6", "7"};
        response.chunkDelayMs = 150;
        response.chunkedEncoding = true;
        return response;
    });
    HttpRequest request = get(steady.url());
    request.idleTimeout = 600ms;
    // The body limit is below the idle limit, and the idle limit is four times the gap between
    // pieces. The transfer can therefore only be cut by the body limit, and the kind must say so.
    request.bodyTimeout = 400ms;
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failureOf(HttpClient::stream(request,
                                           [&](const QByteArray &chunk) {
                                               received += chunk;
                                               return true;
                                           })),
              Kind::bodyTimeout);
    // Cut at its limit (not early, not at the end), with the pieces before it handed over.
    EXPECT_GE(clock.elapsed(), 400);
    // Seven pieces have six gaps of 150 ms, so the whole body needs about 900 ms. Ending before
    // 850 ms means that the transfer was cut and did not run out by itself.
    EXPECT_LT(clock.elapsed(), 850);
    // The second piece follows the first by 150 ms, well before the cut at 400 ms, so at least two
    // must have been handed over. The seventh comes too late to be among them.
    EXPECT_TRUE(received.startsWith("12")) << received.toStdString();
    EXPECT_LT(received.size(), 7);

    // With room for the 900 ms the same server delivers everything, which shows that the limit
    // alone caused the failure above.
    request.bodyTimeout = 5000ms;
    EXPECT_EQ(test::waitFor(HttpClient::send(request)).body, "1234567");
}

TEST(HttpClient, TotalLimitNamesThePhaseItCut) {
    QTcpServer silent; // accepts and never says a word: the handshake never ends
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    TestHttpServer slowHead([](const TestHttpServer::Request &) {
        Response response;
        response.delayMs = 3000;
        return response;
    });
    // Never idle for long, and no body limit: only the total limit ends it.
    TestHttpServer slowBody([](const TestHttpServer::Request &) {
        Response response;
        response.chunks = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
        response.chunkDelayMs = 150;
        response.chunkedEncoding = true;
        return response;
    });
    // One server for each phase in which the total limit can strike, with the kind that phase must
    // give. There is no separate kind for the total limit.
    struct Case {
        QUrl url;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort())), Kind::connectionTimeout},
        {slowHead.url(), Kind::headTimeout},
        {slowBody.url(), Kind::bodyTimeout},
    };
    for (const Case &c : cases) {
        HttpRequest request = get(c.url);
        request.connectTimeout = 5000ms;
        request.headTimeout = 5000ms;
        request.idleTimeout = 5000ms;
        // The other limits set here are ten times longer, so only this one can end the requests.
        // The slow body needs nine gaps of 150 ms, 1350 ms in all, and is therefore still under
        // way after 500 ms.
        request.totalTimeout = 500ms;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(failureOf(HttpClient::send(request)), c.kind) << c.url.toString().toStdString();
        // The lower bound leaves 10 ms for a timer that fires slightly early.
        EXPECT_GE(clock.elapsed(), 490);
        EXPECT_LT(clock.elapsed(), 1500);
    }
}

TEST(HttpClient, TotalLimitLeavesATransferThatEndsInTime) {
    TestHttpServer server([](const TestHttpServer::Request &) {
        Response response;
        response.delayMs = 200;
        response.body = "in time";
        return response;
    });
    HttpRequest request = get(server.url());
    request.totalTimeout = 2000ms;
    EXPECT_EQ(test::waitFor(HttpClient::send(request)).body, "in time");
}

TEST(HttpClient, DroppedConnectionIsRemoteClosed) {
    TestHttpServer midBody([](const TestHttpServer::Request &) {
        Response response;
        response.chunks = {"part of it"};
        response.dropAfterChunks = true;
        return response;
    });
    // A connection lost in the middle of the body is a failure, although a good head and part of
    // the body had arrived. It has the same kind as a connection lost before the head.
    EXPECT_EQ(failureOf(HttpClient::send(get(midBody.url()))), Kind::remoteClosed);

    TestHttpServer beforeHead([](const TestHttpServer::Request &) {
        Response response;
        response.closeWithoutAnswer = true;
        return response;
    });
    EXPECT_EQ(failureOf(HttpClient::send(get(beforeHead.url()))), Kind::remoteClosed);
}

// The transport would send a request again by itself after a connection that closed before any
// answer; that must never hide the failure, and a request with a body, or any HTTPS request, must
// not reach the server twice.
TEST(HttpClient, OneDroppedConnectionFailsAndTheRequestGoesOutOnce) {
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.isValid()) << certificates.error().toStdString();
    // The guard is created before the variable is set, so no way out of the test leaves it behind
    // for the tests that expect an unknown authority.
    EnvironmentGuard guard("ZELMO_TEST_CA_FILE");
    qputenv("ZELMO_TEST_CA_FILE", certificates.caFile().toLocal8Bit());

    for (const bool tls : {true, false}) {
        for (const QByteArray &method : QList<QByteArray>{"POST", "GET", "DELETE"}) {
            for (const bool withBody : {true, false}) {
                SCOPED_TRACE(testing::Message() << (tls ? "https " : "http ") << method.toStdString()
                                                << (withBody ? " with body" : " without body"));
                // The handler holds a reference to this counter, so it is declared before the
                // server and outlives it. Each combination starts again from zero.
                int seen = 0;
                const auto handler = [&seen](const TestHttpServer::Request &) {
                    Response response;
                    // Only the first request is dropped. A repeat sent by the transport would get
                    // a good answer, so a client that let it through would return "second attempt"
                    // instead of failing.
                    response.closeWithoutAnswer = ++seen == 1;
                    response.body = "second attempt";
                    return response;
                };
                std::unique_ptr<TestHttpServer> server =
                    tls ? std::make_unique<TestHttpServer>(certificates.serverConfiguration(), handler)
                        : std::make_unique<TestHttpServer>(handler);
                HttpRequest request = get(server->url(QStringLiteral("/once")));
                request.method = method;
                request.connectTimeout = 5000ms;
                if (withBody)
                    request.body = "{\"n\":1}";

                EXPECT_EQ(failureOf(HttpClient::send(request)), Kind::remoteClosed);
                // Anything sent again would arrive within this pause.
                QTest::qWait(200);
                // At least one request must have arrived, or the drop was never put to the test.
                // The exact number is checked below only where a repeat is forbidden.
                ASSERT_GE(server->requests().size(), 1);
                EXPECT_EQ(server->requests().first().method, method);
                EXPECT_EQ(server->requests().first().body, request.body);
                // Only a plain HTTP request without a body may have been repeated by the transport
                // (it is stopped and reported all the same).
                if (tls || withBody) {
                    EXPECT_EQ(server->requests().size(), 1);
                }

                // The next call is a new exchange and succeeds.
                const qsizetype before = server->requests().size();
                EXPECT_EQ(test::waitFor(HttpClient::send(request)).body, "second attempt");
                // The count is compared with the one taken just before the call, because a plain
                // request without a body may already have been recorded twice.
                EXPECT_EQ(server->requests().size(), before + 1);
            }
        }
    }
}

TEST(HttpClient, ConnectionLimitEndsAfterTheHandshakeOfAnHttpsRequestWithoutBody) {
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.isValid()) << certificates.error().toStdString();
    EnvironmentGuard guard("ZELMO_TEST_CA_FILE");
    qputenv("ZELMO_TEST_CA_FILE", certificates.caFile().toLocal8Bit());
    TestHttpServer server(certificates.serverConfiguration(), [](const TestHttpServer::Request &) {
        Response response;
        // Longer than the connection limit of 1000 ms below, so that limit must have ended before
        // the answer comes. These requests have no body whose sending could mark the end of the
        // connecting phase.
        response.delayMs = 1500;
        response.body = "late but fine";
        return response;
    });
    for (const QByteArray &method : QList<QByteArray>{"GET", "DELETE", "POST"}) {
        SCOPED_TRACE(method.toStdString());
        HttpRequest request = get(server.url());
        request.method = method;
        // Leaves a full second for the handshake, but still ends 500 ms before the answer is due.
        request.connectTimeout = 1000ms;
        EXPECT_EQ(test::waitFor(HttpClient::send(request)).body, "late but fine");
    }
}

TEST(HttpClient, RequestWithoutBodyCarriesNoBodyBytes) {
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.isValid()) << certificates.error().toStdString();
    EnvironmentGuard guard("ZELMO_TEST_CA_FILE");
    qputenv("ZELMO_TEST_CA_FILE", certificates.caFile().toLocal8Bit());
    TestHttpServer server(certificates.serverConfiguration(), [](const TestHttpServer::Request &request) {
        Response response;
        response.body = request.method + " answered";
        return response;
    });
    for (const QByteArray &method : QList<QByteArray>{"GET", "DELETE", "POST"}) {
        HttpRequest request = get(server.url());
        request.method = method;
        EXPECT_EQ(test::waitFor(HttpClient::send(request)).body, method + " answered");
        ASSERT_FALSE(server.requests().isEmpty());
        EXPECT_EQ(server.requests().last().method, method);
        EXPECT_TRUE(server.requests().last().body.isEmpty());
        const QByteArray length = server.requests().last().header("content-length");
        // A request without a body may leave the length out or give it as 0, and both are
        // accepted. Any other length would announce bytes that do not follow.
        EXPECT_TRUE(length.isEmpty() || length == "0") << length.toStdString();
    }
}

// The transport reports a head that breaks off or breaks the rules as a connection closed before
// the answer; the request still reaches the server at most once when it must.
TEST(HttpClient, BrokenOrCutOffHeadIsRemoteClosed) {
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.isValid()) << certificates.error().toStdString();
    EnvironmentGuard guard("ZELMO_TEST_CA_FILE");
    qputenv("ZELMO_TEST_CA_FILE", certificates.caFile().toLocal8Bit());

    const QList<QByteArray> heads = {
        "HTTP/1.1 20",                                        // closed inside the status line
        "HTTP/1.1 200 OK\r\n",                                // closed after the status line
        "HTTP/1.1 200 OK\r\nContent-Type: text/pl",           // closed inside a header
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n",           // closed before the blank line
        "HTTP/1.1 2x0 Broken\r\nContent-Length: 2\r\n\r\nok", // a status that is not a number
        "HTTP/1.1\r\nContent-Length: 2\r\n\r\nok",            // no status code
        "Content-Length: 2\r\n\r\nok",                        // no status line
        "SSH-2.0-OpenSSH_9.2\r\n\r\nok",                      // not HTTP at all
        QByteArray("HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 2\r\n\r\nok", 46), // a NUL
    };
    // The nine heads are tried over both schemes, with and without a body, which makes 36
    // exchanges. Each has its own server, so the request counts start from zero.
    for (const bool tls : {true, false}) {
        for (const bool withBody : {false, true}) {
            for (const QByteArray &head : heads) {
                SCOPED_TRACE(testing::Message() << (tls ? "https " : "http ") << (withBody ? "POST " : "GET ")
                                                << head.toStdString());
                const auto handler = [head](const TestHttpServer::Request &) {
                    Response response;
                    response.rawAnswer = head;
                    return response;
                };
                std::unique_ptr<TestHttpServer> server =
                    tls ? std::make_unique<TestHttpServer>(certificates.serverConfiguration(), handler)
                        : std::make_unique<TestHttpServer>(handler);
                HttpRequest request = get(server->url());
                if (withBody) {
                    request.method = "POST";
                    request.body = "{}";
                }
                EXPECT_EQ(failureOf(HttpClient::send(request)), Kind::remoteClosed);
                // The count is checked for HTTPS and for requests with a body. Plain requests
                // without a body are left out, since the transport may repeat those, and this also
                // saves their pause of 200 ms.
                if (tls || withBody) {
                    // Anything sent again would arrive within this pause.
                    QTest::qWait(200);
                    EXPECT_EQ(server->requests().size(), 1);
                }
            }
        }
    }
}

// A body whose compression cannot be undone arrives after a good head and a 200: the transport
// reports it with a code that, for an error status, would stand for that status.
TEST(HttpClient, BodyThatCannotBeDecompressedIsAProtocolFailure) {
    for (const QByteArray &encoding : QList<QByteArray>{"gzip", "deflate"}) {
        for (const bool chunked : {false, true}) {
            SCOPED_TRACE(testing::Message() << encoding.toStdString() << (chunked ? " chunked" : ""));
            TestHttpServer server([encoding, chunked](const TestHttpServer::Request &) {
                Response response;
                response.headers = {{"Content-Encoding", encoding}};
                // Bytes the transport cannot read as compressed data (some others read as raw
                // deflate).
                response.chunks = {"not compressed at all"};
                response.chunkedEncoding = chunked;
                return response;
            });
            // The kind must be protocol although the status was 200 and the connection held. The
            // caller can then tell a damaged body from a lost connection.
            EXPECT_EQ(failureOf(HttpClient::send(get(server.url()))), Kind::protocol);
        }
    }
}

// Under an error status the same bodies leave the status standing, and the answer says that its
// body is not what the server said. Some of these statuses (422, 429) get from the transport the
// very code it gives a body it cannot decompress; a body that breaks off midway may have been
// handed over in part first.
TEST(HttpClient, ErrorStatusStandsWhenItsBodyCannotBeDecompressed) {
    // Random letters compress poorly: one of 26 needs nearly 5 of its 8 bits. The 300 KiB
    // therefore stay well over ten pieces of 16 KiB, and the body cannot arrive all at once.
    const QByteArray text = letters(300 * 1024);
    // A "deflate" body is a zlib stream: qCompress's output without its length in front.
    const QByteArray packed = qCompress(text, 9).mid(4);
    QByteArray brokenMidway = packed;
    // Overwrites 64 bytes in the middle and keeps the length. The first half is still good data,
    // so some of the text may be decompressed before the damage is reached.
    brokenMidway.replace(packed.size() / 2, 64, QByteArray(64, 'x'));
    const struct {
        const char *name;
        QByteArray encoding;
        QList<QByteArray> pieces;
        bool readable;
    } bodies[] = {
        {"gzip, not compressed at all", "gzip", {"not compressed at all"}, false},
        {"deflate, not compressed at all", "deflate", {"not compressed at all"}, false},
        {"deflate, broken midway", "deflate", piecesOf(brokenMidway, 16 * 1024), false},
        {"deflate, whole", "deflate", piecesOf(packed, 16 * 1024), true},
    };
    // Each of the four bodies is sent with each of the seven statuses. The whole body is the
    // counterpart that shows the mark is not set for compressed answers in general.
    for (const auto &body : bodies) {
        for (const int status : {200, 401, 404, 422, 429, 500, 503}) {
            SCOPED_TRACE(testing::Message() << body.name << ", " << status);
            TestHttpServer server([&body, status](const TestHttpServer::Request &) {
                Response response;
                response.status = status;
                response.headers = {{"Content-Encoding", body.encoding}};
                response.chunks = body.pieces;
                response.chunkDelayMs = 1;
                return response;
            });
            // Of the statuses tried, only 200 is below 400. There the body is what the caller
            // asked for, so losing it fails the request, while an error status still tells the
            // caller something without its body.
            if (!body.readable && status < 400) {
                EXPECT_EQ(failureOf(HttpClient::send(get(server.url()))), Kind::protocol);
                continue;
            }
            const HttpResponse response = test::waitFor(HttpClient::send(get(server.url())));
            EXPECT_EQ(response.status, status);
            // The mark is the only sign that the body cannot be relied on, since the call returns
            // normally. The body may then hold a part of the text, so it is only required to
            // differ from the whole.
            EXPECT_EQ(response.bodyUnreadable, !body.readable);
            if (body.readable)
                EXPECT_EQ(response.body, text);
            else
                EXPECT_NE(response.body, text);
        }
    }
}

TEST(HttpClient, StreamHandsOverEveryChunkAfterTheHead) {
    TestHttpServer server([](const TestHttpServer::Request &) {
        Response response;
        response.status = 206;
        response.headers = {{"X-Total", "18"}};
        response.chunks = {"aaaaaa", "bbbbbb", "cccccc"};
        response.chunkDelayMs = 40;
        return response;
    });
    QList<QString> events;
    qsizetype bytes = 0;
    const HttpHead head = test::waitFor(HttpClient::stream(
        get(server.url()),
        [&](const QByteArray &chunk) {
            bytes += chunk.size();
            events.append(QStringLiteral("chunk"));
            return true;
        },
        [&](const HttpHead &h) {
            events.append(
                QStringLiteral("head %1 %2").arg(h.status).arg(QString::fromLatin1(h.header("x-total"))));
            return true;
        }));
    EXPECT_EQ(head.status, 206);
    // The bytes are added up instead of counting chunks, because pieces sent separately may reach
    // the handler joined. Three pieces of 6 bytes must give 18 in any case.
    EXPECT_EQ(bytes, 18);
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.first(), QStringLiteral("head 206 18"));
    // With the head as the first event, all the others must be chunks. This rules out a second
    // head and a head that comes after data.
    EXPECT_EQ(events.count(QStringLiteral("chunk")), events.size() - 1);
}

TEST(HttpClient, StreamHandlerStopsTheTransfer) {
    TestHttpServer server([](const TestHttpServer::Request &) {
        Response response;
        response.chunks = {"one", "two", "three"};
        response.chunkDelayMs = 200;
        return response;
    });

    // The handler refuses the first chunk while the server still has more to send. A count of 1
    // afterwards shows that returning false stops further calls, and the failure is reported as
    // aborted.
    int calls = 0;
    EXPECT_EQ(failureOf(HttpClient::stream(get(server.url()),
                                           [&](const QByteArray &) {
                                               ++calls;
                                               return false;
                                           })),
              Kind::aborted);
    EXPECT_EQ(calls, 1);

    int chunks = 0;
    // Here the head handler refuses the answer. The transfer must end as aborted before the chunk
    // handler has been called at all, so a caller can turn down a status without receiving any of
    // its body.
    EXPECT_EQ(failureOf(HttpClient::stream(
                  get(server.url()),
                  [&](const QByteArray &) {
                      ++chunks;
                      return true;
                  },
                  [](const HttpHead &head) { return head.status != 200; })),
              Kind::aborted);
    EXPECT_EQ(chunks, 0);

    // The handler's own failure reaches the caller as it was thrown.
    try {
        test::waitFor(HttpClient::stream(get(server.url()), [](const QByteArray &) -> bool {
            throw AppError(QStringLiteral("Too large"));
        }));
        ADD_FAILURE() << "no failure";
    } catch (const HttpError &error) {
        // This clause comes first so that a failure turned into an HttpError is recognised as
        // such, even where an HttpError could also be caught as an AppError.
        ADD_FAILURE() << "became HttpError " << error.message().toStdString();
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Too large"));
    }
}

TEST(HttpClient, GoesThroughTheGivenProxy) {
    TestHttpServer proxy([](const TestHttpServer::Request &) {
        Response response;
        response.body = "via proxy";
        return response;
    });
    // The target is a different loopback address from the proxy's, with a fixed port of its own.
    // The expected body can therefore only come from the proxy.
    HttpRequest request = get(QUrl(QStringLiteral("http://127.0.0.2:9/echo?x=1")));
    request.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port());
    EXPECT_EQ(test::waitFor(HttpClient::send(request)).body, "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1);
    // For plain HTTP a proxy is sent the full URL in the request line, not just the path, since it
    // has to learn the target host from it.
    EXPECT_EQ(proxy.requests().first().target, "http://127.0.0.2:9/echo?x=1");
}

TEST(HttpClient, UntrustedCertificateIsTlsFailureUntilTheTestAuthorityIsAdded) {
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.isValid()) << certificates.error().toStdString();
    TestHttpServer server(certificates.serverConfiguration(), [](const TestHttpServer::Request &) {
        Response response;
        response.body = "secure";
        return response;
    });
    HttpRequest request = get(server.url(QStringLiteral("/tls")));
    request.connectTimeout = 5000ms;
    ASSERT_EQ(request.url.scheme(), QStringLiteral("https"));

    // The same request is sent twice, and only the environment variable changes in between. The
    // first must fail on the certificate, and the second shows that the variable is read again for
    // later requests and not just once at the start.
    EXPECT_EQ(failureOf(HttpClient::send(request)), Kind::tls);

    EnvironmentGuard guard("ZELMO_TEST_CA_FILE");
    qputenv("ZELMO_TEST_CA_FILE", certificates.caFile().toLocal8Bit());
    const HttpResponse response = test::waitFor(HttpClient::send(request));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "secure");
}

TEST(HttpClient, TestAuthorityIsAddedToTheSystemStoreNotInPlaceOfIt) {
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.isValid()) << certificates.error().toStdString();
    const QSslCertificate authority = QSslCertificate::fromPath(certificates.caFile()).value(0);
    // A file without a readable certificate gives a null one here, and the comparisons below would
    // then say nothing about the authority.
    ASSERT_FALSE(authority.isNull());

    // Taken before the variable is set, this shows that the authority is not in the list already
    // and that finding it later is due to the variable.
    EXPECT_FALSE(HttpClient::_sslConfiguration().caCertificates().contains(authority));

    EnvironmentGuard guard("ZELMO_TEST_CA_FILE");
    qputenv("ZELMO_TEST_CA_FILE", certificates.caFile().toLocal8Bit());
    const QSslConfiguration config = HttpClient::_sslConfiguration();
    EXPECT_TRUE(config.caCertificates().contains(authority));
    // Adding the authority must leave the checking of the server's certificate as strict as Qt's
    // default.
    EXPECT_EQ(config.peerVerifyMode(), QSslConfiguration::defaultConfiguration().peerVerifyMode());
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    // With an empty system list the loop below would pass without comparing anything, so that case
    // fails here with its reason.
    ASSERT_FALSE(system.isEmpty()) << "the machine has no system certificate store";
    for (const QSslCertificate &certificate : system)
        EXPECT_TRUE(config.caCertificates().contains(certificate))
            << certificate.subjectDisplayName().toStdString();
}
