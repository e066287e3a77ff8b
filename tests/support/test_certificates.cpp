/*
 * Builds a small certificate chain by running openssl three times in a temporary folder: a
 * self-signed authority, a server key with its signing request, and the server certificate signed
 * by that authority. The constructor does all of this, and a failure leaves its message in _error,
 * which isValid() tests. The path accessors name the files both for the commands that write them
 * and for the code that loads them.
 */
#include "support/test_certificates.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>

TestCertificates::TestCertificates() {
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder");
        return;
    }
    QFile extensions(_dir.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("basicConstraints=CA:FALSE\n"
                         "keyUsage=digitalSignature,keyEncipherment\n"
                         "extendedKeyUsage=serverAuth\n"
                         "subjectAltName=IP:127.0.0.1,DNS:localhost\n") < 0) {
        _error = QStringLiteral("cannot write the extensions file");
        return;
    }
    // Closing flushes the buffered text to disk before openssl reads it. The file name stays
    // available for the command below.
    extensions.close();
    // Shared by both key-making commands. "-nodes" leaves the keys unencrypted, so openssl asks
    // for no passphrase. serverConfiguration() loads the key as QSsl::Ec, so a change of key type
    // must be made there too.
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The steps must run in this order, as the last one reads the authority's files and the
    // request made by the first two. "&&" stops at the first failure, which keeps its message in
    // _error.
    const bool made =
        run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
            QStringList{QStringLiteral("-keyout"), _dir.filePath(QStringLiteral("ca.key")),
                        QStringLiteral("-out"), caFile(), QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=Zelmo Test Authority"),
                        QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                        QStringLiteral("-addext"),
                        QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}) &&
        run(QStringList{QStringLiteral("req")} + ecKey +
            QStringList{QStringLiteral("-keyout"), serverKeyFile(), QStringLiteral("-out"),
                        _dir.filePath(QStringLiteral("server.csr")), QStringLiteral("-subj"),
                        QStringLiteral("/CN=127.0.0.1")}) &&
        run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             _dir.filePath(QStringLiteral("server.csr")), QStringLiteral("-CA"), caFile(),
             QStringLiteral("-CAkey"), _dir.filePath(QStringLiteral("ca.key")),
             QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), serverCertificateFile(),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
             extensions.fileName()});
    // Checked only when the commands succeeded, so that an openssl message is not overwritten.
    if (made && serverConfiguration().localCertificate().isNull())
        _error = QStringLiteral("the server certificate does not load");
}

bool TestCertificates::run(const QStringList &arguments) {
    QProcess openssl;
    openssl.setWorkingDirectory(_dir.path());
    // Merged so that what openssl writes to standard error ends up in the failure text.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // Waits up to 30 seconds. The wait also returns false when the command cannot be started, so a
    // missing openssl is reported as a failure too.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        _error = QStringLiteral("openssl %1 failed: %2")
                     .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

QString TestCertificates::caFile() const {
    return _dir.filePath(QStringLiteral("ca.pem"));
}

QString TestCertificates::serverCertificateFile() const {
    return _dir.filePath(QStringLiteral("server.pem"));
}

QString TestCertificates::serverKeyFile() const {
    return _dir.filePath(QStringLiteral("server.key"));
}

// Falls back to the default configuration when the certificate or key file cannot be read; the
// constructor notices this by the null local certificate.
QSslConfiguration TestCertificates::serverConfiguration() const {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(serverCertificateFile(), QSsl::Pem);
    QFile keyFile(serverKeyFile());
    if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return config;
    // Only the server certificate is presented, so a client has to be given caFile() to verify it.
    config.setLocalCertificate(chain.first());
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    // The server does not ask its clients for a certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}
