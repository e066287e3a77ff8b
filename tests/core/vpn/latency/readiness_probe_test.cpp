// The readiness probe of a new tunnel, through an HTTP proxy the test plays.
#include "connect_proxy.h"

#include "core/vpn/readiness_poll.h"
#include "local_service/ip_echo_routes.h"
#include "local_service/local_service.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class ReadinessProbe : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
    }
    void TearDown() override { qunsetenv("ZELMO_TEST_CA_FILE"); }

    std::optional<qint64> probe(quint16 proxyPort) {
        return test::waitFor(
            ReadinessPoll::measureThroughProxy(service.url(kIpEchoPath), proxyPort, kLimits));
    }

    // The real limits scaled down, so that a slow path costs a fraction of a second.
    static constexpr ReadinessLimits kLimits{300ms, 1500ms};
    LocalService service;
};

// The CONNECT answer crosses the whole tunnel to the server: a slow one is a working tunnel as long
// as the response head arrives within the head limit, whatever the connection limit is.
TEST_F(ReadinessProbe, ConnectAnswerAndHandshakeRunUnderTheHeadLimit) {
    ConnectProxy::Options options;
    options.connectDelayMs = 700; // past the connection limit, within the head limit
    ConnectProxy proxy(options);
    const std::optional<qint64> elapsed = probe(proxy.port());
    ASSERT_TRUE(elapsed.has_value());
    EXPECT_GE(*elapsed, 700);
    EXPECT_EQ(proxy.connectRequests().size(), 1);
    EXPECT_EQ(service.requestCount(kIpEchoPath), 1);
}

TEST_F(ReadinessProbe, WhatNeverAnswersOrAnswersOtherwiseGivesNone) {
    struct Case {
        const char *name;
        ConnectProxy::Options options;
    };
    ConnectProxy::Options slow;
    slow.connectDelayMs = 2500; // past the head limit
    ConnectProxy::Options silent;
    silent.connectStatus = 0;
    ConnectProxy::Options refused;
    refused.connectStatus = 403;
    for (const Case &c : {Case{"CONNECT answered too late", slow}, Case{"CONNECT never answered", silent},
                          Case{"CONNECT refused", refused}}) {
        SCOPED_TRACE(c.name);
        ConnectProxy proxy(c.options);
        EXPECT_EQ(probe(proxy.port()), std::nullopt);
        EXPECT_FALSE(proxy.connectRequests().isEmpty());
    }

    // A local proxy that cannot be reached within the connection limit.
    const UnacceptedPort stalled;
    EXPECT_EQ(probe(stalled.port()), std::nullopt);
}

} // namespace
