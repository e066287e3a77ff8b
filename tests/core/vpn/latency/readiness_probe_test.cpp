// The readiness probe of a new tunnel, through an HTTP proxy the test plays.
#include "connect_proxy.h"

#include "core/vpn/readiness_poll.h"
#include "local_service/ip_echo_routes.h"
#include "local_service/local_service.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <utility>

using namespace std::chrono_literals;

namespace {

class ReadinessProbe : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
    }
    void TearDown() override { qunsetenv("ZELMO_TEST_CA_FILE"); }

    std::optional<qint64> probe(quint16 proxyPort, ReadinessLimits limits) {
        return test::waitFor(ReadinessPoll::measureThroughProxy(service.url(kIpEchoPath), proxyPort, limits));
    }
    std::optional<qint64> probe(quint16 proxyPort) { return probe(proxyPort, kLimits); }

    // The real limits scaled down, so that a slow path costs a fraction of a second.
    static constexpr ReadinessLimits kLimits{300ms, 1500ms};
    // The connection limit as scaled, the head limit out of reach. Up to the head, the probe
    // takes many turns of the event loop here and in the network thread (the proxy, the service,
    // the handshake through the tunnel), and a busy machine may hold each of them back; where an
    // answer, not the head limit, is meant to end the probe, that must not depend on how busy
    // the machine is.
    static constexpr ReadinessLimits kUnhurried{300ms, 60s};
    LocalService service;
};

// The CONNECT answer crosses the whole tunnel to the server: a slow one is a working tunnel as long
// as the response head arrives within the head limit, whatever the connection limit is.
TEST_F(ReadinessProbe, ConnectAnswerAndHandshakeRunUnderTheHeadLimit) {
    ConnectProxy::Options options;
    // Past the connection limit: a connection limit still running when the CONNECT is answered
    // would have ended the probe first, since it started before the proxy's delay did.
    options.connectDelayMs = 700;
    ConnectProxy proxy(options);
    const std::optional<qint64> elapsed = probe(proxy.port(), kUnhurried);
    ASSERT_TRUE(elapsed.has_value());
    EXPECT_GE(*elapsed, 700);
    EXPECT_EQ(proxy.connectRequests().size(), 1);
    EXPECT_EQ(service.requestCount(kIpEchoPath), 1);
}

TEST_F(ReadinessProbe, WhatNeverAnswersOrAnswersOtherwiseGivesNone) {
    // A CONNECT answered after the head limit, or never: none, once the head limit has run out (a
    // coarse timer may end it up to 5 % early). A busy machine may hold the CONNECT itself back
    // past the limit, which gives none just the same.
    ConnectProxy::Options slow;
    slow.connectDelayMs = 2500; // past the head limit
    ConnectProxy::Options silent;
    silent.connectStatus = 0;
    for (const auto &[name, options] :
         {std::pair{"CONNECT answered too late", slow}, std::pair{"CONNECT never answered", silent}}) {
        SCOPED_TRACE(name);
        ConnectProxy proxy(options);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(probe(proxy.port()), std::nullopt);
        EXPECT_GE(clock.elapsed(), kLimits.head.count() * 95 / 100) << "the probe waited for the head";
    }

    // A refusal ends the probe as it arrives, so it is awaited without a head limit in reach.
    ConnectProxy::Options refused;
    refused.connectStatus = 403;
    ConnectProxy refusing(refused);
    EXPECT_EQ(probe(refusing.port(), kUnhurried), std::nullopt);
    EXPECT_FALSE(refusing.connectRequests().isEmpty());

    // A local proxy that cannot be reached within the connection limit.
    const UnacceptedPort stalled;
    EXPECT_EQ(probe(stalled.port()), std::nullopt);
}

} // namespace
