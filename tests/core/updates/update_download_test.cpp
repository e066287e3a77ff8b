/*
 * Runs the update download end to end against a local service: fetch, digest check, optional
 * signer check, detached start and browser fallback. Results are observed through the returned
 * outcome, the requests the service counted, the addresses the browser recorder collected and the
 * marker file the test installer writes when it runs. Most tests go through the full request;
 * those about redirects, size limits and failed fetches call a single attempt, which leaves out
 * the retry and the browser. The installer path is shared by the tests, so it is cleared after
 * each one.
 */
#include "core/system/browser_opener.h"
#include "core/updates/update_checker.h"

#include "local_service/local_service.h"
#include "support/stand_in_commands.h"
#include "support/test_program.h"
#include "support/wait_for.h"
#include "update_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

using Attempt = UpdateChecker::_AttemptResult;

// Forty hex digits in mixed case; tests below shorten, lengthen or spoil it to get malformed
// values.
const QString kThumbprint = QStringLiteral("0123456789abcdef0123456789ABCDEF01234567");

// A missing or unreadable file gives empty bytes, which callers here treat as "not there".
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The local service as the download host, the test installer published on it, the browser
// replaced by a recorder, and the installer's marker file named for it.
class UpdateDownload : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        ASSERT_TRUE(markerDir.isValid());
        marker = markerDir.filePath(QStringLiteral("started"));
        // The installer is started without arguments, so the environment it inherits is what tells
        // it where to write.
        qputenv("ZELMO_TEST_INSTALLER_MARKER", marker.toUtf8());
        installer = readFile(test_program::path(QStringLiteral("update_installer")));
        // A fatal failure in SetUp skips the test body. Without this, an empty installer would
        // still match its own digest.
        ASSERT_FALSE(installer.isEmpty());
        service.installers().publish(QStringLiteral("ZelmoVPN-setup.exe"), installer);
        // The answer is read when the browser is asked, so a test can change browserAnswer between
        // two requests.
        BrowserOpener::install([this](QString url) -> QCoro::Task<bool> {
            opened.append(url);
            co_return browserAnswer;
        });
    }
    void TearDown() override {
        // The recorder captures this fixture, so it must be taken out before the fixture is
        // destroyed.
        BrowserOpener::install({});
        // A file left here would upset later tests that expect the path to be empty.
        QFile::remove(UpdateChecker::installerPath());
    }

    QString url(const QString &path) const { return service.url(path).toString(); }

    AppVersionInfo record(const QString &path, QString digest = {}, QString thumbprint = {}) const {
        AppVersionInfo info;
        info.latestVersion = QStringLiteral("1.4.0");
        info.downloadUrl = url(path);
        // Only a null digest is replaced by the right one. An empty but non-null string, such as
        // QStringLiteral(""), stays in the record and so can be tested as malformed.
        info.sha256 = digest.isNull() ? InstallerDownloads::sha256(installer) : digest;
        info.signerThumbprint = thumbprint;
        return info;
    }

    // One attempt only, always with the published installer's digest, whatever path is requested.
    Attempt attempt(const QString &path, bool checkSigner = false) {
        return test::waitFor(UpdateChecker::_attemptDownload(InstallerDownloads::sha256(installer),
                                                             checkSigner, kThumbprint, service.url(path)));
    }

    // The marker the installer writes once it has run; empty when it has not run in time.
    QByteArray waitForMarker() const {
        // Polls every 20 ms for up to 10 seconds. The installer is a separate process, so blocking
        // this thread does not hold it up.
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(marker) && !deadline.hasExpired())
            QThread::msleep(20);
        return readFile(marker);
    }

    LocalService service;
    QTemporaryDir markerDir;
    QString marker;
    QByteArray installer;
    QStringList opened;
    bool browserAnswer = true;
};

const QString kInstallerPath = QStringLiteral("/installers/ZelmoVPN-setup.exe");

} // namespace

TEST_F(UpdateDownload, AVerifiedInstallerIsStartedDetachedWithoutArguments) {
    // Surrounding blanks and capitals in the record are not mistakes.
    const QString digest =
        QStringLiteral("  ") + InstallerDownloads::sha256(installer).toUpper() + QStringLiteral(" ");
    const UpdateOutcome outcome =
        test::waitFor(UpdateChecker::downloadOrOpen(record(kInstallerPath, digest)));

    EXPECT_EQ(outcome, UpdateOutcome::installed);
    EXPECT_EQ(service.requestCount(kInstallerPath), 1);
    EXPECT_EQ(readFile(UpdateChecker::installerPath()), installer); // left in place
    const QByteArray started = waitForMarker();
    EXPECT_TRUE(started.contains("arguments=0\n")) << started.toStdString();
    // Not a child of this process: started detached.
    EXPECT_TRUE(started.contains("parent=")) << started.toStdString();
    // The trailing newline keeps a longer number from matching: with process 123, "parent=1234"
    // would otherwise count as a hit. The check above ensures that a parent line exists at all.
    EXPECT_FALSE(started.contains("parent=" + QByteArray::number(QCoreApplication::applicationPid()) + "\n"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateDownload, WithoutAValidThumbprintTheDigestAloneDecides) {
    StandInCommands commands; // any PowerShell run would be answered "not signed"
    commands.add(StandInRule::forProgram(QStringLiteral("powershell")).output(R"({"Status":"NotSigned"})"));
    for (const QString &thumbprint :
         {QString(), QStringLiteral("   "), kThumbprint.left(39), kThumbprint + QLatin1Char('0'),
          kThumbprint.left(39) + QLatin1Char('g')}) {
        // The marker of the previous round would otherwise satisfy the wait below.
        QFile::remove(marker);
        EXPECT_EQ(test::waitFor(UpdateChecker::downloadOrOpen(record(kInstallerPath, {}, thumbprint))),
                  UpdateOutcome::installed)
            << thumbprint.toStdString();
        EXPECT_FALSE(waitForMarker().isEmpty());
    }
    EXPECT_TRUE(commands.calls().isEmpty());
}

TEST_F(UpdateDownload, MalformedRecordsFailWithoutAnyRequest) {
    const QString digest = InstallerDownloads::sha256(installer);
    // The archive really is available, so the failures below cannot be put down to a missing file.
    service.installers().publish(QStringLiteral("ZelmoVPN-setup.zip"), installer);
    // The first four spoil the digest: 63 digits, 65 digits, a non-hex character, and empty. The
    // other three spoil the address: its path must end in .exe, and a name in the query does not
    // count.
    const AppVersionInfo records[] = {
        record(kInstallerPath, digest.left(63)),
        record(kInstallerPath, digest + QLatin1Char('0')),
        record(kInstallerPath, digest.left(63) + QLatin1Char('x')),
        record(kInstallerPath, QStringLiteral("")),
        record(QStringLiteral("/installers/ZelmoVPN-setup.zip")),
        record(QStringLiteral("/installers/ZelmoVPN-setup.exe.zip")),
        record(QStringLiteral("/installers/ZelmoVPN-setup.zip?name=ZelmoVPN-setup.exe")),
    };
    for (const AppVersionInfo &info : records)
        EXPECT_EQ(test::waitFor(UpdateChecker::downloadOrOpen(info)), UpdateOutcome::failed)
            << info.downloadUrl.toStdString() << " " << info.sha256.toStdString();
    AppVersionInfo blank = record(kInstallerPath);
    // Set afterwards because record() would put the service address in front of the blanks.
    blank.downloadUrl = QStringLiteral("  ");
    EXPECT_EQ(test::waitFor(UpdateChecker::downloadOrOpen(blank)), UpdateOutcome::failed);

    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateDownload, TwoDigestMismatchesOpenTheBrowser) {
    // Well formed but wrong, so it passes the check of the record and fails only once the file has
    // been downloaded.
    const AppVersionInfo info = record(kInstallerPath, QString(64, QLatin1Char('a')));

    EXPECT_EQ(test::waitFor(UpdateChecker::downloadOrOpen(info)), UpdateOutcome::openedInBrowser);

    // The first attempt and one retry; both must mismatch before the browser is asked.
    EXPECT_EQ(service.requestCount(kInstallerPath), 2);
    EXPECT_EQ(opened, QStringList{info.downloadUrl});
    EXPECT_FALSE(QFile::exists(UpdateChecker::installerPath()));
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_TRUE(allLogText().contains("WARN  Update verification failed after 2 attempts; falling back to "
                                      "opening the download in the browser\n"));

    // A browser that does not start: failed.
    browserAnswer = false;
    EXPECT_EQ(test::waitFor(UpdateChecker::downloadOrOpen(info)), UpdateOutcome::failed);
    // The browser was asked again and the address recorded, but its negative answer turned the
    // outcome into a failure.
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(UpdateDownload, ARejectedSignatureIsFinal) {
    StandInCommands commands;
    commands.add(
        StandInRule::forProgram(QStringLiteral("powershell"))
            .output(
                QStringLiteral(R"({"Status":"HashMismatch","Thumbprint":"%1"})").arg(kThumbprint.toUpper())));

    EXPECT_EQ(test::waitFor(UpdateChecker::downloadOrOpen(record(kInstallerPath, {}, kThumbprint))),
              UpdateOutcome::signatureRejected);

    // Unlike a digest mismatch, a rejected signature brings neither a second download nor the
    // browser.
    EXPECT_EQ(service.requestCount(kInstallerPath), 1);
    EXPECT_EQ(commands.calls(QStringLiteral("powershell")).size(), 1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(QFile::exists(UpdateChecker::installerPath()));
    // There is no event to wait for when nothing should start, so this gives a wrongly started
    // installer time to leave its marker.
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(UpdateDownload, AValidSignatureOfTheExpectedSignerInstalls) {
    StandInCommands commands;
    // An ordinary literal is used so that \r\n becomes a real line ending, which the parser must
    // tolerate after the JSON. The thumbprint matches despite its upper case here and the leading
    // blank in the record.
    commands.add(StandInRule::forProgram(QStringLiteral("powershell"))
                     .output(QStringLiteral("{\"Status\":\"Valid\",\"Thumbprint\":\"%1\"}\r\n")
                                 .arg(kThumbprint.toUpper())));

    EXPECT_EQ(test::waitFor(UpdateChecker::downloadOrOpen(
                  record(kInstallerPath, {}, QStringLiteral(" ") + kThumbprint))),
              UpdateOutcome::installed);

    const QList<StandInCall> calls = commands.calls(QStringLiteral("powershell"));
    ASSERT_EQ(calls.size(), 1);
    // The signature check is given the downloaded file by its path.
    EXPECT_TRUE(calls[0].script().contains(UpdateChecker::installerPath()));
    EXPECT_FALSE(waitForMarker().isEmpty());
}

// The file is rewritten in place while its signature is checked, after its digest was taken:
// what starts is still the installer that was checked, never the rewritten file.
TEST_F(UpdateDownload, AnInstallerChangedAfterItsCheckIsNeverStarted) {
    const QString swappedMarker = markerDir.filePath(QStringLiteral("swapped"));
    // Running this script would leave a second marker, so the two markers tell which file was
    // started.
    const QString swapped = QStringLiteral("#!/bin/sh\necho ran > '%1'\n").arg(swappedMarker);
    StandInCommands commands;
    commands.add(
        StandInRule::forProgram(QStringLiteral("powershell"))
            .writesFile(UpdateChecker::installerPath(), swapped)
            .output(QStringLiteral("{\"Status\":\"Valid\",\"Thumbprint\":\"%1\"}").arg(kThumbprint)));

    EXPECT_EQ(test::waitFor(UpdateChecker::downloadOrOpen(record(kInstallerPath, {}, kThumbprint))),
              UpdateOutcome::installed);

    EXPECT_EQ(commands.calls(QStringLiteral("powershell")).size(), 1);
    // Proves that the swap took place; without it the test could pass with nothing changed.
    EXPECT_EQ(readFile(UpdateChecker::installerPath()), swapped.toUtf8()) << "changed during the check";
    const QByteArray started = waitForMarker();
    EXPECT_TRUE(started.contains("arguments=0\n")) << "the checked installer ran: " << started.toStdString();
    EXPECT_FALSE(QFile::exists(swappedMarker)) << "the changed file ran";
}

TEST_F(UpdateDownload, ARedirectToPlainHttpIsNotFollowed) {
    const QString path = QStringLiteral("/installers/to-http/ZelmoVPN-setup.exe");

    EXPECT_EQ(attempt(path), Attempt::transientFailure);

    // The redirecting address was asked once and the installer address not at all, so the attempt
    // ended at the redirect.
    EXPECT_EQ(service.requestCount(path), 1);
    EXPECT_EQ(service.requestCount(kInstallerPath), 0);
    EXPECT_FALSE(QFile::exists(UpdateChecker::installerPath()));
}

TEST_F(UpdateDownload, FiveRedirectsAreFollowedAndASeventhRequestIsRefused) {
    EXPECT_EQ(attempt(QStringLiteral("/redirect/5") + kInstallerPath), Attempt::installed);
    // Five redirects plus the installer itself make six requests.
    EXPECT_EQ(service.requests().size(), 6);
    EXPECT_FALSE(waitForMarker().isEmpty());

    // Requests and marker pile up within a test, so both are cleared before the second half.
    service.clearRequests();
    QFile::remove(marker);
    EXPECT_EQ(attempt(QStringLiteral("/redirect/6") + kInstallerPath), Attempt::transientFailure);
    // Six requests are again made, but all of them are answered with redirects, so the installer
    // would be the seventh and is never asked for.
    EXPECT_EQ(service.requests().size(), 6);
    EXPECT_EQ(service.requestCount(kInstallerPath), 0);
    // The first half left an installed file at this path, so its absence shows that a failed
    // attempt does not leave an older installer behind.
    EXPECT_FALSE(QFile::exists(UpdateChecker::installerPath()));
}

TEST_F(UpdateDownload, ADeclaredLengthAboveTheCapIsRefusedUnread) {
    service.installers().publishDeclaring(QStringLiteral("huge.exe"), 300000000);

    EXPECT_EQ(attempt(QStringLiteral("/installers/huge.exe")), Attempt::transientFailure);

    EXPECT_FALSE(QFile::exists(UpdateChecker::installerPath()));
    // Refusal by the declared length is not logged as a failed download, unlike a body that
    // outgrows the limit while being read.
    EXPECT_FALSE(allLogText().contains("Failed to download update"));
}

TEST_F(UpdateDownload, AnEndlessBodyStopsAtTheCap) {
    service.installers().publishEndless(QStringLiteral("endless.exe"));

    // A body without an end can be refused only by counting bytes as they arrive; otherwise this
    // wait would not finish.
    EXPECT_EQ(attempt(QStringLiteral("/installers/endless.exe")), Attempt::transientFailure);

    EXPECT_FALSE(QFile::exists(UpdateChecker::installerPath()));
    EXPECT_TRUE(allLogText().contains("ERROR  Failed to download update: Update exceeds size limit\n"));
}

TEST_F(UpdateDownload, AFailedStatusOrAnUntrustedAddressIsATransientFailure) {
    EXPECT_EQ(attempt(QStringLiteral("/installers/missing.exe")), Attempt::transientFailure);
    // A single attempt does not retry by itself.
    EXPECT_EQ(service.requestCount(QStringLiteral("/installers/missing.exe")), 1);

    QUrl plain = service.url(kInstallerPath);
    // Only the scheme changes, so the refusal, made without any request, rests on that alone.
    plain.setScheme(QStringLiteral("http"));
    EXPECT_EQ(test::waitFor(
                  UpdateChecker::_attemptDownload(InstallerDownloads::sha256(installer), false, {}, plain)),
              Attempt::transientFailure);
    EXPECT_EQ(service.requestCount(kInstallerPath), 0);
}

TEST_F(UpdateDownload, OneRequestAtATime) {
    // The first request runs two mismatching attempts; a press meanwhile, even with a record that
    // alone would fail at once, gets the running request's outcome.
    const AppVersionInfo mismatching = record(kInstallerPath, QString(64, QLatin1Char('b')));
    const AppVersionInfo malformed = record(QStringLiteral("/installers/ZelmoVPN-setup.zip"));
    // QCoro tasks start running when called, so the first request is already under way when the
    // second one is made.
    QCoro::Task<UpdateOutcome> first = UpdateChecker::downloadOrOpen(mismatching);
    QCoro::Task<UpdateOutcome> second = UpdateChecker::downloadOrOpen(malformed);

    // On its own the malformed record would give "failed"; getting the browser outcome shows that
    // the second caller joined the first request.
    EXPECT_EQ(test::waitFor(std::move(second)), UpdateOutcome::openedInBrowser);
    EXPECT_EQ(test::waitFor(std::move(first)), UpdateOutcome::openedInBrowser);
    // Two attempts and one browser opening serve both callers; a separate second run would have
    // raised these counts.
    EXPECT_EQ(service.requestCount(kInstallerPath), 2);
    EXPECT_EQ(opened.size(), 1);

    // Once it has ended, the next request is a new one.
    EXPECT_EQ(test::waitFor(UpdateChecker::downloadOrOpen(malformed)), UpdateOutcome::failed);
    // The count stays at two because the malformed record is refused before anything is requested.
    EXPECT_EQ(service.requestCount(kInstallerPath), 2);
}

TEST_F(UpdateDownload, TheBrowserGetsOnlyATrustedAddress) {
    AppVersionInfo info = record(kInstallerPath, QString(64, QLatin1Char('c')));
    // Replaces the five letters of "https" with "http". With the scheme intact, a wrong digest
    // like this one would end in the browser, so the failure comes from the address.
    info.downloadUrl.replace(0, 5, QStringLiteral("http"));

    EXPECT_EQ(test::waitFor(UpdateChecker::downloadOrOpen(info)), UpdateOutcome::failed);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(service.requests().isEmpty());
}
