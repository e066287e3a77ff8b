// "xray.exe api statsquery" reads the running stand-in's counters and prints them like the real engine.
#include "standins/engines/engine_documents.h"
#include "support/free_ports.h"
#include "support/proxy_test_client.h"
#include "support/test_http_server.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace engine_documents;
using namespace proxy_test_client;

namespace {

// Fixture that starts one engine with a statistics port in its constructor; query() then runs a
// second, short-lived xray.exe that asks the first for its counters. The constructor does not wait
// for the engine, so tests that use it begin with waitUntilListening.
class XrayStats : public ::testing::Test {
protected:
    XrayStats() {
        const QList<quint16> ports = freeLoopbackPorts(2);
        socksPort = ports[0];
        statsPort = ports[1];
        const QString config = write(folder.path(), QStringLiteral("xray_config.json"),
                                     xrayProxyDocument(socksPort, statsPort, freedomOutbound("proxy")));
        xray = std::make_unique<RunningProgram>(QStringLiteral("xray.exe"),
                                                QStringList{"run", "-config", config}, folder.path());
    }

    // The extra arguments follow the server address, so a test chooses only the pattern and the
    // reset. The environment reaches this query process alone, not the engine that is already
    // running.
    test_program::Result
    query(const QStringList &extra = {},
          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
        return test_program::run(
            QStringLiteral("xray.exe"),
            QStringList{"api", "statsquery", QStringLiteral("--server=127.0.0.1:%1").arg(statsPort)} + extra,
            folder.path(), environment);
    }

    // (uplink, downlink) of "proxy" as the app reads them: missing values count as 0.
    static std::pair<qint64, qint64> proxyCounters(const QByteArray &output) {
        const Json parsed = Json::parse(output.toStdString());
        // -1 marks a counter that is not in the output at all, which keeps it apart from one that
        // is listed without a value and counts as 0. Output without "stat", such as "{}", makes
        // at() throw, so it must not be passed in.
        qint64 up = -1, down = -1;
        for (const Json &counter : parsed.at("stat")) {
            const std::string name = counter.at("name");
            const qint64 value = counter.value("value", qint64(0));
            if (name == "outbound>>>proxy>>>traffic>>>uplink")
                up = value;
            if (name == "outbound>>>proxy>>>traffic>>>downlink")
                down = value;
        }
        return {up, down};
    }

    // One request through the proxy; returns (bytes sent, bytes received) of the payload.
    std::pair<qint64, qint64> carryOneRequest(const QString &path) {
        int reply = -1;
        auto socket = socks5Connect(socksPort, QStringLiteral("127.0.0.1"), web.port(), &reply);
        EXPECT_EQ(reply, 0);
        const QByteArray request = getRequest(QStringLiteral("127.0.0.1"), path);
        const QByteArray answer = exchange(*socket, request);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200"));
        return {request.size(), answer.size()};
    }

    QTemporaryDir folder;
    // The 1500-byte body makes the downlink clearly larger than the uplink, so swapped counters
    // would be noticed.
    TestHttpServer web{[](const TestHttpServer::Request &) {
        TestHttpServer::Response response;
        response.body = QByteArray(1500, 'b');
        return response;
    }};
    quint16 socksPort = 0;
    quint16 statsPort = 0;
    // Declared last and so destroyed first, before the folder it works in is removed.
    std::unique_ptr<RunningProgram> xray;
};

TEST_F(XrayStats, StartsWithNoCountersThenCountsTheBytesCarried) {
    ASSERT_TRUE(waitUntilListening(socksPort));
    // Has to run before any traffic, because the first routed connection creates the counters.
    const test_program::Result before = query({"-pattern", "outbound>>>proxy>>>traffic"});
    ASSERT_EQ(before.exitCode, 0) << before.standardError.toStdString();
    EXPECT_EQ(before.standardOutput, "{}\n")
        << "like the real engine, a counter exists once traffic was routed";

    const auto [sent1, received1] = carryOneRequest(QStringLiteral("/one"));
    const test_program::Result first = query({"-pattern", "outbound>>>proxy>>>traffic"});
    ASSERT_EQ(first.exitCode, 0);
    EXPECT_EQ(proxyCounters(first.standardOutput), std::make_pair(sent1, received1))
        << first.standardOutput.toStdString();
    // The real engine's JSON writer escapes ">" inside names.
    EXPECT_TRUE(first.standardOutput.contains(
        "\"name\": "
        "\"outbound\\u003e\\u003e\\u003eproxy\\u003e\\u003e\\u003etraffic\\u003e\\u003e\\u003euplink\""))
        << first.standardOutput.toStdString();

    // Without a reset the counters keep growing, so the second query must show the sum of both
    // requests, not the latest one.
    const auto [sent2, received2] = carryOneRequest(QStringLiteral("/two"));
    const test_program::Result second = query({"-pattern", "outbound>>>proxy>>>traffic"});
    EXPECT_EQ(proxyCounters(second.standardOutput), std::make_pair(sent1 + sent2, received1 + received2));
}

TEST_F(XrayStats, LeavesOutTheValueOfAZeroCounter) {
    ASSERT_TRUE(waitUntilListening(socksPort));
    int reply = -1;
    // Opening the connection is enough to create both counters, and closing it without sending
    // leaves them at zero.
    auto silent = socks5Connect(socksPort, QStringLiteral("127.0.0.1"), web.port(), &reply);
    ASSERT_EQ(reply, 0);
    silent->disconnectFromHost();
    const test_program::Result result = query({"-pattern", "outbound>>>proxy>>>traffic"});
    const Json parsed = Json::parse(result.standardOutput.toStdString());
    ASSERT_EQ(parsed.at("stat").size(), 2u);
    for (const Json &counter : parsed.at("stat"))
        EXPECT_FALSE(counter.contains("value")) << result.standardOutput.toStdString();
}

TEST_F(XrayStats, PatternSelectsAndResetClearsAfterReading) {
    ASSERT_TRUE(waitUntilListening(socksPort));
    const auto [sent, received] = carryOneRequest(QStringLiteral("/x"));
    // This pattern is joined to its option by "=", while the other queries pass it as a separate
    // argument; both forms have to work.
    const test_program::Result uplinkOnly = query({"-pattern=uplink", "-reset"});
    const Json parsed = Json::parse(uplinkOnly.standardOutput.toStdString());
    ASSERT_EQ(parsed.at("stat").size(), 1u);
    // The answer still holds the count from before the reset, so reading and clearing in one query
    // loses nothing.
    EXPECT_EQ(parsed["stat"][0]["value"], sent);

    // Only the counter that matched was cleared: the uplink is back at 0 and the downlink keeps
    // its bytes.
    const test_program::Result after = query({"-pattern", "outbound>>>proxy>>>traffic"});
    EXPECT_EQ(proxyCounters(after.standardOutput), std::make_pair(qint64(0), received));
}

TEST_F(XrayStats, FailsWhenNothingListens) {
    const quint16 closed = freeLoopbackPort();
    // Calls the program directly because query() is tied to the port of the fixture's engine.
    const test_program::Result result =
        test_program::run(QStringLiteral("xray.exe"),
                          {"api", "statsquery", QStringLiteral("--server=127.0.0.1:%1").arg(closed),
                           "-pattern", "outbound>>>proxy>>>traffic"},
                          folder.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.contains("failed to dial")) << result.standardError.toStdString();
    EXPECT_TRUE(result.standardOutput.isEmpty());
}

TEST_F(XrayStats, DelayFaultHoldsTheQueryBack) {
    ASSERT_TRUE(waitUntilListening(socksPort));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZELMO_STANDIN_XRAY_STATSQUERY_DELAY_MS", "1200");
    // Started before the query process is, so the time includes process start-up and only a lower
    // bound can be checked.
    QElapsedTimer clock;
    clock.start();
    const test_program::Result result = query({"-pattern", "outbound>>>proxy>>>traffic"}, environment);
    EXPECT_GE(clock.elapsed(), 1200);
    EXPECT_EQ(result.exitCode, 0);
}

} // namespace
