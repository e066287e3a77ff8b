/*
 * Sends crash reports through reportCrash and its background form to a local HTTPS service, then
 * inspects the requests that arrived. The fixture starts the service and points the client at it
 * through environment variables, so each test only has to trigger a report and look at the
 * recorded traffic. The checks cover the exact body, the length limits and the absence of a
 * session header. They also cover the rule that a failed report neither throws nor is repeated.
 */
#include "core/logging/crash_report.h"

#include "core/app_version.h"
#include "core/storage/token_storage.h"
#include "local_service/local_service.h"
#include "support/test_dpapi_channel.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

namespace {

const QString kCrash = QStringLiteral("/api/app/crash");

// Keys come out in Json's own iteration order, so comparing the result checks the order of the
// members as well as their names.
std::vector<std::string> keysOf(const Json &object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

class CrashReportTest : public ::testing::Test {
protected:
    // The variables belong to the process and outlive a test. Setting them here each time also
    // undoes the dead address that the failure test leaves behind.
    void SetUp() override {
        service.start();
        qputenv("ZELMO_BACKEND_URL", service.baseUrl().toString().toUtf8());
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
    }
    // Stored tokens would otherwise carry over into the next test. The channel and service members
    // still exist at this point, as the fixture is destroyed after TearDown.
    void TearDown() override { test::waitFor(TokenStorage::clear()); }

    TestDpapiChannel channel;
    LocalService service;
};

} // namespace

// The same version is spelled out in the body checks below, so a version change has to update
// those literals too.
TEST(AppVersion, IsTheClientsVersion) {
    EXPECT_EQ(QString(appVersion), QStringLiteral("1.3.1"));
}

TEST_F(CrashReportTest, ServiceReceivesTheMembersInOrderWithoutTheBearer) {
    // Signed in, yet the report goes without the session.
    const BackendState::TokenPair tokens = service.backend().issueTokens(service.backend().demoAccount());
    // With a session stored, a missing authorization header means that the report leaves it out,
    // not that there was none to send.
    test::waitFor(TokenStorage::saveTokens(tokens.accessToken, tokens.refreshToken));

    test::waitFor(reportCrash(Json{{"library", "widgets"}, {"extra", {1, 2}}}, QStringLiteral("Bad state"),
                              QStringLiteral("#0 main\n#1 start")));

    ASSERT_EQ(service.requestCount(kCrash), 1);
    const LocalRequest request = service.requestsTo(kCrash).first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_FALSE(request.hasHeader("authorization"));
    EXPECT_EQ(request.header("content-type"), "application/json");
    // Compares raw bytes, so member order and spacing count. Inside the raw string \n is a
    // backslash and an n, the JSON escape for a line break.
    EXPECT_EQ(request.body, QByteArray(R"({"platform":"windows","appVersion":"1.3.1","message":"Bad state",)"
                                       R"("stack":"#0 main\n#1 start","fatal":true,)"
                                       R"("context":{"library":"widgets","extra":[1,2]}})"));
    ASSERT_EQ(service.backend().crashReports().size(), 1);
}

// Of 5000 message units 2000 remain, and of 9000 stack units 8000. For "ü" that is 4000 bytes of
// UTF-8, so a limit counted in bytes would keep only 1000 characters and fail here.
TEST_F(CrashReportTest, MessageAndStackAreCutInUtf16UnitsAndAMissingStackHasNoKey) {
    const QString message = QString(5000, QChar(0x00FC)); // "ü": one UTF-16 unit, two UTF-8 bytes
    const QString stack = QString(9000, QLatin1Char('s'));
    test::waitFor(reportCrash(Json{{"library", "platform_dispatcher"}}, message, stack));
    // The first report has been waited for, so this one is second in the list. Without a stack
    // argument the key is left out rather than sent as null or empty.
    test::waitFor(reportCrash(Json{{"library", "platform_dispatcher"}}, QStringLiteral("no stack here")));

    const QList<LocalRequest> requests = service.requestsTo(kCrash);
    ASSERT_EQ(requests.size(), 2);
    const Json cut = requests[0].json();
    EXPECT_EQ(keysOf(cut),
              (std::vector<std::string>{"platform", "appVersion", "message", "stack", "fatal", "context"}));
    EXPECT_EQ(QString::fromStdString(cut["message"].get<std::string>()), message.left(2000));
    EXPECT_EQ(cut["stack"].get<std::string>(), std::string(8000, 's'));

    const Json bare = requests[1].json();
    EXPECT_EQ(keysOf(bare),
              (std::vector<std::string>{"platform", "appVersion", "message", "fatal", "context"}));
    EXPECT_EQ(bare["message"], "no stack here");
    EXPECT_EQ(bare["context"], (Json{{"library", "platform_dispatcher"}}));

    // Texts within the limits go as they are.
    EXPECT_EQ(
        crashReportBody(Json::object(), QString(2000, QLatin1Char('m')), QString(8000, QLatin1Char('s')))
            .dump(),
        Json({{"platform", "windows"},
              {"appVersion", "1.3.1"},
              {"message", std::string(2000, 'm')},
              {"stack", std::string(8000, 's')},
              {"fatal", true},
              {"context", Json::object()}})
            .dump());
}

TEST_F(CrashReportTest, EveryFailureIsSwallowedAndNothingIsSentTwice) {
    const Fault faults[] = {Fault::withStatus(500), Fault::notJson(502), Fault::drop(),
                            Fault::untrustedCertificate()};
    for (const Fault &fault : faults) {
        SCOPED_TRACE(int(fault.kind));
        service.clearRequests();
        // The certificate is judged during the TLS handshake, before any path is sent, so this
        // fault cannot be tied to one path.
        if (fault.kind == Fault::Kind::untrustedCertificate)
            service.injectFault(fault);
        else
            service.injectFault(kCrash, fault);
        EXPECT_NO_THROW(test::waitFor(reportCrash(Json::object(), QStringLiteral("boom"))));
        // Leaves time for a repeated request to show up before counting.
        QTest::qWait(100);
        // At most one, not exactly one, because a refused certificate can stop the exchange before
        // a request is made.
        EXPECT_LE(service.requestCount(kCrash), 1);
        service.clearFaults();
    }

    // Nobody listening at all.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the probe then leaves an address where
    // nothing listens.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    qputenv("ZELMO_BACKEND_URL", QStringLiteral("https://127.0.0.1:%1").arg(port).toUtf8());
    EXPECT_NO_THROW(test::waitFor(reportCrash(Json::object(), QStringLiteral("boom"))));
}

TEST_F(CrashReportTest, BackgroundFormReturnsAtOnceAndTheReportStillGoesOut) {
    reportCrashInBackground(Json{{"library", "platform_dispatcher"}}, QStringLiteral("later"));
    // Nothing can have been sent before the event loop ran.
    EXPECT_EQ(service.requestCount(kCrash), 0);

    QElapsedTimer clock;
    clock.start();
    // qWait keeps the event loop running, which the background report needs in order to progress.
    // The 20 seconds are only an upper bound, as the loop ends with the first request.
    while (service.requestCount(kCrash) == 0 && clock.elapsed() < 20000)
        QTest::qWait(20);
    ASSERT_EQ(service.requestCount(kCrash), 1);
    EXPECT_EQ(service.requestsTo(kCrash).first().json()["message"], "later");

    // A failing report started this way troubles nobody.
    service.injectFault(kCrash, Fault::drop());
    reportCrashInBackground(Json::object(), QStringLiteral("dropped"));
    clock.restart();
    // The first report is still counted, so the dropped one brings the total to 2.
    while (service.requestCount(kCrash) < 2 && clock.elapsed() < 20000)
        QTest::qWait(20);
    // A retry after the drop would arrive in this pause and raise the count to 3.
    QTest::qWait(200);
    EXPECT_EQ(service.requestCount(kCrash), 2);
}
