#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// The certificates of the local service: a test certificate authority with a server certificate
// for "localhost" and 127.0.0.1 that the client trusts through ZELMO_TEST_CA_FILE, and a second,
// independent authority with its own server certificate that no client knows, for TLS failures.
//
// They are made with the openssl command line in a folder; a folder that already holds a usable
// set (for example from an earlier start with the same folder) is reused. The authorities'
// private keys are deleted once the server certificates are signed, so nothing can issue further
// certificates under an authority that a development build trusts.
class LocalCertificates {
public:
    struct Chain {
        QString caFile;          // the authority's certificate, PEM
        QString certificateFile; // the server certificate, PEM
        QString keyFile;         // the server's private key, PEM, readable by the owner only
        QSslCertificate ca;
        QSslCertificate certificate;
        QSslKey key;
    };

    // Fails with AppError when openssl is missing or fails, or the folder cannot be written.
    static LocalCertificates ensure(const QString &folder);

    Chain trusted;
    Chain untrusted;

private:
    static bool load(const QString &folder, const QString &prefix, Chain &chain);
    static void generate(const QString &folder, const QString &prefix, const QString &authorityName);
};
