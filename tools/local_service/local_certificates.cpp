/*
 * Supplies two certificate sets, each an authority and a localhost server certificate with its
 * key, and reuses the files in the folder while they are usable. ensure() takes the folder's lock,
 * tries load() for both sets and, if either fails, has generate() make both and loads them again.
 * load() reports an unusable set by returning false, whereas generate() and runOpenssl() throw.
 * The lock is released when ensure() returns or throws.
 */
#include "local_certificates.h"

#include "core/common/app_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Together with the minimum below, a set is reused for about 29 days.
constexpr int kValidityDays = 30;
// A set that expires sooner than this is made anew.
constexpr qint64 kMinimumRemainingSeconds = 24 * 3600;

// The arguments reach the program without a shell, so a folder name with spaces needs no quoting.
// The call blocks for up to 10 seconds for the start and 30 more for the end.
void runOpenssl(const QStringList &arguments) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (program.isEmpty())
        throw AppError(QStringLiteral("The openssl command is missing (Debian package openssl)"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The exit status is tested before the exit code, because the code means nothing after a
    // crash.
    if (!process.waitForStarted(10000) || !process.waitForFinished(30000) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // With the channels merged, this includes what openssl wrote to standard error, which is
        // where it explains a failure.
        const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
        throw AppError(QStringLiteral("openssl %1 failed: %2").arg(arguments.value(0), output));
    }
}

// A file that cannot be opened reads as empty, which load() then treats as a set still to be made.
QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

LocalCertificates LocalCertificates::ensure(const QString &folder) {
    // Noted before mkpath() creates the folder, so that a folder that was already there keeps its
    // permissions.
    const bool existed = QDir(folder).exists();
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Cannot create the certificate folder %1").arg(folder));
    // Private keys are written before their mode can be narrowed; a folder of our own keeps them
    // from other users meanwhile.
    if (!existed)
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Several test processes may share one folder; one makes the set, the others wait and reuse it.
    QLockFile lock(QDir(folder).filePath(QStringLiteral(".lock")));
    // A lock older than a minute may be taken over, so a process that died while holding it does
    // not block the others for good.
    lock.setStaleLockTime(60000);
    if (!lock.tryLock(60000))
        throw AppError(QStringLiteral("The certificate folder %1 stays locked").arg(folder));

    // Loading has to happen under the lock: a process that waited finds the set the other one
    // made, and none reads files that are half written.
    LocalCertificates set;
    if (load(folder, QStringLiteral("trusted"), set.trusted) &&
        load(folder, QStringLiteral("untrusted"), set.untrusted))
        return set;
    // Both sets are made again even if just one was unusable.
    generate(folder, QStringLiteral("trusted"), QStringLiteral("Zelmo Local Test CA"));
    generate(folder, QStringLiteral("untrusted"), QStringLiteral("Zelmo Untrusted Test CA"));
    // The new files go through the same checks as old ones, which also fills in the chains to
    // return.
    if (!load(folder, QStringLiteral("trusted"), set.trusted) ||
        !load(folder, QStringLiteral("untrusted"), set.untrusted))
        throw AppError(QStringLiteral("The certificates made in %1 cannot be read").arg(folder));
    return set;
}

// The file names are filled in before anything is checked, so a chain may be partly set when the
// result is false.
bool LocalCertificates::load(const QString &folder, const QString &prefix, Chain &chain) {
    const QDir dir(folder);
    chain.caFile = dir.filePath(prefix + QStringLiteral("-ca.crt"));
    chain.certificateFile = dir.filePath(prefix + QStringLiteral("-server.crt"));
    chain.keyFile = dir.filePath(prefix + QStringLiteral("-server.key"));

    const QList<QSslCertificate> cas = QSslCertificate::fromData(readFile(chain.caFile), QSsl::Pem);
    const QList<QSslCertificate> servers =
        QSslCertificate::fromData(readFile(chain.certificateFile), QSsl::Pem);
    // fromData() gives an empty list for missing or unreadable data, so this also catches the
    // first run in a new folder.
    if (cas.size() != 1 || servers.size() != 1)
        return false;
    chain.ca = cas.first();
    chain.certificate = servers.first();
    // The kind of key must match what generate() asks for; a key of another algorithm comes out
    // null.
    chain.key = QSslKey(readFile(chain.keyFile), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    if (chain.key.isNull() || chain.ca.isNull() || chain.certificate.isNull())
        return false;

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A certificate with 20 hours left is refused, one with 25 hours left is kept.
    if (chain.certificate.effectiveDate() > now ||
        chain.certificate.expiryDate().toSecsSinceEpoch() < now.toSecsSinceEpoch() + kMinimumRemainingSeconds)
        return false;
    // Pairs the files by name: a server certificate issued under the other authority's name does
    // not pass as part of this set.
    return chain.certificate.issuerInfo(QSslCertificate::CommonName) ==
           chain.ca.subjectInfo(QSslCertificate::CommonName);
}

void LocalCertificates::generate(const QString &folder, const QString &prefix, const QString &authorityName) {
    const QDir dir(folder);
    const QString caKey = dir.filePath(prefix + QStringLiteral("-ca.key"));
    const QString caFile = dir.filePath(prefix + QStringLiteral("-ca.crt"));
    const QString keyFile = dir.filePath(prefix + QStringLiteral("-server.key"));
    const QString certificateFile = dir.filePath(prefix + QStringLiteral("-server.crt"));
    const QString days = QString::number(kValidityDays);
    // "-nodes" leaves the key without a passphrase, which load() relies on because it supplies
    // none.
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes")};

    try {
        // Without "-CA" the certificate is signed with its own key, which makes it the authority.
        // This run must come first, as the next one signs with its key.
        runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                   QStringList{QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), caFile,
                               QStringLiteral("-days"), days, QStringLiteral("-subj"),
                               QStringLiteral("/O=Zelmo local service/CN=") + authorityName,
                               QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                               QStringLiteral("-addext"),
                               QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
        runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                   QStringList{
                       QStringLiteral("-keyout"), keyFile,
                       QStringLiteral("-out"),    certificateFile,
                       QStringLiteral("-days"),   days,
                       QStringLiteral("-subj"),   QStringLiteral("/O=Zelmo local service/CN=localhost"),
                       QStringLiteral("-CA"),     caFile,
                       QStringLiteral("-CAkey"),  caKey,
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:FALSE"),
                       QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,digitalSignature"),
                       QStringLiteral("-addext"), QStringLiteral("extendedKeyUsage=serverAuth")});
    } catch (...) {
        // The authority's key serves just to sign the server certificate, so it is removed on
        // failure as well as on success.
        QFile::remove(caKey);
        throw;
    }
    QFile::remove(caKey);
    QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
