/*
 * Checks which TLS connections to the LocalService succeed, and how its certificate sets are kept
 * on disk. The handshake tests use either a bare socket, which exposes the individual verification
 * errors, or `fetchJson`, which shows whether an HTTP request got through after TLS. The service
 * serves a trusted or an untrusted chain, chosen by mode or by a counted fault. The
 * LocalCertificates tests call `ensure()` twice on one folder and compare the results, once with
 * the folder intact and once with a damaged file.
 */
#include "https_client.h"
#include "local_service/local_service.h"

#include "core/common/app_error.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

namespace {

// `encrypted` stays false on refusal, on a connection error and on timeout alike; `errors` tells a
// verification failure from the others.
struct Handshake {
    bool encrypted = false;
    QList<QSslError::SslError> errors;
    QSslCertificate peer;
};

// One TLS handshake from this thread's event loop (the service shares it, so no blocking waits).
Handshake handshake(const QString &host, quint16 port, const QString &peerName,
                    const QList<QSslCertificate> &trusted) {
    QSslSocket socket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Replaces the system's authorities for this socket, so nothing but the given list can vouch
    // for the server.
    config.setCaCertificates(trusted);
    socket.setSslConfiguration(config);
    socket.setPeerVerifyName(peerName);
    Handshake result;
    QEventLoop loop;
    QObject::connect(&socket, &QSslSocket::encrypted, &loop, [&] {
        result.encrypted = true;
        loop.quit();
    });
    // The errors are recorded but not ignored, so the socket gives up the handshake and then emits
    // errorOccurred, which ends the loop.
    QObject::connect(&socket, &QSslSocket::sslErrors, &loop, [&](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            result.errors.append(error.error());
    });
    QObject::connect(&socket, &QSslSocket::errorOccurred, &loop, [&] { loop.quit(); });
    // Bounds the wait if neither outcome arrives. The loop is the timer's context, so a timer
    // still pending when this function returns does not fire on a destroyed object.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    socket.connectToHostEncrypted(host, port, peerName);
    loop.exec();
    result.peer = socket.peerCertificate();
    return result;
}

// A file that cannot be opened gives an empty array, whereas an empty file still gives a 32-byte
// digest.
QByteArray digestOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class LocalServiceTls : public ::testing::Test {
protected:
    void SetUp() override { service.start(); }
    LocalService service;
};

} // namespace

TEST_F(LocalServiceTls, HandshakeVerifiesForEachNameOfTheCertificate) {
    for (const QString &name : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        SCOPED_TRACE(name.toStdString());
        const Handshake result = handshake(name, service.port(), name, {service.caCertificate()});
        EXPECT_TRUE(result.encrypted);
        EXPECT_TRUE(result.errors.isEmpty());
        EXPECT_EQ(result.peer.subjectInfo(QSslCertificate::CommonName),
                  QStringList{QStringLiteral("localhost")});
    }
}

TEST_F(LocalServiceTls, AnotherHostNameIsRejected) {
    // Connects to the real address but expects another name. The authority is trusted, which
    // leaves the name as the reason for refusal.
    const Handshake result = handshake(QStringLiteral("127.0.0.1"), service.port(),
                                       QStringLiteral("backend.zelmo.example"), {service.caCertificate()});
    EXPECT_FALSE(result.encrypted);
    EXPECT_TRUE(result.errors.contains(QSslError::HostNameMismatch));
}

TEST_F(LocalServiceTls, CaFileHoldsTheTrustedAuthority) {
    const QList<QSslCertificate> fromFile = QSslCertificate::fromPath(service.caCertificateFile());
    // Stops here unless there is exactly one certificate, since `first()` needs a non-empty list.
    ASSERT_EQ(fromFile.size(), 1);
    EXPECT_EQ(fromFile.first(), service.caCertificate());
    const HttpsReply reply =
        QCoro::waitFor(fetchJson("GET", service.url(QStringLiteral("/api/user/me")), fromFile));
    EXPECT_EQ(reply.error, QNetworkReply::AuthenticationRequiredError); // 401: TLS passed
    EXPECT_EQ(reply.status, 401);
}

TEST_F(LocalServiceTls, ClientWithoutTheTestAuthorityFails) {
    const HttpsReply reply =
        QCoro::waitFor(fetchJson("GET", service.url(QStringLiteral("/api/user/me")), {}));
    EXPECT_EQ(reply.error, QNetworkReply::SslHandshakeFailedError);
    // Status 0 and an empty request list show that the client gave up during TLS, before any HTTP
    // was exchanged.
    EXPECT_EQ(reply.status, 0);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(LocalServiceTls, UntrustedModeFailsVerificationUntilSwitchedBack) {
    service.setCertificateMode(LocalService::CertificateMode::untrusted);
    const Handshake refused = handshake(QStringLiteral("127.0.0.1"), service.port(),
                                        QStringLiteral("127.0.0.1"), {service.caCertificate()});
    EXPECT_FALSE(refused.encrypted);
    EXPECT_FALSE(refused.errors.isEmpty());
    // The name still matches in untrusted mode; the refusal must not come from a wrong name.
    EXPECT_FALSE(refused.errors.contains(QSslError::HostNameMismatch));

    // The untrusted certificate is a proper chain of its own authority, so only trust is missing.
    const Handshake withItsAuthority =
        handshake(QStringLiteral("127.0.0.1"), service.port(), QStringLiteral("127.0.0.1"),
                  {service.untrustedCaCertificate()});
    EXPECT_TRUE(withItsAuthority.encrypted);

    service.setCertificateMode(LocalService::CertificateMode::trusted);
    EXPECT_TRUE(handshake(QStringLiteral("localhost"), service.port(), QStringLiteral("localhost"),
                          {service.caCertificate()})
                    .encrypted);
}

TEST_F(LocalServiceTls, UntrustedCertificateFaultTakesTheNextConnectionsOnly) {
    // Counted by connection: the first two get the untrusted certificate, the third the usual one
    // and so reaches the 401. That makes three connections but one recorded request, because the
    // refused clients sent none.
    service.injectFault(Fault::untrustedCertificate(), 2);
    const QUrl url = service.url(QStringLiteral("/api/user/me"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(QCoro::waitFor(fetchJson("GET", url, {service.caCertificate()})).error,
                  QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(QCoro::waitFor(fetchJson("GET", url, {service.caCertificate()})).status, 401);
    EXPECT_EQ(service.connectionCount(), 3);
    EXPECT_EQ(service.requestCount(QStringLiteral("/api/user/me")), 1);
}

TEST_F(LocalServiceTls, UntrustedCertificateFaultCannotBeBoundToAPath) {
    // A certificate is presented during the handshake, before the request and its path are sent,
    // so a fault tied to a path could not be matched in time.
    EXPECT_THROW(service.injectFault(QStringLiteral("/api/user/me"), Fault::untrustedCertificate()),
                 AppError);
}

TEST(LocalCertificatesTest, FolderIsReusedAndAuthorityKeysAreNotKept) {
    QTemporaryDir dir;
    const LocalCertificates first = LocalCertificates::ensure(dir.path());
    // Taken before the second `ensure()`, which may write to the same path; equal digests then
    // show that the file's bytes did not change.
    const QByteArray caDigest = digestOf(first.trusted.caFile);
    const LocalCertificates second = LocalCertificates::ensure(dir.path());
    EXPECT_EQ(digestOf(second.trusted.caFile), caDigest);
    EXPECT_EQ(second.trusted.certificate, first.trusted.certificate);
    EXPECT_NE(first.trusted.ca, first.untrusted.ca);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*-ca.key")}, QDir::Files).isEmpty());
    // Tests the group and other read bits alone; the owner's bits are masked out.
    EXPECT_EQ(QFile::permissions(first.trusted.keyFile) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              0);
}

TEST(LocalCertificatesTest, DamagedSetIsMadeAnew) {
    QTemporaryDir dir;
    const LocalCertificates first = LocalCertificates::ensure(dir.path());
    // Damages one server certificate of the untrusted set, yet the trusted authority is expected
    // to change too: the folder is replaced as a whole. No authority key is kept there with which
    // a single certificate could be signed again.
    QFile damaged(first.untrusted.certificateFile);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a certificate");
    // Closing flushes the text, so the next `ensure()` reads the damaged content from disk.
    damaged.close();
    const LocalCertificates second = LocalCertificates::ensure(dir.path());
    EXPECT_FALSE(second.untrusted.certificate.isNull());
    EXPECT_NE(second.trusted.ca, first.trusted.ca);

    LocalService::Options options;
    options.certificateFolder = dir.path();
    // Started on the same folder, the service must take over the set just made rather than create
    // a third. It is declared after `dir`, so it is destroyed before the folder is removed.
    LocalService service(options);
    service.start();
    EXPECT_EQ(service.caCertificate(), second.trusted.ca);
    EXPECT_EQ(service.caCertificateFile(), QDir(dir.path()).filePath(QStringLiteral("trusted-ca.crt")));
}
