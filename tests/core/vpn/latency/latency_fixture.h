/*
 * Gives latency tests a local HTTP service and, on request, an engine process that relays to
 * loopback. The service's addresses reach the code under test through environment variables, which
 * hold for the whole process and so are taken back after each test.
 */
#pragma once

#include "core/vpn/real_delay_test.h"
#include "local_service/local_service.h"
#include "standins/engines/engine_documents.h"
#include "support/free_ports.h"
#include "support/proxy_test_client.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

// The local service plays the HTTP-204 endpoint, which the client is pointed at and trusts.
class LatencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        qputenv("ZELMO_HTTP_204_URL", service.baseUrl().toString().toUtf8());
    }
    void TearDown() override {
        RealDelayTest::setBudgetForTesting(std::nullopt);
        qunsetenv("ZELMO_TEST_CA_FILE");
        qunsetenv("ZELMO_HTTP_204_URL");
    }

    // The stand-in engine with one mixed inbound that reaches loopback directly; its port.
    quint16 startRelayEngine() {
        const quint16 port = freeLoopbackPort();
        const Json document = engine_documents::xrayPingDocument(
            {{"relay", port}}, {engine_documents::freedomOutbound("relay")});
        const QString config =
            engine_documents::write(engineFolder.path(), QStringLiteral("ping_config.json"), document);
        engine = std::make_unique<RunningProgram>(QStringLiteral("xray.exe"),
                                                  QStringList{"run", "-config", config}, engineFolder.path());
        // Returning earlier would let a test connect before the engine has bound its port. EXPECT
        // is used because ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(proxy_test_client::waitUntilListening(port));
        return port;
    }

    int generate204Count() const { return service.requestCount(QStringLiteral("/generate_204")); }

    LocalService service;
    QTemporaryDir engineFolder;
    // Declared last and so destroyed first, before the folder that holds its configuration is
    // removed.
    std::unique_ptr<RunningProgram> engine;
};
