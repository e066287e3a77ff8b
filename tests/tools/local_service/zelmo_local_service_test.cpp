/*
 * Runs the `zelmo_local_service` program as a child process and tests it from outside, through its
 * output, exit codes, HTTPS answers and VLESS port. StandaloneService starts the child, collects
 * its `key=value` lines until "ready", and from then on builds URLs and the trusted authority from
 * those values, so a test asserts `ready()` before calling anything. Because the child is a
 * separate process, blocking waits are fine here. The VLESS helpers write the request bytes by
 * hand, so that test needs no VPN engine.
 */
#include "https_client.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <csignal>

namespace {

// The two literals are joined at compile time, so the macro must expand to a string literal.
const QString kProgram = QStringLiteral(ZELMO_TEST_BIN_DIR "/zelmo_local_service");

// The program started as a child; its announced lines read until "ready".
class StandaloneService {
public:
    // Returns even when the child failed to start, exited early or stayed silent for 20 seconds;
    // `ready()` tells these cases from success.
    explicit StandaloneService(const QStringList &arguments) {
        _process.start(kProgram, arguments);
        _process.waitForStarted(10000);
        const QDeadlineTimer deadline(20000);
        while (!_output.contains("\nready\n") && !deadline.hasExpired() &&
               _process.state() == QProcess::Running) {
            // Waits in slices of 100 ms so that the loop conditions are looked at again. Output
            // that arrives together with the child's exit is still read in the same pass.
            _process.waitForReadyRead(100);
            _output += _process.readAllStandardOutput();
        }
        for (const QByteArray &line : _output.split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                _values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
        }
    }
    // Also runs when an ASSERT leaves the test early, so the child does not outlive it. A child
    // that has already ended is left alone.
    ~StandaloneService() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

    // Says that the line was once announced, not that the child is still running.
    bool ready() const { return _output.contains("\nready\n"); }
    // An unknown key gives an empty string, which the numeric and prefix checks in the tests then
    // reject.
    QString value(const QString &key) const { return _values.value(key); }
    // Plain joining, so `path` brings its own leading slash; an empty path gives the bare address,
    // used to read the port.
    QUrl url(const QString &path) const { return QUrl(value(QStringLiteral("url")) + path); }
    QList<QSslCertificate> trusted() const {
        return QSslCertificate::fromPath(value(QStringLiteral("ca_file")));
    }
    QProcess &process() { return _process; }

    // Trusts just the authority the child announced, read anew from its file on each call.
    HttpsReply call(const QByteArray &method, const QString &path, const Json &body = nullptr,
                    const QString &bearer = {}) {
        return QCoro::waitFor(fetchJson(method, url(path), trusted(), body, bearer));
    }

private:
    QProcess _process;
    // Starts with a line break so that "ready" is found as a whole line even if it is the child's
    // first.
    QByteArray _output = "\n";
    QHash<QString, QString> _values;
};

} // namespace

TEST(ZelmoLocalServiceProgram, StartsAnnouncesAndAnswers) {
    QTemporaryDir certs;
    StandaloneService service({QStringLiteral("--cert-dir"), certs.path(), QStringLiteral("--demo-password"),
                               QStringLiteral("from-the-command-line")});
    ASSERT_TRUE(service.ready()) << service.process().readAllStandardError().toStdString();
    EXPECT_TRUE(service.value(QStringLiteral("url")).startsWith(QStringLiteral("https://127.0.0.1:")));
    EXPECT_EQ(service.value(QStringLiteral("ca_file")),
              QDir(certs.path()).filePath(QStringLiteral("trusted-ca.crt")));
    ASSERT_EQ(service.trusted().size(), 1);

    // Logs in with the password given on the command line, which shows that the option reached the
    // demo account.
    const HttpsReply login =
        service.call("POST", QStringLiteral("/api/auth/login"),
                     Json{{"identifier", "demo@zelmo.test"}, {"password", "from-the-command-line"}});
    ASSERT_EQ(login.status, 200) << login.body.toStdString();
    const QString access = QString::fromStdString(login.json()["data"]["accessToken"].get<std::string>());
    EXPECT_EQ(service.call("GET", QStringLiteral("/api/user/me"), nullptr, access).status, 200);

    // The control endpoints drive the child as the C++ interface drives an in-process service.
    EXPECT_EQ(service.call("POST", QStringLiteral("/__control/tokens/expire"), Json::object()).status, 200);
    EXPECT_EQ(service.call("GET", QStringLiteral("/api/user/me"), nullptr, access).status, 401);
    EXPECT_EQ(service
                  .call("POST", QStringLiteral("/__control/faults"),
                        Json{{"path", "/api/user/me"}, {"kind", "status"}, {"status", 503}, {"count", 1}})
                  .status,
              200);
    // Sent without a token, this would otherwise be a 401; the 503 shows that the fault answers
    // before the login check. It is used up by this one request.
    EXPECT_EQ(service.call("GET", QStringLiteral("/api/user/me")).status, 503);
    EXPECT_EQ(service.call("POST", QStringLiteral("/__control/faults"), Json{{"kind", "sideways"}}).status,
              400);

    const HttpsReply recorded = service.call("GET", QStringLiteral("/__control/requests?path=/api/user/me"));
    ASSERT_EQ(recorded.status, 200);
    const Json requests = recorded.json()["requests"];
    // The three calls to this path so far, answered 200, 401 and 503. The first in the list is the
    // oldest, and it still carries the access token.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer " + access.toStdString());

    EXPECT_EQ(
        service.call("POST", QStringLiteral("/api/auth/forgot-password"), Json{{"email", "demo@zelmo.test"}})
            .status,
        200);
    // Asked for after the forgot-password call, which is what produces a code for this address.
    const HttpsReply code =
        service.call("GET", QStringLiteral("/__control/reset-code?email=demo@zelmo.test"));
    ASSERT_EQ(code.status, 200);
    EXPECT_EQ(code.json()["code"].get<std::string>().size(), 6u);

    // Interrupted, it ends cleanly.
    ::kill(pid_t(service.process().processId()), SIGTERM);
    ASSERT_TRUE(service.process().waitForFinished(10000));
    // A process killed by the signal would be reported as CrashExit; NormalExit with code 0 means
    // that the program caught it and left by itself.
    EXPECT_EQ(service.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.process().exitCode(), 0);
}

TEST(ZelmoLocalServiceProgram, UntrustedModeFailsTheHandshake) {
    StandaloneService service({QStringLiteral("--untrusted"), QStringLiteral("--quiet")});
    ASSERT_TRUE(service.ready());
    const HttpsReply reply = service.call("GET", QStringLiteral("/api/user/me"));
    EXPECT_EQ(reply.error, QNetworkReply::SslHandshakeFailedError);
}

TEST(ZelmoLocalServiceProgram, BadArgumentsAndBusyPortFail) {
    // Exit codes tell the two failures apart: 2 for arguments it cannot read, 1 for a port it
    // cannot take.
    QProcess bad;
    bad.start(kProgram, {QStringLiteral("--port"), QStringLiteral("http")});
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_EQ(bad.exitCode(), 2);

    StandaloneService first({QStringLiteral("--quiet")});
    // The first child must be ready before its port can be read and is sure to be occupied.
    ASSERT_TRUE(first.ready());
    QProcess second;
    second.start(kProgram, {QStringLiteral("--port"), QString::number(first.url({}).port())});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("Cannot listen"));
}

namespace {

// A VLESS request for a TCP stream to 127.0.0.1:port, as the engines send it.
QByteArray vlessRequest(const QString &userId, quint16 port) {
    QByteArray request(1, '\0');
    request += QUuid(userId).toRfc4122();
    // The length is given because the literal holds a zero byte; read as a C string it would end
    // there.
    request += QByteArray("\x00\x01", 2); // no add-ons, TCP
    request += char(port >> 8);
    request += char(port & 0xFF);
    request += QByteArray("\x01\x7f\x00\x00\x01", 5); // IPv4 127.0.0.1
    return request;
}

// What the VLESS server answers the request: its response header, or nothing when it cut off.
QByteArray vlessAnswer(quint16 serverPort, const QByteArray &request) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), serverPort);
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    const QDeadlineTimer deadline(5000);
    // Ends at two bytes, at a disconnect or after five seconds, and returns what has arrived by
    // then.
    while (answer.size() < 2 && !deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    return answer;
}

} // namespace

TEST(ZelmoLocalServiceProgram, PlaysTheVpnServersWhenAsked) {
    StandaloneService service({QStringLiteral("--quiet"), QStringLiteral("--vless-server")});
    ASSERT_TRUE(service.ready()) << service.process().readAllStandardError().toStdString();
    bool numeric = false;
    // A missing `vless_port` is an empty string, which clears `numeric`.
    const quint16 vlessPort = service.value(QStringLiteral("vless_port")).toUShort(&numeric);
    ASSERT_TRUE(numeric && vlessPort > 0) << service.value(QStringLiteral("vless_port")).toStdString();

    const HttpsReply login =
        service.call("POST", QStringLiteral("/api/auth/login"),
                     Json{{"identifier", "demo@zelmo.test"}, {"password", "zelmo-demo-pass"}});
    ASSERT_EQ(login.status, 200) << login.body.toStdString();
    const QString access = QString::fromStdString(login.json()["data"]["accessToken"].get<std::string>());
    const HttpsReply subscription =
        service.call("GET", QStringLiteral("/api/user/subscription"), nullptr, access);
    ASSERT_EQ(subscription.status, 200) << subscription.body.toStdString();
    const QUrl address(QString::fromStdString(subscription.json()["data"]["subUrl"].get<std::string>()));
    const HttpsReply servers = service.call("GET", QStringLiteral("/api/servers"), nullptr, access);
    ASSERT_EQ(servers.status, 200) << servers.body.toStdString();
    const Json list = servers.json()["data"];

    // One link a server, named after it, all to the one VLESS server on loopback.
    const HttpsReply links = service.call("GET", address.path());
    ASSERT_EQ(links.status, 200) << links.body.toStdString();
    const QStringList lines = QString::fromUtf8(links.body).split(QLatin1Char('\n'));
    // Compared before the loop, which indexes `list` by line number. A trailing line break in the
    // body would add an empty line and fail here.
    ASSERT_EQ(size_t(lines.size()), list.size());
    QString userId;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QUrl link(lines[i]);
        EXPECT_EQ(link.scheme(), "vless");
        EXPECT_EQ(link.host(), "127.0.0.1");
        EXPECT_EQ(link.port(), vlessPort);
        EXPECT_EQ(link.query(), "type=tcp&security=none");
        EXPECT_EQ(link.fragment(), QString::fromStdString(list[size_t(i)]["name"].get<std::string>()));
        EXPECT_FALSE(QUuid(link.userName()).isNull()) << lines[i].toStdString();
        // The first link has nothing to compare with; each later one is compared with its
        // predecessor, so all share one user.
        if (i > 0) {
            EXPECT_EQ(link.userName(), userId);
        }
        userId = link.userName();
    }

    // The server lets in the user of the links, and no one else.
    const quint16 target = quint16(service.url({}).port());
    EXPECT_EQ(vlessAnswer(vlessPort, vlessRequest(userId, target)), QByteArray("\x00\x00", 2));
    // A well-formed request that differs just in a fresh random id, so an empty answer comes down
    // to the user.
    EXPECT_EQ(
        vlessAnswer(vlessPort, vlessRequest(QUuid::createUuid().toString(QUuid::WithoutBraces), target)),
        QByteArray());
}
