#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

// A throw-away certificate authority and a server certificate it signed for 127.0.0.1 and
// localhost, made with the openssl command in a temporary folder that goes with the object.
class TestCertificates {
public:
    TestCertificates();

    bool isValid() const { return _error.isEmpty(); }
    const QString &error() const { return _error; }

    QString caFile() const; // the authority's certificate, PEM
    QString serverCertificateFile() const;
    QString serverKeyFile() const;

    // Local certificate and key for a QSslServer.
    QSslConfiguration serverConfiguration() const;

private:
    bool run(const QStringList &arguments);

    QTemporaryDir _dir;
    QString _error;
};
