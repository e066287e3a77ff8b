/*
 * Asks a local HTTPS service for the caller's address and checks the plain text and JSON forms of
 * the answer, then checks that injected faults apply to this route. Requests go through the
 * fixture's `get`, which blocks until the reply is there.
 */
#include "https_client.h"
#include "local_service/ip_echo_routes.h"
#include "local_service/local_service.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

namespace {

class LocalServiceIpEcho : public ::testing::Test {
protected:
    void SetUp() override { service.start(); }

    HttpsReply get(const QString &pathAndQuery) {
        HttpsCall call;
        call.url = service.url(pathAndQuery);
        return test::waitFor(fetch(call, {service.caCertificate()}));
    }

    LocalService service;
};

TEST_F(LocalServiceIpEcho, EchoesTheCallerAsTextOrJson) {
    struct Case {
        QString pathAndQuery;
        QByteArray body;
    };
    // A trailing slash changes nothing, with or without a query; only `format=json` switches the
    // form.
    const std::vector<Case> cases = {
        {kIpEchoPath, "127.0.0.1"},
        {kIpEchoPath + QStringLiteral("/"), "127.0.0.1"},
        {kIpEchoPath + QStringLiteral("?format=json"), R"({"ip":"127.0.0.1"})"},
        {kIpEchoPath + QStringLiteral("/?format=json"), R"({"ip":"127.0.0.1"})"},
        {kIpEchoPath + QStringLiteral("?format=text"), "127.0.0.1"},
    };
    for (const Case &c : cases) {
        const HttpsReply reply = get(c.pathAndQuery);
        EXPECT_EQ(reply.status, 200) << c.pathAndQuery.toStdString();
        EXPECT_EQ(reply.body, c.body) << c.pathAndQuery.toStdString();
    }
    // Five requests, yet 3 counted: the query is not part of the counted path, but the trailing
    // slash is, so those two requests fall outside.
    EXPECT_EQ(service.requestCount(kIpEchoPath), 3);
}

TEST_F(LocalServiceIpEcho, TakesFaultsLikeAnyRoute) {
    // The fault is good for two requests and then used up, so the third gets the normal answer.
    service.injectFault(kIpEchoPath, Fault::withStatus(302), 2);
    EXPECT_EQ(get(kIpEchoPath).status, 302);
    EXPECT_EQ(get(kIpEchoPath).status, 302);
    EXPECT_EQ(get(kIpEchoPath).status, 200);
}

} // namespace
