/*
 * Checks how RealDelayTest turns HTTP exchanges into a delay, first on its parsing helpers, then
 * on whole measurements. Those run against a local service, directly or through a tunnel, or
 * against answer bytes that a scripted proxy sends itself. A measurement sends one GET, pauses,
 * sends a second on the same connection and reports the smaller sample, so delays injected into
 * the first request show which sample was reported. The time budget can be overridden for the
 * whole process; the scripted and gap tests that shorten it set it back to nullopt when they have
 * their results.
 */
#include "core/vpn/real_delay_test.h"

#include "connect_proxy.h"
#include "core/common/http_session.h"
#include "latency_fixture.h"
#include "support/scheduler_delay.h"
#include "support/wait_for.h"

#include <QElapsedTimer>
#include <QTcpServer>

using namespace std::chrono_literals;
using Answer = Http204Endpoint::Answer;

namespace {

// Blocks until the measurement ends. A port sends it through the proxy there, nullopt sends it
// directly to the target. No client is handed over, so a direct call connects on its own.
std::optional<int> measure(std::optional<int> proxyPort) {
    return test::waitFor(RealDelayTest::measureWithFallback(proxyPort));
}

// A port on which nothing listens.
quint16 closedPort() {
    // Port 0 lets the system pick a free port. Its number is read while the listener is still
    // open; the destructor then closes it on return, so a later connect finds nobody there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The scripted target's address: the proxy plays it, nobody resolves or dials it.
const QUrl kScriptedTarget(QStringLiteral("http://127.0.0.1:1/generate_204"));

// One finished scripted measurement; delay is empty when no sample was obtained.
struct Scripted {
    std::optional<int> delay;
    QList<QByteArray> requests; // as the scripted target received them
};

// Answers are used up in order, one for each request, and a request beyond the list gets no answer
// until the budget runs out. The target is plain http, so the tunnel carries no TLS and the script
// can be readable bytes. The requests are copied before the proxy goes out of scope.
Scripted measureScripted(const QList<ConnectProxy::Answer> &answers) {
    ConnectProxy proxy({.connectStatus = 200, .tunnel = ConnectProxy::Tunnel::script, .answers = answers});
    Scripted result;
    result.delay = test::waitFor(RealDelayTest::_measureThroughProxy(proxy.port(), kScriptedTarget));
    result.requests = proxy.tunnelledRequests();
    return result;
}

} // namespace

// A status of 0 means that none could be read. Only the first line is looked at: in the last case
// a valid status line follows the garbage and still does not count.
TEST(RealDelayParsing, StatusIsTheSecondWordOfTheFirstLine) {
    const std::vector<std::pair<QString, int>> cases = {
        {QStringLiteral("HTTP/1.1 204 No Content\r\nServer: x"), 204},
        {QStringLiteral("HTTP/1.1 200"), 200},
        {QStringLiteral("HTTP/1.1 407 Proxy Authentication Required"), 407},
        {QStringLiteral("HTTP/1.1  200 OK"), 0}, // split at single spaces: the second word is empty
        {QStringLiteral("HTTP/1.1"), 0},
        {QStringLiteral("HTTP/1.1 OK 200"), 0},
        {QString(), 0},
        {QStringLiteral("garbage\r\nHTTP/1.1 200 OK"), 0},
    };
    for (const auto &[head, status] : cases)
        EXPECT_EQ(RealDelayTest::_statusOf(head), status) << head.toStdString();
}

// The name is compared whole, without regard to case or surrounding blanks. The first match
// decides even when its value is no number: "abc" followed by 9 gives none, not 9. A length of 0
// is a real answer, a body that ends at once, and must stay distinct from none.
TEST(RealDelayParsing, ContentLengthIsTheFirstLineNamedSo) {
    const std::vector<std::pair<QString, std::optional<qint64>>> cases = {
        {QStringLiteral("HTTP/1.1 200 OK\r\nContent-Length: 12"), 12},
        {QStringLiteral("HTTP/1.1 200 OK\r\n  content-LENGTH :  7  \r\nX: y"), 7},
        {QStringLiteral("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 9"), 3},
        {QStringLiteral("HTTP/1.1 200 OK\r\nContent-Length: abc\r\nContent-Length: 9"), std::nullopt},
        {QStringLiteral("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked"), std::nullopt},
        {QStringLiteral("HTTP/1.1 200 OK\r\nX-Content-Length: 5"), std::nullopt},
        {QStringLiteral("HTTP/1.1 200 OK\r\nContent-Length: 0"), 0},
    };
    for (const auto &[head, length] : cases)
        EXPECT_EQ(RealDelayTest::_contentLengthOf(head), length) << head.toStdString();
}

// No samples give none rather than 0, which would read as an extremely fast path.
TEST(RealDelayParsing, BestIsTheSmallestSample) {
    EXPECT_EQ(RealDelayTest::_best({}), std::nullopt);
    EXPECT_EQ(RealDelayTest::_best({42}), 42);
    EXPECT_EQ(RealDelayTest::_best({42, 7}), 7);
}

// The variable is read on each call, so setting and unsetting it takes effect at once. The
// override's trailing slash must not double the one before the path. EXPECT instead of ASSERT lets
// a mismatch still reach the qunsetenv.
TEST(RealDelayParsing, TargetIsTheHttp204EndpointWithTheUserAgentOfTheApp) {
    qputenv("ZELMO_HTTP_204_URL", "https://probe.example/");
    EXPECT_EQ(RealDelayTest::targetUrls(), QStringList{QStringLiteral("https://probe.example/generate_204")});
    qunsetenv("ZELMO_HTTP_204_URL");
    EXPECT_EQ(RealDelayTest::targetUrl(), QStringLiteral("https://www.gstatic.com/generate_204"));
    EXPECT_STREQ(RealDelayTest::userAgent, "ZelmoVPN");
}

TEST_F(LatencyTest, ThroughTheEngineTwoRequestsShareOneConnectionAndTheSecondIsReported) {
    const quint16 port = startRelayEngine();
    // The first request carries the set-up and this delay; the second neither.
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(400));

    const std::optional<int> delay = measure(port);
    ASSERT_TRUE(delay.has_value());
    // The first sample is at least 400 ms because of the fault, so a value below 300 can only come
    // from the second request.
    EXPECT_LT(*delay, 300);
    EXPECT_EQ(generate204Count(), 2);
    EXPECT_EQ(service.connectionCount(), 1);

    // Index 1 is the second request, the one on the reused connection. value() gives an empty
    // request if it is missing, so the checks below fail instead of reading out of range.
    const LocalRequest request = service.requestsTo(QStringLiteral("/generate_204")).value(1);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/generate_204");
    EXPECT_EQ(request.header("host"), "127.0.0.1:" + QByteArray::number(service.port()));
    EXPECT_EQ(request.header("user-agent"), "ZelmoVPN");
    EXPECT_EQ(request.header("accept"), "*/*");
    EXPECT_EQ(request.header("connection"), "keep-alive");
}

// Calls the proxy path directly because the target needs a query of its own. The CONNECT names
// only host and port; path and query appear only inside the tunnel, with %20 still encoded.
TEST_F(LatencyTest, ConnectRequestNamesTheTargetAndTheAppAndQueryTravels) {
    ConnectProxy proxy({.connectStatus = 200, .tunnel = ConnectProxy::Tunnel::relay});
    const QUrl url = service.url(QStringLiteral("/generate_204?x=1&y=%20z"));
    ASSERT_TRUE(test::waitFor(RealDelayTest::_measureThroughProxy(proxy.port(), url)).has_value());

    const QByteArray authority = "127.0.0.1:" + QByteArray::number(service.port());
    // One CONNECT serves both requests of the measurement. The assertion also guards the index
    // below.
    ASSERT_EQ(proxy.connectRequests().size(), 1);
    EXPECT_EQ(proxy.connectRequests()[0],
              "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\nUser-Agent: ZelmoVPN");
    EXPECT_EQ(service.requests().value(0).target, "/generate_204?x=1&y=%20z");
}

TEST_F(LatencyTest, ProxyAnswerOtherThanSuccessGivesNone) {
    for (const int status : {407, 502, 403}) {
        ConnectProxy proxy({.connectStatus = status});
        EXPECT_EQ(measure(proxy.port()), std::nullopt) << status;
        EXPECT_EQ(proxy.connectRequests().size(), 1);
    }
    // The service saw no connection at all, so a refusal by the proxy is not followed by a direct
    // attempt, which would report a delay that bypasses the tunnel.
    EXPECT_EQ(service.connectionCount(), 0);
}

// An announced close rules out a second request, and none is made on a fresh connection either.
// The first sample then stands although it contains the set-up.
TEST_F(LatencyTest, ConnectionCloseKeepsTheFirstSample) {
    const quint16 port = startRelayEngine();
    service.http204().closeConnection = true;
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(300));

    const std::optional<int> delay = measure(port);
    ASSERT_TRUE(delay.has_value());
    EXPECT_GE(*delay, 300) << "the only sample, set-up and delay included";
    EXPECT_EQ(generate204Count(), 1);
}

// Through the tunnel, the response counts only if its head tells where the body ends; the single
// request shows that it arrived and was then rejected. The direct path accepts the same answer.
TEST_F(LatencyTest, AnswerWhoseEndCannotBeFoundGivesNoneThroughTheProxyButASampleDirectly) {
    const quint16 port = startRelayEngine();
    service.http204().answer = Answer::withoutLength;
    EXPECT_EQ(measure(port), std::nullopt);
    EXPECT_EQ(generate204Count(), 1);

    EXPECT_TRUE(measure(std::nullopt).has_value());
}

// The head alone is not enough for a sample: the body must arrive in full. As this hits the first
// request, there is no earlier sample to fall back on.
TEST_F(LatencyTest, BodyCutShortGivesNoneThroughTheProxy) {
    const quint16 port = startRelayEngine();
    service.http204().answer = Answer::closedEarly;
    EXPECT_EQ(measure(port), std::nullopt);
}

TEST_F(LatencyTest, RefusedProxyPortGivesNoneAtOnce) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(measure(closedPort()), std::nullopt);
    // Far below the nine seconds of the real budget, so it is the refusal that ends the
    // measurement and not the time running out.
    EXPECT_LT(clock.elapsed(), 1000);
}

// The certificate is rejected during the handshake inside the tunnel, before any GET is sent;
// hence the count of 0.
TEST_F(LatencyTest, UntrustedTargetGivesNone) {
    const quint16 port = startRelayEngine();
    service.setCertificateMode(LocalService::CertificateMode::untrusted);
    EXPECT_EQ(measure(port), std::nullopt);
    EXPECT_EQ(generate204Count(), 0);
}

TEST(RealDelayScripted, BudgetRunningOutBeforeTheSecondAnswerReportsTheFirstSample) {
    RealDelayTest::setBudgetForTesting(1000ms);
    const ConnectProxy::Answer first{.pieces = {"HTTP/1.1 204 No Content\r\n\r\n"}, .pieceDelayMs = 200};
    QElapsedTimer clock;
    clock.start();
    const Scripted scripted = measureScripted({first}); // the second request gets no answer
    // Reset before the first ASSERT, which would leave the function and let the short budget leak
    // into later tests.
    RealDelayTest::setBudgetForTesting(std::nullopt);
    ASSERT_TRUE(scripted.delay.has_value());
    EXPECT_GE(*scripted.delay, 200);
    EXPECT_EQ(scripted.requests.size(), 2);
    // The first answer takes about 200 ms and the pause 100, which leaves some 700 ms of waiting
    // for the second. The measurement must use up the whole budget and still return the sample it
    // already has.
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_LT(clock.elapsed(), 1400);
}

// The result tells whether time is left for a second request. With 1000 ms the pause takes 100 and
// leaves about 900, so true; with 60 ms it takes all 60 and leaves nothing, so false; with 0 it
// returns false at once.
TEST(RealDelayGap, PauseIsATenthOfASecondOrWhatRemains) {
    struct Case {
        // Case budgets given in milliseconds convert to this finer unit, so a failure message
        // shows 1000ms as 1000000.
        std::chrono::microseconds budget;
        bool somethingRemains;
        int minimumMs;
        int maximumMs;
    };
    const std::vector<Case> cases = {
        {1000ms, true, 100, 400},
        {60ms, false, 55, 400},
        {0ms, false, 0, 50},
    };
    for (const Case &c : cases) {
        RealDelayTest::setBudgetForTesting(c.budget);
        const RealDelayTest::Budget total;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(test::waitFor(RealDelayTest::_waitGap(total)), c.somethingRemains) << c.budget.count();
        EXPECT_GE(clock.elapsed(), c.minimumMs) << c.budget.count();
        EXPECT_LE(clock.elapsed(), c.maximumMs) << c.budget.count();
    }
    RealDelayTest::setBudgetForTesting(std::nullopt);
}

// Wherever the path stalls, the measurement gives up within its budget: not before it, and not
// later than a little after it, beyond the time the machine kept this process's threads waiting
// for a processor. The budget is checked between steps, so a step under way when it runs out (a
// TLS context being set up, a handshake) finishes first, and on a busy machine such a step takes
// many times its idle length.
class RealDelayBudget : public LatencyTest {
protected:
    static constexpr auto kBudget = 1500ms;

    // The override replaces the base set-up, which therefore has to be called explicitly. The
    // shorter budget then applies to every measurement of the test.
    void SetUp() override {
        LatencyTest::SetUp();
        RealDelayTest::setBudgetForTesting(kBudget);
    }

    // The lower bound proves that the stall was really waited out, the upper one that it was cut
    // off. With 1500 ms that is 1450 to 1900 ms; if the machine held threads back for 250 ms, up
    // to 2150. The scheduler watch starts before the clock so that it covers the whole measured
    // span.
    void expectNoneWithinTheBudget(std::optional<int> proxyPort) {
        const SchedulerDelay waited;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(measure(proxyPort), std::nullopt);
        const qint64 elapsed = clock.elapsed();
        EXPECT_GE(elapsed, kBudget.count() - 50);
        EXPECT_LE(elapsed, kBudget.count() + 400 + waited.sinceStart().count());
    }
};

// Unlike a closed port, this one gives no refusal that could end the connect early.
TEST_F(RealDelayBudget, StalledConnect) {
    UnacceptedPort port;
    expectNoneWithinTheBudget(port.port());
}

// The proxy takes the CONNECT and stays silent. The recorded request shows that the stall lies
// after the connect, not in it.
TEST_F(RealDelayBudget, StalledConnectAnswer) {
    ConnectProxy proxy({.connectStatus = 0});
    expectNoneWithinTheBudget(proxy.port());
    EXPECT_EQ(proxy.connectRequests().size(), 1);
}

// The CONNECT succeeds, but what is sent into the tunnel gets no reply, so the handshake waits for
// the server's first message.
TEST_F(RealDelayBudget, StalledTlsHandshake) {
    ConnectProxy proxy({.connectStatus = 200, .tunnel = ConnectProxy::Tunnel::swallow});
    expectNoneWithinTheBudget(proxy.port());
}

TEST_F(RealDelayBudget, StalledHead) {
    const quint16 port = startRelayEngine();
    // The final 0 keeps the fault in place for every request; without it a fault is used up by a
    // single one.
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(60000), 0);
    expectNoneWithinTheBudget(port);
    EXPECT_EQ(service.connectionCount(), 1) << "the handshake went through";
}

// The head does arrive here, so a sample taken at the head would be reported. Getting none shows
// that the clock of a sample stops only at the end of the body.
TEST_F(RealDelayBudget, StalledBody) {
    const quint16 port = startRelayEngine();
    service.http204().answer = Answer::stalledBody;
    expectNoneWithinTheBudget(port);
    // One request, or none at all when a busy machine held the way there back past the budget:
    // never the second sample's, which a body that has not ended must not let through.
    EXPECT_LE(generate204Count(), 1);
}

TEST_F(RealDelayBudget, StalledDirectRequest) {
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(60000), 0);
    expectNoneWithinTheBudget(std::nullopt);
}

// Runs with no override in force. The silent proxy leaves the budget as the only thing that can
// end the measurement, so the elapsed time is the budget itself, and the test really takes nine
// seconds.
TEST_F(LatencyTest, TheRealBudgetIsNineSeconds) {
    ConnectProxy proxy({.connectStatus = 0});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(measure(proxy.port()), std::nullopt);
    EXPECT_GE(clock.elapsed(), 8950);
    EXPECT_LE(clock.elapsed(), 9500);
}

TEST(RealDelayScripted, HeadInPiecesIsAssembledAndBodyBytesWithTheHeadCount) {
    const QByteArray split = "HTTP/1.1 204 No Content\r\nX: 1\r\n\r\n";
    // Split everywhere, the blank line included.
    QList<QByteArray> pieces;
    // The head is 33 bytes long and gives 11 pieces. The closing CR LF CR LF starts at offset 29,
    // so its first byte ends the tenth piece and the other three form the last: the end of the
    // head is found only by searching the joined bytes.
    for (qsizetype i = 0; i < split.size(); i += 3)
        pieces.append(split.mid(i, 3));
    const ConnectProxy::Answer inPieces{.pieces = pieces, .pieceDelayMs = 5};
    // Five of the ten body bytes come in the same piece as the head, the other five 20 ms later.
    // The body is complete only if the early five are counted.
    const ConnectProxy::Answer bodyWithHead{
        .pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", "world"}, .pieceDelayMs = 20};
    const Scripted scripted = measureScripted({inPieces, bodyWithHead});
    EXPECT_TRUE(scripted.delay.has_value());
    ASSERT_EQ(scripted.requests.size(), 2);
    EXPECT_EQ(scripted.requests[0], "GET /generate_204 HTTP/1.1\r\nHost: 127.0.0.1:1\r\nUser-Agent: "
                                    "ZelmoVPN\r\nAccept: */*\r\nConnection: keep-alive");
}

// The line is matched as a whole after trimming and without regard to case, including the blank
// after the colon. "Connection:close" is therefore not recognised, and the second request goes
// out.
TEST(RealDelayScripted, OnlyAConnectionCloseLineEndsTheMeasurementAfterItsSample) {
    struct Case {
        QByteArray header;
        int requests;
    };
    const std::vector<Case> cases = {
        {"Connection: close", 1},
        {"  CONNECTION: Close  ", 1},
        {"Connection:close", 2},
        {"Connection: keep-alive", 2},
    };
    for (const Case &c : cases) {
        const ConnectProxy::Answer answer{.pieces = {"HTTP/1.1 204 No Content\r\n" + c.header + "\r\n\r\n"}};
        // Both requests have an answer ready, so the number of requests depends on the header
        // alone and not on a script that ran dry.
        const Scripted scripted = measureScripted({answer, answer});
        EXPECT_TRUE(scripted.delay.has_value()) << c.header.toStdString();
        EXPECT_EQ(scripted.requests.size(), c.requests) << c.header.toStdString();
    }
}

// What matters is whether the end of the response is known, not whether the status means success.
// 204, 304 and 1xx have no body by definition, and the 500 states its length; the chunked answer
// and the one without a length leave the end open.
TEST(RealDelayScripted, WhichAnswersCount) {
    struct Case {
        QByteArray answer;
        bool counts;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 204 No Content\r\n\r\n", true},
        {"HTTP/1.1 304 Not Modified\r\n\r\n", true},
        {"HTTP/1.1 101 Switching\r\n\r\n", true},
        {"HTTP/1.1 500 Oops\r\nContent-Length: 2\r\n\r\nno", true},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", false},
        {"HTTP/1.1 200 OK\r\n\r\n", false},
    };
    for (const Case &c : cases) {
        const ConnectProxy::Answer answer{.pieces = {c.answer}};
        EXPECT_EQ(measureScripted({answer, answer}).delay.has_value(), c.counts) << c.answer.toStdString();
    }
}

// The second answer promises 50 bytes, delivers 3 and closes. That failure costs only the second
// sample.
TEST(RealDelayScripted, FailedSecondRequestKeepsTheFirstSample) {
    const ConnectProxy::Answer first{.pieces = {"HTTP/1.1 204 No Content\r\n\r\n"}};
    const ConnectProxy::Answer brokenOff{.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nabc"},
                                         .closeAfter = true};
    const Scripted scripted = measureScripted({first, brokenOff});
    EXPECT_TRUE(scripted.delay.has_value());
    EXPECT_EQ(scripted.requests.size(), 2);
}

TEST_F(LatencyTest, DirectlyTwoRequestsShareOneConnectionAndTheSecondIsReported) {
    // The first request carries the connection, the handshake and this delay.
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(400));
    const std::optional<int> delay = measure(std::nullopt);
    ASSERT_TRUE(delay.has_value());
    EXPECT_LT(*delay, 300);
    EXPECT_EQ(generate204Count(), 2);
    EXPECT_EQ(service.connectionCount(), 1);
    EXPECT_EQ(service.requests().value(0).header("user-agent"), "ZelmoVPN");
}

TEST_F(LatencyTest, DirectlyAnyStatusIsASample) {
    service.injectFault(QStringLiteral("/generate_204"), Fault::withStatus(503), 0);
    EXPECT_TRUE(measure(std::nullopt).has_value());
    // Two requests show that an error status does not stop the measurement after the first.
    EXPECT_EQ(generate204Count(), 2);
}

TEST_F(LatencyTest, DirectlyAFailedSecondRequestKeepsTheFirstSample) {
    // The first request is answered after 300 ms; every later one loses its connection.
    service.injectFault(QStringLiteral("/generate_204"), Fault::delay(300));
    // Injected after the delay, which serves the first request and is then used up; from the
    // second on this one applies and stays.
    service.injectFault(QStringLiteral("/generate_204"), Fault::drop(), 0);
    const std::optional<int> delay = measure(std::nullopt);
    ASSERT_TRUE(delay.has_value());
    // A value this high can only be the first sample.
    EXPECT_GE(*delay, 300);
}

// The target is looked up anew for each measurement, so changing the variable here redirects the
// next one.
TEST_F(LatencyTest, DirectlyNothingListeningGivesNone) {
    qputenv("ZELMO_HTTP_204_URL", QStringLiteral("https://127.0.0.1:%1").arg(closedPort()).toUtf8());
    EXPECT_EQ(measure(std::nullopt), std::nullopt);
}

// A caller measuring every second keeps the client: the next measurement goes over the same
// connection, until one fails, after which the next connects afresh.
TEST_F(LatencyTest, DirectlyAKeptClientCarriesItsConnectionToTheNextMeasurement) {
    const auto kept = std::make_shared<HttpSession>(RealDelayTest::directIdleTimeout);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(test::waitFor(RealDelayTest::measureWithFallback(std::nullopt, kept)).has_value()) << i;
    // Three measurements of two requests each, all over the connection opened by the first.
    EXPECT_EQ(generate204Count(), 6);
    EXPECT_EQ(service.connectionCount(), 1);

    // Lasts for one request, the first of the next measurement. That measurement ends with none
    // and does not retry on a new connection; the one after it starts afresh.
    service.injectFault(QStringLiteral("/generate_204"), Fault::drop());
    EXPECT_EQ(test::waitFor(RealDelayTest::measureWithFallback(std::nullopt, kept)), std::nullopt);
    EXPECT_TRUE(test::waitFor(RealDelayTest::measureWithFallback(std::nullopt, kept)).has_value());
    EXPECT_EQ(service.connectionCount(), 2) << "after the failure, one new connection";

    // Without a kept client, each measurement connects on its own.
    EXPECT_TRUE(measure(std::nullopt).has_value());
    EXPECT_TRUE(measure(std::nullopt).has_value());
    // Two connections from the kept client plus one for each of the two calls without it.
    EXPECT_EQ(service.connectionCount(), 4);
}
