// Both stand-in engines misbehave on demand through their environment variables.
#include "standins/engines/engine_documents.h"
#include "support/free_ports.h"
#include "support/proxy_test_client.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace engine_documents;
using proxy_test_client::waitUntilListening;

namespace {

// Runs the same set of fault tests against two engine programs, with the parameter giving the
// executable and the prefix of its environment variables. start() writes a small config on the
// fixture's port, launches the program with the requested faults added to the inherited
// environment and hands the process to the test, which then watches the port, the output and the
// exit. start() reads the port from the fixture, so a test that launches several engines assigns a
// new one before each call. The delays leave room to look at the engine before and after the
// faulty moment.
struct Engine {
    const char *program;
    const char *prefix;
};

// GoogleTest finds this function by argument-dependent lookup and prints the program name in its
// messages instead of the bytes of the struct.
void PrintTo(const Engine &engine, std::ostream *out) {
    *out << engine.program;
}

class EngineFaults : public ::testing::TestWithParam<Engine> {
protected:
    // Starts the engine with a document whose one proxy inbound listens on port, with the given
    // variables (names without the prefix).
    std::unique_ptr<RunningProgram> start(const std::map<QString, QString> &faults) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With the Xray parameter, "EXIT_CODE" is passed on as ZELMO_STANDIN_XRAY_EXIT_CODE. A
        // variable of that name already in the inherited environment is replaced.
        for (const auto &[name, value] : faults)
            environment.insert(QString::fromLatin1(GetParam().prefix) + name, value);
        QStringList arguments;
        // Wrapping the name in a QByteArray compares the text; == on two const char pointers would
        // compare addresses.
        if (QByteArray(GetParam().program) == "xray.exe") {
            arguments = {"run", "-config",
                         write(folder.path(), "xray_config.json",
                               xrayProxyDocument(port, std::nullopt, freedomOutbound("proxy")))};
        } else {
            // The second port is the SOCKS upstream. Nothing is started there, because these tests
            // send no traffic through the engine.
            arguments = {"run", "-c",
                         write(folder.path(), "tunnel_config.json",
                               singboxDocument(port, freeLoopbackPort(), std::nullopt))};
        }
        auto engine = std::make_unique<RunningProgram>(QString::fromLatin1(GetParam().program), arguments,
                                                       folder.path(), environment);
        // ASSERT_TRUE returns without a value and would not compile in a function that returns
        // one, so a failed start is recorded and the test goes on.
        EXPECT_TRUE(engine->started());
        return engine;
    }

    static bool listeningNow(quint16 port) { return waitUntilListening(port, 1); }

    QTemporaryDir folder;
    quint16 port = freeLoopbackPort();
};

TEST_P(EngineFaults, ExitsWithTheGivenCodeAfterTheDelay) {
    auto engine = start({{"EXIT_CODE", "3"}, {"EXIT_AFTER_MS", "1500"}});
    ASSERT_TRUE(waitUntilListening(port)) << "it runs normally until then";
    EXPECT_TRUE(engine->isRunning());
    ASSERT_TRUE(engine->waitForExit(10000));
    // QProcess gives a meaningful exit code only after a normal exit, so the status is checked
    // along with the code.
    EXPECT_EQ(engine->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(engine->exitCode(), 3);
}

TEST_P(EngineFaults, ExitsWithCodeZeroWhenAsked) {
    auto engine = start({{"EXIT_CODE", "0"}});
    ASSERT_TRUE(engine->waitForExit(10000));
    EXPECT_EQ(engine->exitCode(), 0);
}

TEST_P(EngineFaults, PrintsTheGivenLineBeforeItListens) {
    struct Case {
        const char *stream;
        QProcess::ProcessChannel expected;
        QProcess::ProcessChannel other;
    };
    for (const Case &c : {Case{nullptr, QProcess::StandardError, QProcess::StandardOutput},
                          Case{"stdout", QProcess::StandardOutput, QProcess::StandardError}}) {
        // The 2500 ms delay is longer than the 2000 ms allowed for the line, which leaves time to
        // probe the port while it is still closed.
        std::map<QString, QString> faults = {{"PRINT_LINE", "Failed to start: FATAL error in the core"},
                                             {"LISTEN_DELAY_MS", "2500"}};
        if (c.stream)
            faults["PRINT_STREAM"] = c.stream;
        // A new port for each case keeps the closed-port check independent of the engine from the
        // previous pass.
        port = freeLoopbackPort();
        auto engine = start(faults);
        ASSERT_TRUE(engine->waitForOutput("Failed to start: FATAL error in the core", 2000, c.expected));
        EXPECT_FALSE(listeningNow(port)) << "the line comes before the inbounds open";
        EXPECT_FALSE(c.other == QProcess::StandardError ? engine->standardError().contains("FATAL")
                                                        : engine->standardOutput().contains("FATAL"));
        EXPECT_TRUE(waitUntilListening(port)) << "the engine goes on after the line";
    }
}

TEST_P(EngineFaults, OpensItsPortsLate) {
    auto engine = start({{"LISTEN_DELAY_MS", "1500"}});
    QTest::qWait(300);
    EXPECT_FALSE(listeningNow(port));
    EXPECT_TRUE(waitUntilListening(port, 10000));
}

TEST_P(EngineFaults, NeverOpensItsPortsWhenAsked) {
    auto engine = start({{"NEVER_LISTEN", "1"}});
    QTest::qWait(1500);
    EXPECT_FALSE(listeningNow(port));
    // A crashed engine would have a closed port too, so the process must also be alive.
    EXPECT_TRUE(engine->isRunning());
    // Its port is held all the same: no other program takes it meanwhile and answers in its place.
    QTcpServer other;
    EXPECT_FALSE(other.listen(QHostAddress::LocalHost, port)) << "the port was left free";
}

TEST_P(EngineFaults, FloodsItsOutput) {
    for (const char *stream : {"stdout", "stderr"}) {
        port = freeLoopbackPort();
        auto engine = start({{"FLOOD_LINES", "20000"}, {"FLOOD_STREAM", stream}});
        const auto channel =
            QByteArray(stream) == "stdout" ? QProcess::StandardOutput : QProcess::StandardError;
        // Waiting for the last numbered line means the output is complete before the count, so
        // 20000 matches show that no line was lost or repeated.
        ASSERT_TRUE(engine->waitForOutput("flood line 20000 of 20000", 15000, channel)) << stream;
        const QByteArray text =
            channel == QProcess::StandardOutput ? engine->standardOutput() : engine->standardError();
        EXPECT_EQ(text.count("flood line "), 20000);
        EXPECT_TRUE(waitUntilListening(port));
    }
}

TEST_P(EngineFaults, PrintsBytesThatAreNotUtf8) {
    auto engine = start({{"INVALID_UTF8", "both"}});
    ASSERT_TRUE(waitUntilListening(port));
    ASSERT_TRUE(engine->waitForOutput("not UTF-8", 3000, QProcess::StandardError));
    for (const QByteArray &text : {engine->standardOutput(), engine->standardError()}) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The decoder returns a lazy result, and converting it to QString does the decoding.
        // Without this otherwise unused variable, hasError() would have nothing to report.
        const QString decoded = decoder(text);
        EXPECT_TRUE(decoder.hasError()) << text.toStdString();
    }
}

TEST_P(EngineFaults, RunsNormallyWithoutFaults) {
    auto engine = start({});
    ASSERT_TRUE(waitUntilListening(port));
    QTest::qWait(300);
    EXPECT_TRUE(engine->isRunning());
    EXPECT_FALSE(engine->standardError().contains("FATAL"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(engine->standardOutput());
    EXPECT_FALSE(decoder.hasError());
}

// GoogleTest allows only letters, digits and underscores in these names, so "sing-box.exe" can't
// serve as one and the last argument supplies plain names.
INSTANTIATE_TEST_SUITE_P(BothEngines, EngineFaults,
                         ::testing::Values(Engine{"xray.exe", "ZELMO_STANDIN_XRAY_"},
                                           Engine{"sing-box.exe", "ZELMO_STANDIN_SINGBOX_"}),
                         [](const ::testing::TestParamInfo<Engine> &info) {
                             return QByteArray(info.param.program) == "xray.exe" ? std::string("Xray")
                                                                                 : std::string("Singbox");
                         });

} // namespace
