/*
 * Gives the engine tests their surroundings and helpers. SetUp starts a local release service,
 * points the engine code at it through environment variables and sets an empty folder as the
 * shipped engines; TearDown takes the variables and the folder setting back and removes the
 * installed engines. The static helpers build archives in the layouts of the two engines and
 * describe the files on disk. ProgressRecorder keeps the progress events of one caller in the
 * order they came.
 */
#include "engine_fixture.h"

#include "core/vpn/engine_preparation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

EngineProgressCallback ProgressRecorder::callback() {
    // The returned function points to this recorder, so the recorder must stay in place and
    // outlive the call it was given to. The event is stored before onEvent runs, so the hook
    // already finds it in the list.
    return [this](std::optional<double> fraction, const QString &stage) {
        events.append(SingboxProgress{fraction, stage});
        if (onEvent)
            onEvent(events.last());
    };
}

// A stage appears once per event, so "downloading" is repeated as often as it was reported.
QStringList ProgressRecorder::stages() const {
    QStringList result;
    for (const SingboxProgress &event : events)
        result.append(event.stage);
    return result;
}

QList<SingboxProgress> ProgressRecorder::downloading() const {
    QList<SingboxProgress> result;
    for (const SingboxProgress &event : events) {
        if (event.stage == QLatin1String("downloading"))
            result.append(event);
    }
    return result;
}

void EngineFixture::SetUp() {
    // The service has to run first, since the certificate file and the address set below are asked
    // of it.
    service.start();
    qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
    qputenv("ZELMO_RELEASE_API_URL", service.baseUrl().toString().toUtf8());
    qputenv("ZELMO_RELEASE_DOWNLOAD_URL", service.baseUrl().toString().toUtf8());
    // QTemporaryDir replaces the XXXXXX with random characters and deletes the folder along with
    // the object.
    _shipped = std::make_unique<QTemporaryDir>(tempFolder() + QStringLiteral("/shipped-XXXXXX"));
    ASSERT_TRUE(_shipped->isValid());
    EnginePreparation::setShippedEnginesDirForTesting(_shipped->path());
}

void EngineFixture::TearDown() {
    // The setting belongs to the process, not to this object. It is cleared here, while the folder
    // it names still exists.
    EnginePreparation::setShippedEnginesDirForTesting({});
    QDir(localAppData() + QStringLiteral("/ZelmoVPN")).removeRecursively();
    for (const QString &path : temporaryArchives())
        QFile::remove(path);
    qunsetenv("ZELMO_TEST_CA_FILE");
    qunsetenv("ZELMO_RELEASE_API_URL");
    qunsetenv("ZELMO_RELEASE_DOWNLOAD_URL");
}

QString EngineFixture::localAppData() {
    return qEnvironmentVariable("LOCALAPPDATA");
}

QString EngineFixture::tempFolder() {
    return QDir::tempPath();
}

QStringList EngineFixture::temporaryArchives() {
    QStringList found;
    for (const QFileInfo &entry :
         QDir(tempFolder()).entryInfoList({QStringLiteral("zelmovpn_*")}, QDir::Files))
        found.append(entry.fileName());
    return found;
}

QMap<QString, QString> EngineFixture::filesUnderTestRoot() {
    // test_main gives LOCALAPPDATA, TEMP and the rest one common parent.
    const QString root = QFileInfo(localAppData()).absolutePath();
    QMap<QString, QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are paths relative to the root and values are digests, so comparing two of these
        // maps reveals files that were added, removed or overwritten.
        files.insert(QDir(root).relativeFilePath(path), sha256(readFile(path)));
    }
    return files;
}

void EngineFixture::writeFile(const QString &path, const QByteArray &content) {
    // Missing parent folders are created, so a test can write to a path in a folder that does not
    // exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray EngineFixture::readFile(const QString &path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, just like one without content. Tests that must
    // tell them apart look at QFileInfo too.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString EngineFixture::sha256(const QByteArray &bytes) {
    // The result is 64 hex digits in lower case, the form in which the release records' digests
    // are compared.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray EngineFixture::randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run, so archive sizes and digests repeat as
    // well.
    QRandomGenerator generator(20260307);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

QByteArray EngineFixture::xrayArchive(const QByteArray &exe, const QByteArray &wintun) {
    return zip_archive::build({
        {QStringLiteral("xray.exe"), exe},
        {QStringLiteral("wintun.dll"), wintun},
        {QStringLiteral("geoip.dat"), "geoip"},
        {QStringLiteral("geosite.dat"), "geosite"},
        {QStringLiteral("README.md"), "readme"},
    });
}

QByteArray EngineFixture::singboxArchive(const QString &version, const QByteArray &exe) {
    // Version 1.14.2 gives "sing-box-1.14.2-windows-amd64/". Everything lies below that one
    // folder, unlike the Xray archive, whose files are at the top.
    const QString folder = QStringLiteral("sing-box-") + version + QStringLiteral("-windows-amd64/");
    return zip_archive::build({
        {folder, {}, true},
        {folder + QStringLiteral("LICENSE"), "license"},
        {folder + QStringLiteral("sing-box.exe"), exe},
    });
}
