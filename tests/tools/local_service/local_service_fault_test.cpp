/*
 * Checks how faults injected into the local service look to a real HTTPS client, and that the
 * service records the requests it receives. A test injects one or more faults for a path, sends
 * requests with get or fetchJson and compares what comes back with the normal answer of a small
 * "/ping" route. Faults are used up by count or stay until cleared, so the number and order of
 * requests in a test are part of what it checks.
 */
#include "https_client.h"
#include "local_service/local_service.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringDecoder>

#include <QCoroTask>

namespace {

class LocalServiceFaults : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        // A route with a fixed answer that needs no session: status 200 and "pong" mean that no
        // fault took part.
        service.addRoute("GET", QStringLiteral("/ping"), [](const LocalRequest &) {
            return LocalResponse::json(200, Json{{"success", true}, {"message", "pong"}, {"data", nullptr}});
        });
    }

    // Waits for the exchange to finish. With the default of 0 no transfer timeout is set, so a
    // delayed answer is waited for in full.
    HttpsReply get(const QString &path, int transferTimeoutMs = 0) {
        HttpsCall call;
        call.url = service.url(path);
        call.transferTimeoutMs = transferTimeoutMs;
        return QCoro::waitFor(fetch(call, {service.caCertificate()}));
    }

    LocalService service;
};

bool isValidUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The call on the decoder only prepares the conversion; turning the result into a QString is
    // what decodes the bytes. Without this variable hasError would have nothing to report.
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

bool parsesAsJson(const QByteArray &bytes) {
    // accept only tests the syntax and returns false on bad input, where a parse could throw.
    return Json::accept(bytes.constBegin(), bytes.constEnd());
}

} // namespace

TEST_F(LocalServiceFaults, EachReplacingFaultIsSeenByTheClient) {
    struct Case {
        const char *name;
        Fault fault;
        int status;
        std::function<void(const QByteArray &)> check;
    };
    // A status fault without a body gets the usual error envelope, with the standard reason phrase
    // as its message; a given body is passed through unchanged. The malformed UTF-8 case begins
    // like a normal envelope, so a client cannot spot it from the first bytes.
    const QList<Case> cases = {
        {"status with the error envelope", Fault::withStatus(503), 503,
         [](const QByteArray &body) {
             EXPECT_EQ(json::parse(body), (Json{{"success", false}, {"message", "Service Unavailable"}}));
         }},
        {"status with a given body", Fault::withStatus(500, R"({"success":true,"data":{}})"), 500,
         [](const QByteArray &body) { EXPECT_EQ(body, R"({"success":true,"data":{}})"); }},
        {"not JSON", Fault::notJson(502), 502,
         [](const QByteArray &body) {
             EXPECT_FALSE(parsesAsJson(body));
             EXPECT_TRUE(body.contains("<html>"));
         }},
        {"JSON array", Fault::jsonArray(), 200,
         [](const QByteArray &body) { EXPECT_TRUE(json::parse(body).is_array()); }},
        {"malformed UTF-8", Fault::malformedUtf8(401), 401,
         [](const QByteArray &body) {
             EXPECT_FALSE(isValidUtf8(body));
             EXPECT_FALSE(parsesAsJson(body));
             EXPECT_TRUE(body.startsWith(R"({"success":)"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No count is given, so the fault serves one request: the first get sees it and the second
        // already reaches the route.
        service.injectFault(QStringLiteral("/ping"), c.fault);
        const HttpsReply faulted = get(QStringLiteral("/ping"));
        EXPECT_EQ(faulted.status, c.status);
        c.check(faulted.body);
        const HttpsReply after = get(QStringLiteral("/ping"));
        EXPECT_EQ(after.status, 200);
        EXPECT_EQ(after.json()["message"], "pong");
    }
}

TEST_F(LocalServiceFaults, DroppedConnectionGivesNoAnswer) {
    // The count of 0 keeps the fault in place until clearFaults. A single drop would be hidden by
    // the client library, which sends the request again.
    service.injectFault(QStringLiteral("/ping"), Fault::drop(), 0);
    const HttpsReply reply = get(QStringLiteral("/ping"));
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_TRUE(reply.body.isEmpty());
    service.clearFaults();
    EXPECT_EQ(get(QStringLiteral("/ping")).status, 200);
}

TEST_F(LocalServiceFaults, SingleDropIsResentByTheClientLibrary) {
    // QNetworkAccessManager sends a request again by itself when its connection closes before
    // any answer; a client built on it only fails when every attempt is dropped.
    service.injectFault(QStringLiteral("/ping"), Fault::drop(), 1);
    EXPECT_EQ(get(QStringLiteral("/ping")).status, 200);
    EXPECT_EQ(service.requestCount(QStringLiteral("/ping")), 2);
}

TEST_F(LocalServiceFaults, DelayHoldsTheAnswerBack) {
    // The client gives up after 300 ms, long before the 5000 ms delay ends, and reports a
    // cancelled operation with no status. This request also uses the fault up, so the next one
    // meets only the 300 ms delay.
    service.injectFault(QStringLiteral("/ping"), Fault::delay(5000));
    const HttpsReply timedOut = get(QStringLiteral("/ping"), 300);
    EXPECT_EQ(timedOut.status, 0);
    EXPECT_EQ(timedOut.error, QNetworkReply::OperationCanceledError);

    service.injectFault(QStringLiteral("/ping"), Fault::delay(300));
    QElapsedTimer clock;
    // Started before the request is sent, so the measured time covers the whole delay.
    clock.start();
    const HttpsReply late = get(QStringLiteral("/ping"));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(late.status, 200);
    EXPECT_EQ(late.json()["message"], "pong");
}

TEST_F(LocalServiceFaults, DelayCombinesWithAnotherKind) {
    Fault fault = Fault::drop();
    // The delay is a field of its own, so it can be added to any kind of fault. Here the
    // connection is held for 300 ms and then dropped, and the count of 0 makes resent requests
    // fail as well.
    fault.delayMs = 300;
    service.injectFault(QStringLiteral("/ping"), fault, 0);
    QElapsedTimer clock;
    clock.start();
    const HttpsReply reply = get(QStringLiteral("/ping"));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.error, QNetworkReply::RemoteHostClosedError);
}

TEST_F(LocalServiceFaults, FaultServesItsCountThenTheRouteAnswers) {
    // Two faults for three requests to "/ping" give 500, 500, 200. The request to the other path
    // in between neither uses one up nor adds to the count of 3.
    service.injectFault(QStringLiteral("/ping"), Fault::withStatus(500), 2);
    EXPECT_EQ(get(QStringLiteral("/ping")).status, 500);
    EXPECT_EQ(get(QStringLiteral("/api/user/me")).status, 401); // another path is not affected
    EXPECT_EQ(get(QStringLiteral("/ping")).status, 500);
    EXPECT_EQ(get(QStringLiteral("/ping")).status, 200);
    EXPECT_EQ(service.requestCount(QStringLiteral("/ping")), 3);
}

TEST_F(LocalServiceFaults, FaultWithoutCountLastsUntilCleared) {
    // Without a path the fault applies to every route. "/api/user/me" would answer 401 to a
    // request without a token, so its 503 shows that the fault takes effect before the route does.
    service.injectFault(Fault::withStatus(503), 0);
    for (const QString &path :
         {QStringLiteral("/ping"), QStringLiteral("/api/user/me"), QStringLiteral("/ping")})
        EXPECT_EQ(get(path).status, 503);
    service.clearFaults();
    EXPECT_EQ(get(QStringLiteral("/ping")).status, 200);
}

// The GETs pass over the POST fault although it was injected first, and take the other two in
// order: 502, then 504. The POST fault is not used up by being passed over, so the later POST
// still gets 418.
TEST_F(LocalServiceFaults, FaultsMatchPatternAndMethodInTheOrderInjected) {
    Fault onlyPost = Fault::withStatus(418);
    onlyPost.method = "POST";
    service.injectFault(QStringLiteral("/api/user/:anything"), onlyPost);
    service.injectFault(QStringLiteral("/api/user/:anything"), Fault::withStatus(502));
    service.injectFault(QStringLiteral("/api/user/:anything"), Fault::withStatus(504));
    EXPECT_EQ(get(QStringLiteral("/ping")).status, 200);
    EXPECT_EQ(get(QStringLiteral("/api/user/me")).status, 502);
    EXPECT_EQ(get(QStringLiteral("/api/user/me")).status, 504);
    const HttpsReply post = QCoro::waitFor(fetchJson("POST", service.url(QStringLiteral("/api/user/me")),
                                                     {service.caCertificate()}, Json::object()));
    EXPECT_EQ(post.status, 418);
}

TEST_F(LocalServiceFaults, RequestsAreRecordedWhole) {
    QList<LocalRequest> signalled;
    QObject::connect(&service, &LocalService::requestReceived,
                     [&](const LocalRequest &request) { signalled.append(request); });
    // The login is answered by a fault, which shows that a request is recorded even when its route
    // does not get to answer.
    service.injectFault(QStringLiteral("/api/auth/login"), Fault::withStatus(500));
    const Json body{{"identifier", "demo"}, {"password", "x y"}};
    QCoro::waitFor(fetchJson("POST", service.url(QStringLiteral("/api/auth/login?from=test&name=a%20b")),
                             {service.caCertificate()}, body, QStringLiteral("token-1")));
    get(QStringLiteral("/ping"));

    ASSERT_EQ(service.requests().size(), 2);
    const LocalRequest &login = service.requests().first();
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.path, QStringLiteral("/api/auth/login"));
    // target keeps the request line's text with its escapes, path leaves the query out, and
    // queryValue decodes, turning "a%20b" into "a b".
    EXPECT_EQ(login.target, "/api/auth/login?from=test&name=a%20b");
    EXPECT_EQ(login.queryValue(QStringLiteral("name")), QStringLiteral("a b"));
    // The client set this name in small letters, so header lookup must ignore letter case.
    EXPECT_EQ(login.header("Content-Type"), "application/json");
    EXPECT_EQ(login.header("accept"), "application/json");
    EXPECT_EQ(login.bearerToken(), QStringLiteral("token-1"));
    EXPECT_EQ(login.body, json::compact(body).toUtf8());
    EXPECT_EQ(login.header("content-length"), QByteArray::number(login.body.size()));
    EXPECT_TRUE(login.peerAddress.isLoopback());

    // Counted by path alone: the query sent with the login does not matter.
    EXPECT_EQ(service.requestCount(QStringLiteral("/api/auth/login")), 1);
    EXPECT_EQ(service.requestsTo(QStringLiteral("/ping")).size(), 1);
    // The signal fires once per request and in order of arrival, matching the recorded list.
    ASSERT_EQ(signalled.size(), 2);
    EXPECT_EQ(signalled[1].path, QStringLiteral("/ping"));

    service.clearRequests();
    EXPECT_TRUE(service.requests().isEmpty());
}
