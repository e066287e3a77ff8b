/*
 * Drives ApiClient against a local HTTPS service and follows a call from the request sent to the
 * result or error the caller sees. An authorised call that meets a 401 posts the stored refresh
 * token, stores the new access token and is repeated once; the tests trace this through the
 * request log and the token storage. BackendTest supplies the service, the sign-in and the route
 * helper, while faults, extra routes and a replaceable transport produce the failures. Routes,
 * faults and the log outlast a loop iteration, so cases that depend on them reset them.
 */
#include "core/api/api_client.h"

#include "backend_test.h"

#include "core/api/api_exception.h"
#include "core/common/app_error.h"
#include "core/storage/token_storage.h"
#include "local_service/local_service.h"
#include "support/qstring_printer.h"
#include "support/test_certificates.h"
#include "support/test_dpapi_channel.h"
#include "support/test_http_server.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

using namespace std::chrono_literals;

namespace {

const QString kSessionExpired = QStringLiteral("Session expired");
// This text and kNoConnection differ in their opening words alone, so a mixed-up mapping shows up
// just because whole texts are compared.
const QString kLookupFailed =
    QStringLiteral("Could not reach Zelmo VPN. Check your internet connection and try again.");
const QString kNoConnection =
    QStringLiteral("No connection to Zelmo VPN. Check your internet connection and try again.");
const QString kTls =
    QStringLiteral("Could not establish a secure connection. Check your network and try again.");
const QString kInterrupted = QStringLiteral("The connection was interrupted. Try again.");
const QString kTooLong = QStringLiteral("The server took too long to respond. Try again.");
const QString kUnexpected = QStringLiteral("Unexpected response from the network. Check your connection.");

const QString kMe = QStringLiteral("/api/user/me");
const QString kRefresh = QStringLiteral("/api/auth/refresh");

// What an ApiException has to carry. Status 0 with network true stands for a call that got no
// usable reply; a failure read from a reply keeps its HTTP status and has network false.
struct Expected {
    int status;
    QString message;
    bool network;
};

// The call's ApiException; a test failure when it succeeds or fails otherwise.
std::optional<ApiException> apiFailureOf(QCoro::Task<Json> task) {
    try {
        const Json reply = test::waitFor(std::move(task));
        // ADD_FAILURE records the failure without returning, so control goes on to the empty
        // result and the caller decides whether to stop.
        ADD_FAILURE() << "succeeded with " << reply.dump();
    } catch (const ApiException &error) {
        return error;
    } catch (const std::exception &error) {
        ADD_FAILURE() << "failed with another error: " << error.what();
    }
    return std::nullopt;
}

void expectApiFailure(QCoro::Task<Json> task, const Expected &expected) {
    const std::optional<ApiException> error = apiFailureOf(std::move(task));
    // A failed ASSERT ends this helper but not the test that called it, which goes on with its
    // next line.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode, expected.status);
    EXPECT_EQ(error->message(), expected.message);
    EXPECT_EQ(error->isNetworkError, expected.network);
}

// Gives a port that refuses connections: port 0 lets the system choose a free one, and closing the
// listener leaves nothing behind it. The number is read before close, because a server that no
// longer listens reports 0.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// An answer whose body the transport cannot decompress.
LocalResponse undecodable(int status) {
    // The header promises gzip while the body is plain text, so status and headers arrive whole
    // and just the decompression fails.
    LocalResponse response = LocalResponse::raw(status, "not compressed at all", "application/json");
    response.headers.append(qMakePair(QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("gzip")));
    return response;
}

class ApiClientTest : public BackendTest {};

} // namespace

TEST_F(ApiClientTest, AuthorisedGetSendsTheJsonHeadersAndTheBearerAndReturnsTheWholeReply) {
    const BackendState::TokenPair tokens = signIn();

    const Json reply = test::waitFor(ApiClient::get(kMe));
    EXPECT_EQ(reply["success"], true);
    EXPECT_EQ(reply["data"]["email"], "demo@zelmo.test");
    EXPECT_TRUE(reply.contains("message"));

    // signIn leaves no entry in the log, so the single request is the GET itself.
    ASSERT_EQ(service.requests().size(), 1);
    const LocalRequest &request = service.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/user/me");
    // The content type goes out even though this GET has no body.
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_EQ(request.header("authorization"), "Bearer " + tokens.accessToken.toUtf8());
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(ApiClientTest, BodyIsCompactUtf8JsonWithItsByteCount) {
    signIn();
    answer("POST", QStringLiteral("/test/echo"), 200, R"({"success":true})");
    answer("PATCH", QStringLiteral("/test/echo"), 200, R"({"success":true})");

    // The keys are out of alphabetical order, zeta before alpha and b before a, and the expected
    // text keeps them so. The JSON type therefore has to preserve insertion order; a sorting one
    // would send alpha first.
    const Json body = Json{{"zeta", "ünïcödé"}, {"alpha", 1}, {"nested", {{"b", true}, {"a", nullptr}}}};
    test::waitFor(ApiClient::post(QStringLiteral("/test/echo"), body));
    test::waitFor(ApiClient::patch(QStringLiteral("/test/echo"), body));

    const QByteArray expected =
        QStringLiteral(R"({"zeta":"ünïcödé","alpha":1,"nested":{"b":true,"a":null}})").toUtf8();
    ASSERT_EQ(service.requests().size(), 2);
    for (const LocalRequest &request : service.requests()) {
        EXPECT_EQ(request.body, expected);
        // The length counts encoded bytes, not characters: "ünïcödé" has 7 characters but 11
        // bytes, since four of them take two bytes each.
        EXPECT_EQ(request.header("content-length"), QByteArray::number(expected.size()));
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_TRUE(request.hasHeader("authorization"));
    }
    EXPECT_EQ(service.requests()[0].method, "POST");
    EXPECT_EQ(service.requests()[1].method, "PATCH");
}

// The header is absent for two different reasons: the first call is authorised by default but
// finds no token, while the other two have a token stored and pass false.
TEST_F(ApiClientTest, BearerOnlyWhenAuthorisedAndATokenIsStored) {
    answer("GET", QStringLiteral("/test/open"), 200, R"({"ok":1})");
    answer("POST", QStringLiteral("/test/open"), 200, R"({"ok":1})");

    test::waitFor(ApiClient::get(QStringLiteral("/test/open"))); // no session stored
    signIn();
    test::waitFor(ApiClient::get(QStringLiteral("/test/open"), false));
    // nullopt means no body at all, which is not the same as an empty JSON object.
    test::waitFor(ApiClient::post(QStringLiteral("/test/open"), std::nullopt, false));

    ASSERT_EQ(service.requests().size(), 3);
    for (const LocalRequest &request : service.requests()) {
        EXPECT_FALSE(request.hasHeader("authorization")) << request.method.toStdString();
        EXPECT_TRUE(request.body.isEmpty());
    }
}

TEST_F(ApiClientTest, DeleteIsAuthorisedWithoutBody) {
    const BackendState::TokenPair tokens = signIn();
    // The last part of the route is a placeholder, so this one route answers for /api/device/42.
    answer("DELETE", QStringLiteral("/api/device/:id"), 200, R"({"success":true,"message":"Revoked"})");

    EXPECT_EQ(test::waitFor(ApiClient::del(QStringLiteral("/api/device/42"))),
              (Json{{"success", true}, {"message", "Revoked"}}));
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requests().first().method, "DELETE");
    EXPECT_EQ(service.requests().first().target, "/api/device/42");
    EXPECT_TRUE(service.requests().first().body.isEmpty());
    EXPECT_EQ(service.requests().first().bearerToken(), tokens.accessToken);
}

TEST_F(ApiClientTest, ExpiredSessionIsRenewedOnceAndTheRequestRepeated) {
    const BackendState::TokenPair tokens = signIn();
    // The backend alone knows of the expiry. The stored token stays as it is, so the client learns
    // of it from the 401 to its first request.
    service.backend().expireAccessToken(tokens.accessToken);

    const Json reply = test::waitFor(ApiClient::get(kMe));
    EXPECT_EQ(reply["data"]["username"], "demo");

    // Exactly three requests: the first, the refresh, the repeat.
    const QList<LocalRequest> &requests = service.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].path, kMe);
    EXPECT_EQ(requests[0].bearerToken(), tokens.accessToken);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, kRefresh);
    // The refresh token in the body is the sole credential of this request; the expired access
    // token is not sent along.
    EXPECT_FALSE(requests[1].hasHeader("authorization"));
    EXPECT_EQ(requests[1].body, QStringLiteral(R"({"refreshToken":"%1"})").arg(tokens.refreshToken).toUtf8());
    EXPECT_EQ(requests[2].path, kMe);

    // The new token has to be both in the storage and on the repeat, as a repeat with the old one
    // would meet the same 401. The refresh token is not exchanged and stays as it was.
    const std::optional<QString> renewed = storedAccessToken();
    ASSERT_TRUE(renewed);
    EXPECT_NE(*renewed, tokens.accessToken);
    EXPECT_EQ(requests[2].bearerToken(), *renewed);
    EXPECT_EQ(storedRefreshToken(), tokens.refreshToken);
}

// In these five cases the backend answers the refresh but gives no usable token. That settles the
// session: both tokens are deleted, the caller gets the session-expired error and the original
// request is not repeated.
TEST_F(ApiClientTest, FailedRenewalDeletesTheTokens) {
    struct Case {
        const char *name;
        std::function<void(LocalService &, const BackendState::TokenPair &)> arrange;
    };
    const Case cases[] = {
        {"refresh refused",
         [](LocalService &s, const BackendState::TokenPair &t) {
             s.backend().revokeRefreshToken(t.refreshToken);
         }},
        {"refresh reply without a token",
         [](LocalService &s, const BackendState::TokenPair &) {
             // A reply that claims success but has no token still counts as a failed renewal.
             s.addRoute("POST", QStringLiteral("/api/auth/refresh"), [](const LocalRequest &) {
                 return LocalResponse::raw(200, R"({"success":true,"data":{}})", "application/json");
             });
         }},
        {"token of the wrong type",
         [](LocalService &s, const BackendState::TokenPair &) {
             // The token is present but is the number 7. It has to be treated like a missing one
             // and must not reach the caller as a type error.
             s.addRoute("POST", QStringLiteral("/api/auth/refresh"), [](const LocalRequest &) {
                 return LocalResponse::raw(200, R"({"success":true,"data":{"accessToken":7}})",
                                           "application/json");
             });
         }},
        {"refresh answered 401",
         [](LocalService &s, const BackendState::TokenPair &) {
             s.injectFault(QStringLiteral("/api/auth/refresh"),
                           Fault::withStatus(401, R"({"message":"no"})"));
         }},
        {"refresh answered 401 with a body that cannot be decompressed",
         [](LocalService &s, const BackendState::TokenPair &) {
             // The status alone decides here: a 401 to the refresh ends the session even if its
             // body cannot be read.
             s.addRoute("POST", QStringLiteral("/api/auth/refresh"),
                        [](const LocalRequest &) { return undecodable(401); });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Signs in anew because the case before has deleted the tokens.
        const BackendState::TokenPair tokens = signIn();
        service.backend().expireAccessToken(tokens.accessToken);
        c.arrange(service, tokens);
        // Cleared last, so the counts below belong to this case alone.
        service.clearRequests();

        expectApiFailure(ApiClient::get(kMe), {401, kSessionExpired, false});
        EXPECT_EQ(storedAccessToken(), std::nullopt);
        EXPECT_EQ(storedRefreshToken(), std::nullopt);
        EXPECT_EQ(service.requestCount(kRefresh), 1);
        EXPECT_EQ(service.requestCount(kMe), 1); // never repeated
        // Route and fault are taken back for all cases, whichever of them was used; left in place,
        // they would answer the refresh of the next case.
        service.removeRoute("POST", QStringLiteral("/api/auth/refresh"));
        service.clearFaults();
    }
}

// Without an answer from the backend nothing is known about the session: it stays, the call fails
// with its own network error and the next call renews again.
TEST_F(ApiClientTest, RenewalThatCannotReachTheBackendKeepsTheTokens) {
    struct Case {
        const char *name;
        Fault fault;
        QString message;
    };
    const Case cases[] = {
        {"refresh dropped", Fault::drop(), kInterrupted},
        {"refresh reply not JSON", Fault::notJson(), kUnexpected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BackendState::TokenPair tokens = signIn();
        service.backend().expireAccessToken(tokens.accessToken);
        service.injectFault(kRefresh, c.fault);
        service.clearRequests();

        // Status 0 and not 401: the failure of the refresh takes the place of the 401 that led to
        // it.
        expectApiFailure(ApiClient::get(kMe), {0, c.message, true});
        EXPECT_EQ(storedAccessToken(), tokens.accessToken);
        EXPECT_EQ(storedRefreshToken(), tokens.refreshToken);
        EXPECT_EQ(service.requestCount(kRefresh), 1);

        // Reachable again: the same session is renewed and the call goes through.
        service.clearFaults();
        EXPECT_TRUE(test::waitFor(ApiClient::get(kMe)).is_object());
        EXPECT_NE(storedAccessToken(), tokens.accessToken);
        EXPECT_EQ(storedRefreshToken(), tokens.refreshToken);
    }

    // Failures no loopback service can cause on one path only: a name that does not resolve, a
    // handshake that fails.
    const std::pair<HttpError::Kind, QString> transportFailures[] = {
        {HttpError::Kind::hostLookup, kLookupFailed},
        {HttpError::Kind::tls, kTls},
        {HttpError::Kind::connectionTimeout, kNoConnection},
    };
    for (const auto &[kind, message] : transportFailures) {
        SCOPED_TRACE(message.toStdString());
        const BackendState::TokenPair tokens = signIn();
        service.backend().expireAccessToken(tokens.accessToken);
        // Throws for the refresh path and hands other requests to the real client. The first
        // request thus still earns its 401 from the service, and the renewal alone fails.
        ApiClient::setTransportForTesting([kind](HttpRequest request) -> QCoro::Task<HttpResponse> {
            if (request.url.path() == kRefresh)
                throw HttpError(kind, QStringLiteral("transport detail"));
            co_return co_await HttpClient::send(std::move(request));
        });
        expectApiFailure(ApiClient::get(kMe), {0, message, true});
        EXPECT_EQ(storedAccessToken(), tokens.accessToken);
        EXPECT_EQ(storedRefreshToken(), tokens.refreshToken);
        // An empty function takes the throwing transport out again.
        ApiClient::setTransportForTesting({});
    }
}

TEST_F(ApiClientTest, ExpiredSessionWithoutRefreshTokenEndsWithoutRefresh) {
    // With an access token but no refresh token there is nothing to renew with, so the 401 ends
    // the session at once and the useless token is deleted.
    test::waitFor(TokenStorage::saveAccessToken(QStringLiteral("stale")));
    expectApiFailure(ApiClient::get(kMe), {401, kSessionExpired, false});
    EXPECT_EQ(service.requestCount(kRefresh), 0);
    EXPECT_EQ(storedAccessToken(), std::nullopt);
}

TEST_F(ApiClientTest, UnauthorisedRepeatReachesTheCallerAndKeepsTheTokens) {
    for (const auto &[body, message] :
         {std::pair<QByteArray, QString>{R"({"success":false,"message":"Not yours"})",
                                         QStringLiteral("Not yours")},
          std::pair<QByteArray, QString>{R"({"success":false})", QStringLiteral("Request failed")}}) {
        SCOPED_TRACE(message.toStdString());
        const BackendState::TokenPair tokens = signIn();
        service.clearRequests();
        // The count of 2 spends the fault on the first request and on the repeat, while the
        // refresh between them succeeds. That makes the three requests expected below.
        service.injectFault(kMe, Fault::withStatus(401, body), 2);

        // A second 401 must not start another renewal, or the client could go round for as long as
        // the backend refuses. It is judged like an ordinary error reply, with "Request failed"
        // when it brings no message, and the tokens stay because the renewal itself worked.
        expectApiFailure(ApiClient::get(kMe), {401, message, false});
        EXPECT_EQ(service.requests().size(), 3);
        EXPECT_EQ(service.requestCount(kRefresh), 1);
        const std::optional<QString> kept = storedAccessToken();
        ASSERT_TRUE(kept);
        EXPECT_NE(*kept, tokens.accessToken); // the renewed one
        EXPECT_EQ(storedRefreshToken(), tokens.refreshToken);
    }
}

// A 401 whose body cannot be decompressed is still a 401: an authorised call renews the session
// and is repeated, and the repeat's answer reaches the caller.
TEST_F(ApiClientTest, A401WhoseBodyCannotBeDecompressedRenewsTheSession) {
    const QString path = QStringLiteral("/test/packed");
    const QByteArray renewedReply = R"({"success":true,"data":"after renewal"})";
    const struct {
        const char *name;
        bool repeatUndecodable; // the repeat gets the same answer
        std::optional<Expected> failure;
    } cases[] = {
        {"repeat answered", false, std::nullopt},
        {"repeat answered the same way", true, Expected{401, QStringLiteral("Request failed"), false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const BackendState::TokenPair tokens = signIn();
        // Owned by the route's closure, which stays registered after this iteration has ended. The
        // case is captured by copy in the same way.
        auto calls = std::make_shared<int>(0);
        service.addRoute("GET", path, [calls, c, renewedReply](const LocalRequest &) {
            // The increment comes first, so 1 is the original request. The second one gets the
            // readable 200, or the broken 401 again when repeatUndecodable is set.
            if (++*calls == 1 || c.repeatUndecodable)
                return undecodable(401);
            return LocalResponse::raw(200, renewedReply, "application/json");
        });
        service.clearRequests();

        if (c.failure)
            expectApiFailure(ApiClient::get(path), *c.failure);
        else
            EXPECT_EQ(test::waitFor(ApiClient::get(path)), Json::parse(renewedReply.toStdString()));

        const QList<LocalRequest> &requests = service.requests();
        // Three in both cases: a repeat that fails the same way does not lead to another refresh.
        ASSERT_EQ(requests.size(), 3);
        EXPECT_EQ(requests[0].path, path);
        EXPECT_EQ(requests[0].bearerToken(), tokens.accessToken);
        EXPECT_EQ(requests[1].method, "POST");
        EXPECT_EQ(requests[1].path, kRefresh);
        EXPECT_EQ(requests[1].body,
                  QStringLiteral(R"({"refreshToken":"%1"})").arg(tokens.refreshToken).toUtf8());
        EXPECT_EQ(requests[2].path, path);
        const std::optional<QString> renewed = storedAccessToken();
        ASSERT_TRUE(renewed);
        EXPECT_NE(*renewed, tokens.accessToken);
        EXPECT_EQ(requests[2].bearerToken(), *renewed);
        EXPECT_EQ(storedRefreshToken(), tokens.refreshToken);
    }

    // Without authorisation (as for sign-in) there is nothing to renew: the 401 is the failure.
    service.addRoute("POST", path, [](const LocalRequest &) { return undecodable(401); });
    // The refreshes of the loop above are still in the log and would spoil the count of zero
    // below.
    service.clearRequests();
    expectApiFailure(ApiClient::post(path, std::nullopt, false),
                     {401, QStringLiteral("Request failed"), false});
    EXPECT_EQ(service.requestCount(kRefresh), 0);
}

// Any other error status whose body cannot be decompressed fails as the same status does with a
// reply that gives no message; only under a success status is the answer broken.
TEST_F(ApiClientTest, ErrorStatusWhoseBodyCannotBeDecompressedFailsAsThatStatus) {
    const QString path = QStringLiteral("/test/packed");
    // 401 is left out because it would start a renewal. 200 is the odd one in the list, being the
    // one success status.
    for (const int status : {200, 404, 422, 500, 502, 503}) {
        SCOPED_TRACE(status);
        const BackendState::TokenPair tokens = signIn();
        // Holds for 200, where an unreadable body means a broken transfer; statuses from 400 up
        // overwrite it below.
        Expected expected{0, kInterrupted, true};
        // The expectation is measured, not written down: the same status is first answered with a
        // readable reply that has no message, and the unreadable body must then give the same
        // status, text and network flag. Texts that depend on the status need no list here.
        if (status >= 400) {
            answer("GET", path, status, R"({"success":false})");
            const std::optional<ApiException> plain = apiFailureOf(ApiClient::get(path));
            ASSERT_TRUE(plain);
            ASSERT_EQ(plain->statusCode, status);
            expected = {plain->statusCode, plain->message(), plain->isNetworkError};
        }
        service.addRoute("GET", path, [status](const LocalRequest &) { return undecodable(status); });
        // Drops the measuring request from the log, so that the count of 1 is about the unreadable
        // answer.
        service.clearRequests();

        expectApiFailure(ApiClient::get(path), expected);
        EXPECT_EQ(service.requestCount(path), 1);
        EXPECT_EQ(service.requestCount(kRefresh), 0);
        EXPECT_EQ(storedAccessToken(), tokens.accessToken);
    }
}

TEST_F(ApiClientTest, UnauthorisedCallJudgesA401BySuccessAlone) {
    signIn();
    const Json wrongPassword{{"identifier", "demo"}, {"password", "wrong password"}};
    // A session is stored, yet a 401 to a call without authorisation says nothing about it: no
    // refresh follows, the tokens stay and the backend's own message is passed on.
    expectApiFailure(ApiClient::post(QStringLiteral("/api/auth/login"), wrongPassword, false),
                     {401, QStringLiteral("Invalid credentials"), false});

    // A 401 that says success is handed back whole as a result.
    answer("POST", QStringLiteral("/test/odd"), 401, R"({"success":true,"data":{"x":1}})");
    EXPECT_EQ(test::waitFor(ApiClient::post(QStringLiteral("/test/odd"), std::nullopt, false)),
              (Json{{"success", true}, {"data", {{"x", 1}}}}));

    EXPECT_EQ(service.requestCount(kRefresh), 0);
    EXPECT_TRUE(storedAccessToken().has_value());
}

TEST_F(ApiClientTest, EnvelopeDecidesBetweenResultAndError) {
    struct Case {
        int status;
        QByteArray body;
        std::optional<Expected> failure; // none: the reply is the result
    };
    // The boolean false in "success" makes an error, and the HTTP status does not. A 500 with true
    // is a result, as are a 404 without the field, an empty object and the string "false". An
    // error under status 200 keeps 200 as its code, and a null message counts as missing.
    const Case cases[] = {
        {422, R"({"success":false,"message":"Invalid email address"})",
         Expected{422, "Invalid email address", false}},
        {400, R"({"success":false})", Expected{400, "Request failed", false}},
        {200, R"({"success":false,"message":null})", Expected{200, "Request failed", false}},
        {500, R"({"success":true,"data":{"v":1}})", std::nullopt},
        {200, R"({"success":"false","message":"text, not a boolean"})", std::nullopt},
        {404, R"({"data":[]})", std::nullopt},
        {202, R"({})", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        answer("GET", QStringLiteral("/test/envelope"), c.status, c.body);
        if (c.failure) {
            expectApiFailure(ApiClient::get(QStringLiteral("/test/envelope"), false), *c.failure);
        } else {
            EXPECT_EQ(test::waitFor(ApiClient::get(QStringLiteral("/test/envelope"), false)),
                      Json::parse(c.body.toStdString()));
        }
    }
}

TEST_F(ApiClientTest, ReplyThatIsNotAnObjectOrHasAMessageOfTheWrongTypeFailsWithATypeError) {
    // The fault is spent on the first request, which gets an array instead of an object. The
    // second request reaches the route, whose message is the number 5.
    service.injectFault(QStringLiteral("/test/typed"), Fault::jsonArray());
    answer("GET", QStringLiteral("/test/typed"), 400, R"({"success":false,"message":5})");
    for (int i = 0; i < 2; ++i) {
        // Ending in the empty TypeError handler is the pass. An ApiException would mean that a
        // reply of the wrong shape had been turned into a text for the person.
        try {
            test::waitFor(ApiClient::get(QStringLiteral("/test/typed"), false));
            ADD_FAILURE() << "no failure";
        } catch (const ApiException &error) {
            ADD_FAILURE() << "mapped to " << error.message().toStdString();
        } catch (const TypeError &) {
        }
    }
}

TEST_F(ApiClientTest, ReplyThatIsNotUtf8JsonIsAnUnexpectedResponseEvenOn401) {
    signIn();
    // The 401 in this list does not renew the session: its body arrives intact but is not JSON, so
    // the reply counts as unexpected. This differs from a 401 whose body cannot be decompressed,
    // which does renew. The last entry is a blank body, which is not JSON either.
    const Fault faults[] = {Fault::notJson(401), Fault::notJson(200), Fault::malformedUtf8(200),
                            Fault::withStatus(200, " ")};
    for (const Fault &fault : faults) {
        SCOPED_TRACE(int(fault.kind));
        service.injectFault(kMe, fault);
        expectApiFailure(ApiClient::get(kMe), {0, kUnexpected, true});
    }
    EXPECT_EQ(service.requestCount(kRefresh), 0);
    EXPECT_TRUE(storedAccessToken().has_value());
}

// Strict UTF-8 inside an otherwise well-formed reply: an overlong form, a surrogate, a code point
// past U+10FFFF and a cut-off sequence are each refused; a BOM-free multi-byte text is taken.
TEST_F(ApiClientTest, OnlyStrictUtf8RepliesAreRead) {
    // The text goes inside a string of otherwise valid JSON, so the encoding alone can be at
    // fault. Decoded loosely, C0 AF would give 2F, ED A0 80 would give D800 and F4 90 80 80 would
    // give 110000; E2 82 lacks the final AC that the euro sign below has.
    const struct {
        const char *what;
        QByteArray text;
        bool taken;
    } cases[] = {
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut off", "\xE2\x82", false},
        {"euro sign and Persian", "\xE2\x82\xAC \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        answer("GET", QStringLiteral("/api/servers"), 200,
               R"({"success":true,"data":{"city":")" + c.text + R"("}})");
        if (c.taken)
            EXPECT_NO_THROW(test::waitFor(ApiClient::get(QStringLiteral("/api/servers"), false)));
        else
            expectApiFailure(ApiClient::get(QStringLiteral("/api/servers"), false), {0, kUnexpected, true});
    }
}

// A reply nested far deeper than any real one would overflow the stack wherever it is copied or
// written out: it is refused as it is read.
TEST_F(ApiClientTest, ReplyNestedTooDeeplyIsAnUnexpectedResponse) {
    // 100000 opening brackets and as many closing ones: the syntax is valid, so the depth is the
    // reason for refusal. Code that recurses would need a stack frame for each level.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    answer("GET", QStringLiteral("/api/servers"), 200,
           R"({"success":true,"data":[{"id":1,"city":)" + deep + "}]}");
    expectApiFailure(ApiClient::get(QStringLiteral("/api/servers"), false), {0, kUnexpected, true});
}

TEST_F(ApiClientTest, UntrustedCertificateIsASecureConnectionFailure) {
    signIn();
    service.injectFault(Fault::untrustedCertificate());
    expectApiFailure(ApiClient::get(kMe), {0, kTls, true});

    // Without the test authority the service's own certificate is not trusted either.
    qunsetenv("ZELMO_TEST_CA_FILE");
    expectApiFailure(ApiClient::get(kMe), {0, kTls, true});
    // Both handshakes fail before a request is written, so the bearer did not leave the client
    // either.
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(ApiClientTest, DroppedConnectionIsAnInterruptionAndTheRequestWentOutOnce) {
    signIn();
    answer("POST", QStringLiteral("/test/once"), 200, R"({"success":true})");
    // Neither method may be sent again behind the caller's back; for a POST that could carry out
    // the action twice.
    for (const QByteArray &method : {QByteArray("POST"), QByteArray("GET")}) {
        SCOPED_TRACE(method.toStdString());
        service.clearRequests();
        const QString path = method == "POST" ? QStringLiteral("/test/once") : kMe;
        service.injectFault(path, Fault::drop());
        expectApiFailure(method == "POST" ? ApiClient::post(path, Json{{"n", 1}}) : ApiClient::get(path),
                         {0, kInterrupted, true});
        // The service logs the request before it drops the connection, so 2 would mean a hidden
        // retry.
        EXPECT_EQ(service.requestCount(path), 1);
        // The next call is a new exchange.
        test::waitFor(method == "POST" ? ApiClient::post(path, Json{{"n", 2}}) : ApiClient::get(path));
        EXPECT_EQ(service.requestCount(path), 2);
    }
}

// A head that breaks off or breaks the rules, and a body whose compression cannot be undone, are
// all an interrupted connection to the person, and the request went out once.
TEST_F(ApiClientTest, BrokenOrCutOffAnswerIsAnInterruption) {
    signIn();
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.isValid()) << certificates.error().toStdString();
    // Needed together with the backend address below: if the client did not trust this server's
    // authority, the calls would fail in the handshake with the TLS text and the broken answers
    // would not be reached.
    qputenv("ZELMO_TEST_CA_FILE", certificates.caFile().toUtf8());
    // The server's handler reads this variable by reference, so assigning it in the loop changes
    // the next answer. It is declared before the server and therefore destroyed after it.
    TestHttpServer::Response answer;
    TestHttpServer server(certificates.serverConfiguration(),
                          [&answer](const TestHttpServer::Request &) { return answer; });
    qputenv("ZELMO_BACKEND_URL", QStringLiteral("https://127.0.0.1:%1").arg(server.port()).toUtf8());

    // Builds an answer that is sent as given, which allows heads that a regular response could not
    // express.
    const auto raw = [](QByteArray bytes) {
        TestHttpServer::Response response;
        response.rawAnswer = std::move(bytes);
        return response;
    };
    TestHttpServer::Response undecodable;
    undecodable.headers = {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}};
    // Bytes the transport cannot read as compressed data (some others read as raw deflate).
    undecodable.body = "not compressed at all";
    // The first three stop at ever later points of the head; the third lacks just the empty line
    // that closes it. The next two carry a complete 16-byte JSON body, so the fault lies in the
    // head alone, and the last has a sound head with an unreadable body.
    const struct {
        const char *name;
        TestHttpServer::Response answer;
    } cases[] = {
        {"closed inside the status line", raw("HTTP/1.1 20")},
        {"closed inside the head", raw("HTTP/1.1 200 OK\r\nContent-Type: application/js")},
        {"closed before the blank line", raw("HTTP/1.1 200 OK\r\nContent-Length: 16\r\n")},
        {"status that is not a number",
         raw("HTTP/1.1 2x0 OK\r\nContent-Length: 16\r\n\r\n{\"success\":true}")},
        {"no status line", raw("Content-Length: 16\r\n\r\n{\"success\":true}")},
        {"body that cannot be decompressed", undecodable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        // The log grows over the cases, so the count is relative: one POST and one GET add 2, and
        // a retry would add more.
        const qsizetype before = server.requests().size();
        expectApiFailure(ApiClient::post(QStringLiteral("/test/once"), Json{{"n", 1}}),
                         {0, kInterrupted, true});
        expectApiFailure(ApiClient::get(kMe), {0, kInterrupted, true});
        EXPECT_EQ(server.requests().size(), before + 2);
    }
}

TEST_F(ApiClientTest, RefusedConnectionIsNoConnection) {
    // Nothing listens on this port, so the attempt ends before TLS or HTTP comes into play.
    qputenv("ZELMO_BACKEND_URL", QStringLiteral("https://127.0.0.1:%1").arg(closedPort()).toUtf8());
    expectApiFailure(ApiClient::get(kMe), {0, kNoConnection, true});
}

TEST_F(ApiClientTest, RedirectIsJudgedLikeAnyReplyAndNeverFollowed) {
    const BackendState::TokenPair tokens = signIn();
    // A running server that would log a visit if the client followed the Location header, which
    // makes its empty log meaningful.
    TestHttpServer elsewhere;
    const QByteArray target = elsewhere.url(kMe).toString().toUtf8();
    // A redirect status changes nothing in the judgement: with success true the 302 is a result,
    // with false the 301 is an error that keeps its status, and the HTML page under 307 fails
    // because it is not JSON.
    answer("GET", QStringLiteral("/test/moved"), 302, R"({"success":true,"data":"moved"})",
           {{"Location", target}});
    answer("GET", QStringLiteral("/test/gone"), 301, R"({"success":false,"message":"Moved away"})",
           {{"Location", target}});
    service.addRoute("GET", QStringLiteral("/test/html"), [target](const LocalRequest &) {
        LocalResponse response = LocalResponse::raw(307, "<html>moved</html>", "text/html");
        response.headers.append({"Location", target});
        return response;
    });

    EXPECT_EQ(test::waitFor(ApiClient::get(QStringLiteral("/test/moved"))),
              (Json{{"success", true}, {"data", "moved"}}));
    expectApiFailure(ApiClient::get(QStringLiteral("/test/gone")),
                     {301, QStringLiteral("Moved away"), false});
    expectApiFailure(ApiClient::get(QStringLiteral("/test/html")), {0, kUnexpected, true});

    EXPECT_EQ(service.requests().size(), 3);
    // The bearer never went to the other host.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(ApiClientTest, RequestIsBuiltWithOnlyAConnectionLimitAndADirectConnection) {
    const BackendState::TokenPair tokens = signIn();
    QList<HttpRequest> seen;
    ApiClient::setTransportForTesting([&seen](HttpRequest request) -> QCoro::Task<HttpResponse> {
        // Stored before the move below, after which the content of request can no longer be relied
        // on.
        seen.append(request);
        co_return co_await HttpClient::send(std::move(request));
    });

    test::waitFor(ApiClient::get(kMe));
    ASSERT_EQ(seen.size(), 1);
    const HttpRequest &request = seen.first();
    EXPECT_EQ(request.url, service.url(kMe));
    EXPECT_EQ(request.connectTimeout, std::optional<std::chrono::milliseconds>(12000ms));
    // The 12 seconds above cover connecting. With these two unset, the request itself puts no
    // limit on the wait for the head or between parts of the body.
    EXPECT_FALSE(request.headTimeout.has_value());
    EXPECT_FALSE(request.idleTimeout.has_value());
    EXPECT_FALSE(request.proxy.has_value()); // direct, whatever the environment says
    // The whole set is compared, so an additional header would fail as well.
    EXPECT_EQ(request.headers, (HttpHeaders{{"content-type", "application/json"},
                                            {"accept", "application/json"},
                                            {"authorization", "Bearer " + tokens.accessToken.toUtf8()}}));
}

TEST_F(ApiClientTest, HostLookupFailureIsTriedOnceMoreAfter600Ms) {
    // A host name that does not resolve, without asking any resolver.
    QList<qint64> attempts;
    QElapsedTimer clock;
    // How many of the leading attempts fail. The transport reads it by reference, so the second
    // half of the test can raise it without installing a new one.
    int lookupFailures = 1;
    ApiClient::setTransportForTesting(
        [&attempts, &clock, &lookupFailures](HttpRequest request) -> QCoro::Task<HttpResponse> {
            // Noted before the possible throw, so failed attempts are counted too. With one
            // failure allowed, the first attempt has size 1 and throws; the second has size 2 and
            // goes through.
            attempts.append(clock.elapsed());
            if (attempts.size() <= lookupFailures)
                throw HttpError(HttpError::Kind::hostLookup,
                                QStringLiteral("Host nonexistent.invalid not found"));
            co_return co_await HttpClient::send(std::move(request));
        });
    answer("GET", QStringLiteral("/test/open"), 200, R"({"success":true,"data":1})");

    clock.start();
    EXPECT_EQ(test::waitFor(ApiClient::get(QStringLiteral("/test/open"), false)),
              (Json{{"success", true}, {"data", 1}}));
    ASSERT_EQ(attempts.size(), 2);
    // A lower bound alone, since a busy machine may take longer. The difference leaves out the
    // time before the first attempt.
    EXPECT_GE(attempts[1] - attempts[0], 600);
    // The failed attempt ended in the transport, so the service saw just the second one.
    EXPECT_EQ(service.requests().size(), 1);

    // Two failures in a row end the call; there is no third attempt.
    attempts.clear();
    // Both attempts now throw. A third would get through and make the call succeed, so the failure
    // expected below also shows that none was made.
    lookupFailures = 2;
    clock.restart();
    expectApiFailure(ApiClient::get(QStringLiteral("/test/open"), false), {0, kLookupFailed, true});
    ASSERT_EQ(attempts.size(), 2);
    EXPECT_GE(attempts[1] - attempts[0], 600);
    // Still the one request from the first half.
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(ApiClientTest, TransportFailuresBecomeTheirTexts) {
    struct Case {
        HttpError::Kind kind;
        QString message;
    };
    // Eight kinds fold into four texts, with "other" sharing the one for no connection. A failed
    // lookup is missing here because it is tried twice, which would break the count of one call.
    const Case cases[] = {
        {HttpError::Kind::connectionRefused, kNoConnection},
        {HttpError::Kind::connectionTimeout, kNoConnection},
        {HttpError::Kind::other, kNoConnection},
        {HttpError::Kind::tls, kTls},
        {HttpError::Kind::remoteClosed, kInterrupted},
        {HttpError::Kind::protocol, kInterrupted},
        {HttpError::Kind::headTimeout, kTooLong},
        {HttpError::Kind::idleTimeout, kTooLong},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        int calls = 0;
        ApiClient::setTransportForTesting([&calls, kind = c.kind](HttpRequest) -> QCoro::Task<HttpResponse> {
            ++calls;
            throw HttpError(kind, QStringLiteral("transport detail"));
            // Not reached, but its presence makes the lambda a coroutine, so the exception comes
            // out when the task is awaited, as with the real client, and not when the lambda is
            // called.
            co_return HttpResponse{};
        });
        expectApiFailure(ApiClient::get(kMe), {0, c.message, true});
        EXPECT_EQ(calls, 1); // only a lookup failure is tried again
    }
    // Asks the two decisions directly, which covers the lookup failure without the 600 ms wait. A
    // connection timeout is the counterexample: it has a text of its own and does not count as a
    // lookup failure.
    EXPECT_EQ(ApiClient::_offlineMessage(HttpError(HttpError::Kind::hostLookup, {})), kLookupFailed);
    EXPECT_EQ(ApiClient::_offlineMessage(HttpError(HttpError::Kind::connectionRefused, {})), kNoConnection);
    EXPECT_TRUE(ApiClient::_isLookupFailure(HttpError(HttpError::Kind::hostLookup, {})));
    EXPECT_FALSE(ApiClient::_isLookupFailure(HttpError(HttpError::Kind::connectionTimeout, {})));
}
