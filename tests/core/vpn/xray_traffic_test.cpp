/*
 * Tests how Xray's traffic counters are read, first as text and then from a running engine.
 * parseXrayStats is fed fixed outputs in a table; readXrayTraffic starts a separate statistics
 * client against a port and hands back an optional reading. The fixture runs an engine with a
 * SOCKS port for traffic and a statistics port for queries, so real bytes can be sent and compared
 * with the counters. Throughout, a reading of zeros means the answer held no matching counter,
 * while an empty optional means there was no usable answer.
 */
#include "core/vpn/xray_traffic.h"

#include "standins/engines/engine_documents.h"
#include "support/free_ports.h"
#include "support/process_table.h"
#include "support/proxy_test_client.h"
#include "support/test_http_server.h"
#include "support/test_program.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

// One row of the parser table; an empty expected value says that the output must be refused as a
// whole.
struct ParseCase {
    const char *name;
    QString output;
    std::optional<XrayTrafficReading> expected;
};

// Only the end of a counter's name matters in these rows: "x>>>downlink" counts as well as the
// full outbound name, and a name ending in "total" is ignored. Bad values inside a proper stat
// array count 0, whereas a missing or broken array gives no reading.
TEST(ParseXrayStats, ReadsTheCountersOrGivesNone) {
    const std::vector<ParseCase> cases = {
        {"downlink as text, uplink as number",
         R"({"stat":[{"name":"outbound>>>proxy>>>traffic>>>downlink","value":"2048"},)"
         R"({"name":"outbound>>>proxy>>>traffic>>>uplink","value":512}]})",
         XrayTrafficReading{.download = 2048, .upload = 512}},
        {"log text before the object is skipped",
         "2026/03/07 09:05:41 [Warning] core: stand-in\n"
         R"({"stat":[{"name":"outbound>>>proxy>>>traffic>>>uplink","value":7}]})",
         XrayTrafficReading{.download = 0, .upload = 7}},
        {"an element without value counts 0",
         R"({"stat":[{"name":"outbound>>>proxy>>>traffic>>>downlink"},)"
         R"({"name":"outbound>>>proxy>>>traffic>>>uplink","value":9}]})",
         XrayTrafficReading{.download = 0, .upload = 9}},
        {"no element matches", R"({"stat":[{"name":"inbound>>>api>>>traffic>>>total","value":4}]})",
         XrayTrafficReading{}},
        {"an empty array", R"({"stat":[]})", XrayTrafficReading{}},
        {"a later element replaces an earlier one",
         R"({"stat":[{"name":"a>>>uplink","value":1},{"name":"b>>>uplink","value":2}]})",
         XrayTrafficReading{.download = 0, .upload = 2}},
        {"a fractional number counts with its integer part",
         R"({"stat":[{"name":"x>>>downlink","value":12.9}]})",
         XrayTrafficReading{.download = 12, .upload = 0}},
        {"a text that is not a number counts 0", R"({"stat":[{"name":"x>>>downlink","value":"12kB"}]})",
         XrayTrafficReading{}},
        {"a value of another type counts 0", R"({"stat":[{"name":"x>>>uplink","value":true}]})",
         XrayTrafficReading{}},
        {"elements that are not objects are passed over",
         R"({"stat":[3,"x",{"name":"y>>>uplink","value":5}]})",
         XrayTrafficReading{.download = 0, .upload = 5}},
        {"counters beyond 32 bits", R"({"stat":[{"name":"x>>>downlink","value":"8589934592"}]})",
         XrayTrafficReading{.download = 8589934592LL, .upload = 0}},
        {"no brace at all", "failed to dial 127.0.0.1:9: connection refused", std::nullopt},
        {"an empty output", "", std::nullopt},
        {"stat is not an array", R"({"stat":{"name":"x>>>uplink","value":1}})", std::nullopt},
        {"stat is missing", R"({"other":[]})", std::nullopt},
        {"malformed JSON", R"({"stat":[{"name":"x>>>uplink","value":1})", std::nullopt},
        {"text after the object", R"({"stat":[]} trailing)", std::nullopt},
    };
    for (const ParseCase &c : cases) {
        const std::optional<XrayTrafficReading> parsed = parseXrayStats(c.output);
        // Asserted because the lines below dereference the expected value; a mismatch therefore
        // ends the table at this row.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.name;
        if (parsed) {
            EXPECT_EQ(parsed->download, c.expected->download) << c.name;
            EXPECT_EQ(parsed->upload, c.expected->upload) << c.name;
        }
    }
}

// Statistics clients still running with this server address.
int runningStatsClients(quint16 port) {
    // The command line is split at its NUL separators and the whole argument compared, so port
    // 4000 does not match a client of port 40001.
    const QByteArray server = "--server=127.0.0.1:" + QByteArray::number(port);
    return process_table::countRunning(
        [&](const QByteArray &commandLine) { return commandLine.split('\0').contains(server); });
}

// Members are destroyed in reverse order, so the program object goes before the temporary folder
// that holds its configuration and is passed to it as a path.
class ReadXrayTraffic : public ::testing::Test {
protected:
    void SetUp() override {
        const QList<quint16> ports = freeLoopbackPorts(2);
        socksPort = ports[0];
        statsPort = ports[1];
        // Traffic entering the SOCKS port leaves directly through an outbound tagged "proxy", and
        // it is this outbound's bytes the tests look for.
        const QString config =
            engine_documents::write(folder.path(), QStringLiteral("xray_config.json"),
                                    engine_documents::xrayProxyDocument(
                                        socksPort, statsPort, engine_documents::freedomOutbound("proxy")));
        xray = std::make_unique<RunningProgram>(QStringLiteral("xray.exe"),
                                                QStringList{"run", "-config", config}, folder.path());
        // Without this wait a query could come before the engine accepts connections and look like
        // a failed reading. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(proxy_test_client::waitUntilListening(statsPort));
    }
    // Done here and not at the end of the test, so that the delay is also removed after a failed
    // assertion and is not inherited by clients started later.
    void TearDown() override { qunsetenv("ZELMO_STANDIN_XRAY_STATSQUERY_DELAY_MS"); }

    QTemporaryDir folder;
    quint16 socksPort = 0;
    quint16 statsPort = 0;
    std::unique_ptr<RunningProgram> xray;
};

TEST_F(ReadXrayTraffic, ReadsTheRunningEnginesCounters) {
    TestHttpServer web([](const TestHttpServer::Request &) {
        TestHttpServer::Response response;
        response.body = QByteArray(10000, 'd');
        return response;
    });
    // Starts at -1 so that a connect which never gets an answer cannot be taken for 0, the SOCKS5
    // code for success.
    int reply = -1;
    auto socket =
        proxy_test_client::socks5Connect(socksPort, QStringLiteral("127.0.0.1"), web.port(), &reply);
    ASSERT_EQ(reply, 0);
    const QByteArray request = proxy_test_client::getRequest(QStringLiteral("127.0.0.1"));
    const QByteArray answer = proxy_test_client::exchange(*socket, request);
    ASSERT_TRUE(answer.endsWith(QByteArray(10000, 'd')));

    const std::optional<XrayTrafficReading> reading =
        test::waitFor(readXrayTraffic(test_program::path(QStringLiteral("xray.exe")), statsPort));
    ASSERT_TRUE(reading.has_value());
    // The sizes must match exactly: the counters hold the HTTP bytes in each direction, with
    // response headers included and the SOCKS handshake left out.
    EXPECT_EQ(reading->upload, request.size());
    EXPECT_EQ(reading->download, answer.size());
}

TEST_F(ReadXrayTraffic, GivesNoneWhenTheClientFailsOrCannotStart) {
    // A port where something else listens, a port where nothing listens, an engine file that is
    // not there.
    EXPECT_FALSE(test::waitFor(readXrayTraffic(test_program::path(QStringLiteral("xray.exe")), socksPort))
                     .has_value());
    // Picked as free and then left alone, so the client finds no listener there.
    const quint16 closed = freeLoopbackPort();
    EXPECT_FALSE(
        test::waitFor(readXrayTraffic(test_program::path(QStringLiteral("xray.exe")), closed)).has_value());
    // The statistics port is the working one here, so only the missing program can be the cause of
    // the empty result.
    EXPECT_FALSE(
        test::waitFor(readXrayTraffic(QDir(folder.path()).filePath(QStringLiteral("missing.exe")), statsPort))
            .has_value());
}

TEST_F(ReadXrayTraffic, KillsAClientStillRunningAfterThreeSeconds) {
    // The engine is already running and does not see this change; only the client started below
    // inherits it. Its 8 seconds exceed the upper bound checked later, so a result in time can
    // only come from cutting the client off.
    qputenv("ZELMO_STANDIN_XRAY_STATSQUERY_DELAY_MS", "8000");
    QElapsedTimer clock;
    clock.start();
    const std::optional<XrayTrafficReading> reading =
        test::waitFor(readXrayTraffic(test_program::path(QStringLiteral("xray.exe")), statsPort));
    EXPECT_FALSE(reading.has_value());
    // Qt's coarse timers may end a wait up to 5 % early.
    EXPECT_GE(clock.elapsed(), 2800);
    // The upper bound leaves room for a slow machine but stays under the client's own delay.
    EXPECT_LT(clock.elapsed(), 6000);
    // Counted at once, without waiting: the client must have ended by the time the reading is
    // handed back.
    EXPECT_EQ(runningStatsClients(statsPort), 0) << "the client past its time is gone";
}

} // namespace
