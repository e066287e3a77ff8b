/*
 * Tests the request parsing and route handling of a local HTTPS service: pattern matching, added,
 * replaced and removed routes, error statuses, and bodies split over several writes. Well-formed
 * requests go through `send`, which uses the HTTPS client and returns a parsed reply. Cases that
 * need broken or split requests, or the exact bytes of the answer, use `exchangeRaw`, which reads
 * until the connection ends. Routes are added to the running service, and each fixture test gets
 * its own.
 */
#include "https_client.h"
#include "local_service/local_service.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSslSocket>
#include <QTimer>

#include <QCoroTask>

#include <stdexcept>

namespace {

class LocalServiceRoutes : public ::testing::Test {
protected:
    void SetUp() override { service.start(); }

    HttpsReply send(const QByteArray &method, const QString &path, const QByteArray &body = {}) {
        HttpsCall call;
        call.method = method;
        call.url = service.url(path);
        call.body = body;
        return QCoro::waitFor(fetch(call, {service.caCertificate()}));
    }

    // Sends raw bytes in pieces over one TLS connection and returns everything the service wrote.
    QByteArray exchangeRaw(const QList<QByteArray> &pieces) {
        QSslSocket socket;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates({service.caCertificate()});
        socket.setSslConfiguration(config);
        QByteArray received;
        QEventLoop loop;
        QObject::connect(&socket, &QSslSocket::readyRead, &loop, [&] { received += socket.readAll(); });
        QObject::connect(&socket, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
        // Also leaves the loop when connecting or the handshake fails, in which case the result is
        // empty and the caller's checks fail.
        QObject::connect(&socket, &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QSslSocket::encrypted, &loop, [&] {
            // Pieces go out 50 ms apart, three of them at 0, 50 and 100 ms, so the service can
            // read them separately. Each timer owns a copy of its piece and is dropped if the
            // socket is gone.
            for (qsizetype i = 0; i < pieces.size(); ++i)
                QTimer::singleShot(int(i) * 50, &socket,
                                   [&socket, piece = pieces[i]] { socket.write(piece); });
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.port(),
                                      QStringLiteral("127.0.0.1"));
        loop.exec();
        // Picks up bytes still in the socket's buffer when the loop ended.
        received += socket.readAll();
        return received;
    }

    LocalService service;
};

} // namespace

TEST(PathPatternTest, MatchesLiteralsCapturesAndRest) {
    struct Case {
        const char *pattern;
        const char *path;
        bool matches;
        QHash<QString, QString> params;
    };
    // Matching goes by whole segments, so /api/user/mex does not match /api/user/me, while a
    // trailing slash is ignored. A capture takes exactly one segment: "42" fits, nothing or "42/x"
    // does not. The star takes the rest with its slashes, "v1/a.zip", and may also be empty.
    const QList<Case> cases = {
        {"/api/user/me", "/api/user/me", true, {}},
        {"/api/user/me", "/api/user/me/", true, {}},
        {"/api/user/me", "/api/user/mex", false, {}},
        {"/api/user/me", "/api/user", false, {}},
        {"/api/device/:id", "/api/device/42", true, {{"id", "42"}}},
        {"/api/device/:id", "/api/device", false, {}},
        {"/api/device/:id", "/api/device/42/x", false, {}},
        {"/api/user/notifications/:id/read", "/api/user/notifications/7/read", true, {{"id", "7"}}},
        {"/releases/*", "/releases/v1/a.zip", true, {{"*", "v1/a.zip"}}},
        {"/releases/*", "/releases", true, {{"*", ""}}},
        {"/releases/*", "/other/a.zip", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.path);
        const auto params = PathPattern(QString::fromLatin1(c.pattern)).match(QString::fromLatin1(c.path));
        ASSERT_EQ(params.has_value(), c.matches);
        if (params) {
            EXPECT_EQ(*params, c.params);
        }
    }
}

TEST_F(LocalServiceRoutes, AddedRouteGetsParamsQueryAndBody) {
    // The method is given in lower case while the request says POST, so the two must meet
    // regardless of case.
    service.addRoute("post", QStringLiteral("/items/:id/notes"), [](const LocalRequest &request) {
        return LocalResponse::json(200, Json{{"id", request.param(QStringLiteral("id")).toStdString()},
                                             {"tag", request.queryValue(QStringLiteral("tag")).toStdString()},
                                             {"body", request.body.toStdString()}});
    });
    // The query has to be split before it is decoded: %26 stands for &, and decoding first would
    // cut the tag down to "x".
    const HttpsReply reply = send("POST", QStringLiteral("/items/9/notes?tag=x%26y"), R"({"a":1})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), (Json{{"id", "9"}, {"tag", "x&y"}, {"body", R"({"a":1})"}}));
}

TEST_F(LocalServiceRoutes, SameMethodAndPatternReplacesTheRoute) {
    service.addRoute("GET", QStringLiteral("/api/servers"), [](const LocalRequest &) {
        return LocalResponse::raw(200, "overridden", "text/plain");
    });
    EXPECT_EQ(send("GET", QStringLiteral("/api/servers")).body, "overridden");
    // Removing the route leaves 404, so a route that was replaced does not come back.
    service.removeRoute("GET", QStringLiteral("/api/servers"));
    EXPECT_EQ(send("GET", QStringLiteral("/api/servers")).status, 404);
}

TEST_F(LocalServiceRoutes, MoreLiteralRouteWinsOverCapture) {
    // The capture is added first and also fits /things/special, so the order of adding must not
    // decide which route wins.
    service.addRoute("GET", QStringLiteral("/things/:id"),
                     [](const LocalRequest &) { return LocalResponse::raw(200, "capture", "text/plain"); });
    service.addRoute("GET", QStringLiteral("/things/special"),
                     [](const LocalRequest &) { return LocalResponse::raw(200, "literal", "text/plain"); });
    EXPECT_EQ(send("GET", QStringLiteral("/things/special")).body, "literal");
    EXPECT_EQ(send("GET", QStringLiteral("/things/other")).body, "capture");
}

TEST_F(LocalServiceRoutes, UnknownPathMethodAndFailingHandler) {
    // The return type is spelled out because the body only throws, and the lambda would otherwise
    // be deduced to return void.
    service.addRoute("GET", QStringLiteral("/broken"), [](const LocalRequest &) -> LocalResponse {
        throw std::runtime_error("handler fault");
    });
    struct Case {
        QByteArray method;
        const char *path;
        int status;
    };
    // An unknown path gives 404, a known path with a method it lacks gives 405, and an exception
    // from a handler becomes 500 without ending the service.
    const QList<Case> cases = {
        {"GET", "/no/such/path", 404},
        {"DELETE", "/api/auth/login", 405},
        {"GET", "/broken", 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const HttpsReply reply = send(c.method, QString::fromLatin1(c.path));
        EXPECT_EQ(reply.status, c.status);
        // Errors carry a JSON body too, so a client can read `success` whatever the status.
        EXPECT_EQ(reply.json()["success"], false);
    }
    // The service goes on serving.
    EXPECT_EQ(send("GET", QStringLiteral("/api/user/me")).status, 401);
}

TEST_F(LocalServiceRoutes, BodyArrivingInPiecesIsReadToItsLength) {
    service.addRoute("POST", QStringLiteral("/echo"), [](const LocalRequest &request) {
        return LocalResponse::raw(200, request.body, "text/plain");
    });
    // The cuts fall inside a header name and inside the body. The service must join the head
    // before parsing it, then wait until all 11 bytes, "hello" and " world", are there.
    const QByteArray reply =
        exchangeRaw({"POST /echo HTTP/1.1\r\nHost: x\r\nContent-Le", "ngth: 11\r\n\r\nhello", " world"});
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n")) << reply.toStdString();
    EXPECT_TRUE(reply.contains("Content-Length: 11\r\n"));
    EXPECT_TRUE(reply.contains("Connection: close\r\n"));
    EXPECT_TRUE(reply.endsWith("\r\n\r\nhello world"));
}

TEST_F(LocalServiceRoutes, MalformedRequestsAreRefused) {
    struct Case {
        const char *name;
        QByteArray request;
        QByteArray statusLine;
    };
    // Here the announced length alone decides: the negative one gives 400 and the huge one 413,
    // though no body bytes follow either. A chunked body is answered with 501 instead of being
    // read.
    const QList<Case> cases = {
        {"chunked body", "POST /api/app/crash HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "HTTP/1.1 501 "},
        {"bad request line", "GARBAGE\r\n\r\n", "HTTP/1.1 400 "},
        {"bad length", "POST /x HTTP/1.1\r\nContent-Length: -4\r\n\r\n", "HTTP/1.1 400 "},
        {"body too large", "POST /x HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n", "HTTP/1.1 413 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(exchangeRaw({c.request}).startsWith(c.statusLine));
    }
    // Refused requests are not recorded, so a test that inspects the list sees only requests that
    // could be parsed.
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(LocalServiceRoutes, HeadAnswersWithoutBody) {
    service.addRoute("HEAD", QStringLiteral("/file"), [](const LocalRequest &) {
        return LocalResponse::raw(200, "12345", "application/octet-stream");
    });
    // Read raw to show both halves of the rule: the length still says 5, as the handler's body has
    // five bytes, but nothing follows the blank line.
    const QByteArray reply = exchangeRaw({"HEAD /file HTTP/1.1\r\nHost: x\r\n\r\n"});
    EXPECT_TRUE(reply.contains("Content-Length: 5\r\n"));
    EXPECT_TRUE(reply.endsWith("\r\n\r\n"));
}
