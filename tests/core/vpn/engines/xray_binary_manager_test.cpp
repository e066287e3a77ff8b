/*
 * Runs the Xray preparation end to end against a local release service, from finding an existing
 * copy to download, extraction and the final digest. An installation counts as ready only when
 * xray.exe, wintun.dll and a matching digest file are all present; failing that, a shipped copy is
 * used, and then a download. The tests arrange files or release records, call ensureBinary and
 * check its result, the requests made and the state of the disk. Table-driven tests reuse one
 * fixture for all their rows, so they reset folders, request counts or injected faults between
 * rows where these would carry over.
 */
#include "core/common/app_error.h"
#include "core/vpn/singbox_download_exception.h"
#include "core/vpn/xray_binary_manager.h"

#include "engine_fixture.h"
#include "support/file_size_limit.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kRepository = ReleaseState::kXrayRepository;
const QString kAsset = QStringLiteral("Xray-windows-64.zip");
const QString kPinnedPath = QStringLiteral("/XTLS/Xray-core/releases/download/v26.3.27/Xray-windows-64.zip");
// Address of the latest-release query; tests inject faults here and count the queries.
const QString kApiPath = QStringLiteral("/repos/XTLS/Xray-core/releases/latest");

class XrayBinaryManagerTest : public EngineFixture {
protected:
    QString engineFolder() const { return localAppData() + QStringLiteral("/ZelmoVPN/xray"); }

    // Writes the digest text exactly as given, so a caller can store a wrong or oddly formatted
    // one. withWintun set to false only skips the write; it does not delete a wintun.dll that is
    // already there.
    void install(const QByteArray &exe, const QByteArray &digestText, bool withWintun = true) {
        writeFile(engineFolder() + QStringLiteral("/xray.exe"), exe);
        if (withWintun)
            writeFile(engineFolder() + QStringLiteral("/wintun.dll"), "wintun");
        writeFile(engineFolder() + QStringLiteral("/xray.sha256"), digestText);
    }

    // The message of the SingboxDownloadException the preparation ends with.
    QString failureOfEnsure(ProgressRecorder *recorder = nullptr) {
        // Other exception types are not caught and fail the test by escaping. When nothing is
        // thrown, the failure is recorded and an empty string returned, so the caller goes on to
        // its other checks.
        try {
            test::waitFor(
                XrayBinaryManager::ensureBinary(recorder ? recorder->callback() : EngineProgressCallback{}));
        } catch (const SingboxDownloadException &error) {
            return error.message();
        }
        ADD_FAILURE() << "ensureBinary did not fail with SingboxDownloadException";
        return {};
    }
};

} // namespace

TEST_F(XrayBinaryManagerTest, PathsFollowTheLocalAppDataFolder) {
    EXPECT_EQ(XrayBinaryManager::installDir(), engineFolder());
    EXPECT_EQ(XrayBinaryManager::exePath(), engineFolder() + QStringLiteral("/xray.exe"));
    EXPECT_EQ(XrayBinaryManager::_digestPath(), engineFolder() + QStringLiteral("/xray.sha256"));
    EXPECT_EQ(XrayBinaryManager::_temporaryArchivePath(QStringLiteral("26.3.27")),
              tempFolder() + QStringLiteral("/zelmovpn_xray_26.3.27.zip"));

    // Without LOCALAPPDATA the engines live under the temporary folder.
    const QByteArray saved = qgetenv("LOCALAPPDATA");
    // The variable is set to an empty value, and the installer treats that like a missing folder.
    qputenv("LOCALAPPDATA", "");
    EXPECT_EQ(XrayBinaryManager::installDir(), tempFolder() + QStringLiteral("/ZelmoVPN/xray"));
    // The environment belongs to the whole process, so the old value must return before later
    // tests run. A failed EXPECT above does not stop the test, so this line is still reached.
    qputenv("LOCALAPPDATA", saved);
}

TEST_F(XrayBinaryManagerTest, PinnedReleaseIsOnTheDownloadHost) {
    const EngineRelease pinned = XrayBinaryManager::_pinnedRelease();
    EXPECT_EQ(pinned.version, QStringLiteral("26.3.27"));
    EXPECT_EQ(pinned.downloadUrl, service.baseUrl().toString() + kPinnedPath);
    EXPECT_EQ(pinned.sha256,
              QStringLiteral("d004c39288ce9ada487c6f398c7c545f7d749e44bdfdd59dbc9f865afba4e1ad"));
    // This size reappears in the fallback test, where it is the expected number in the error
    // message.
    EXPECT_EQ(pinned.size, 20913304);
}

TEST_F(XrayBinaryManagerTest, VerifiedInstalledCopyReturnsAtOnceWithoutEventsOrRequests) {
    const QByteArray exe = "installed engine";
    const QString digest = sha256(exe);
    // Three spellings of one digest: plain, upper case with a line end, and padded with a blank
    // and CRLF. Surrounding white space and letter case must not count.
    const QList<QByteArray> digestTexts = {digest.toLatin1(), digest.toUpper().toLatin1() + "\n",
                                           " " + digest.toLatin1() + "\r\n"};
    for (const QByteArray &text : digestTexts) {
        SCOPED_TRACE(text.toStdString());
        install(exe, text);
        // A shipped copy is there too: the installed one comes first.
        writeFile(shippedFolder() + QStringLiteral("/xray.exe"), "shipped");
        ProgressRecorder recorder;
        EXPECT_EQ(test::waitFor(XrayBinaryManager::ensureBinary(recorder.callback())),
                  XrayBinaryManager::exePath());
        EXPECT_TRUE(recorder.events.isEmpty());
    }
    // Checked after the loop, so it covers all three spellings at once.
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(XrayBinaryManagerTest, ReadinessNeedsEveryFileAndAMatchingDigest) {
    const QByteArray exe = "installed engine";
    struct Case {
        const char *name;
        std::function<void()> arrange;
        bool ready;
    };
    // The faulty rows each differ from the complete installation in one respect. The digest must
    // be exactly 64 hex digits of the engine's own bytes: 63 digits fail, and so does a correct
    // digest behind "sha256:", the form release records use.
    const QList<Case> cases = {
        {"complete", [&] { install(exe, sha256(exe).toLatin1()); }, true},
        {"no wintun", [&] { install(exe, sha256(exe).toLatin1(), false); }, false},
        {"no digest file",
         [&] {
             install(exe, sha256(exe).toLatin1());
             QFile::remove(XrayBinaryManager::_digestPath());
         },
         false},
        {"no engine file",
         [&] {
             install(exe, sha256(exe).toLatin1());
             QFile::remove(XrayBinaryManager::exePath());
         },
         false},
        {"digest of other bytes", [&] { install(exe, sha256("other").toLatin1()); }, false},
        {"digest too short", [&] { install(exe, sha256(exe).left(63).toLatin1()); }, false},
        {"digest with a prefix", [&] { install(exe, "sha256:" + sha256(exe).toLatin1()); }, false},
        {"engine path is a folder",
         [&] {
             install(exe, sha256(exe).toLatin1());
             // The file has to go first, since a folder cannot be created at a path a file
             // occupies. The path then exists but is no engine file, so a bare existence test
             // would not be enough.
             QFile::remove(XrayBinaryManager::exePath());
             QDir().mkpath(XrayBinaryManager::exePath());
         },
         false},
        // geoip.dat and geosite.dat are not required.
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a wintun.dll from the complete row would still be there in the row that
        // leaves it out, and that row would wrongly be ready.
        QDir(engineFolder()).removeRecursively();
        c.arrange();
        EXPECT_EQ(test::waitFor(XrayBinaryManager::_installationReady()), c.ready);
    }
}

TEST_F(XrayBinaryManagerTest, UnreadableDigestFilePassesOnTheReadError) {
    install("engine", "placeholder");
    // Reading this file fails with an I/O error even for root.
    QFile::remove(XrayBinaryManager::_digestPath());
    // Stops the test if the link cannot be made: the digest file would then simply be absent,
    // which leads to the shipped copy or a download instead of a read error. The target exists
    // only on systems with a Linux-style /proc.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), XrayBinaryManager::_digestPath()));
    // A download exception is caught inside so that it gets its own failure text; nothing then
    // leaves the block and the outer check fails as well. An unreadable digest must therefore
    // surface as AppError, not as a reason to download.
    EXPECT_THROW(
        {
            try {
                test::waitFor(XrayBinaryManager::ensureBinary());
            } catch (const SingboxDownloadException &) {
                ADD_FAILURE() << "turned into a download failure";
            }
        },
        AppError);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(XrayBinaryManagerTest, ShippedCopyServesWhenTheInstalledOneIsUnverified) {
    install("installed engine", "");
    // Engine and wintun.dll remain, so the missing digest alone makes the installation unverified.
    QFile::remove(XrayBinaryManager::_digestPath());
    writeFile(shippedFolder() + QStringLiteral("/xray.exe"), "shipped engine");
    ProgressRecorder recorder;
    EXPECT_EQ(test::waitFor(XrayBinaryManager::ensureBinary(recorder.callback())),
              shippedFolder() + QStringLiteral("/xray.exe"));
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(XrayBinaryManagerTest, InstallsTheLatestReleaseAndReportsEachStage) {
    const QByteArray exe = "xray from the latest release";
    // Names are matched by their last part and without regard to case: Xray-windows-64/XRAY.EXE
    // ends up as xray.exe directly in the engine folder. The two geo files are optional but are
    // installed when the archive has them.
    const QByteArray archive = zip_archive::build({
        {QStringLiteral("Xray-windows-64/"), {}, true},
        {QStringLiteral("Xray-windows-64/XRAY.EXE"), exe},
        {QStringLiteral("Xray-windows-64/WinTun.dll"), "wintun"},
        {QStringLiteral("Xray-windows-64/geoip.dat"), "geoip"},
        {QStringLiteral("Xray-windows-64/geosite.dat"), "geosite"},
    });
    const QString path = releases().publishRelease(kRepository, QStringLiteral("v26.4.1"), kAsset, archive);

    const QString archivePath = tempFolder() + QStringLiteral("/zelmovpn_xray_26.4.1.zip");
    // Remembers whether the archive was on disk during any downloading event. By the end it has
    // been deleted again, so only a check made from inside the callback can see it.
    bool archiveSeenWhileDownloading = false;
    ProgressRecorder recorder;
    recorder.onEvent = [&](const SingboxProgress &event) {
        if (event.stage == QLatin1String("downloading"))
            archiveSeenWhileDownloading = archiveSeenWhileDownloading || QFileInfo::exists(archivePath);
    };
    EXPECT_EQ(test::waitFor(XrayBinaryManager::ensureBinary(recorder.callback())),
              XrayBinaryManager::exePath());

    EXPECT_EQ(readFile(XrayBinaryManager::exePath()), exe);
    EXPECT_EQ(readFile(engineFolder() + QStringLiteral("/wintun.dll")), "wintun");
    EXPECT_EQ(readFile(engineFolder() + QStringLiteral("/geoip.dat")), "geoip");
    EXPECT_EQ(readFile(engineFolder() + QStringLiteral("/geosite.dat")), "geosite");
    // Exactly the 64 digits, no line end.
    EXPECT_EQ(readFile(XrayBinaryManager::_digestPath()), sha256(exe).toLatin1());
    EXPECT_TRUE(archiveSeenWhileDownloading);
    EXPECT_TRUE(temporaryArchives().isEmpty());

    // Four is the least possible: checking-version, at least one downloading event, extracting and
    // ready. The assertion stops the test before the indexing below could run outside the list.
    ASSERT_GE(recorder.events.size(), 4);
    EXPECT_EQ(recorder.events.first().stage, QStringLiteral("checking-version"));
    // Stages of unknown length carry no fraction at all, rather than 0; ready carries 1.0.
    EXPECT_FALSE(recorder.events.first().fraction.has_value());
    EXPECT_EQ(recorder.events[recorder.events.size() - 2].stage, QStringLiteral("extracting"));
    EXPECT_FALSE(recorder.events[recorder.events.size() - 2].fraction.has_value());
    EXPECT_EQ(recorder.events.last().stage, QStringLiteral("ready"));
    EXPECT_EQ(recorder.events.last().fraction, 1.0);
    // All events except the first and the last two must be downloading ones: of 10 events, 7. This
    // rules out an unexpected stage in between.
    EXPECT_EQ(recorder.downloading().size(), recorder.events.size() - 3);

    const QList<LocalRequest> api = service.requestsTo(kApiPath);
    ASSERT_EQ(api.size(), 1);
    EXPECT_EQ(api.first().header("User-Agent"), "ZelmoVPN-App");
    EXPECT_EQ(api.first().header("Accept"), "application/vnd.github+json");
    const QList<LocalRequest> downloads = service.requestsTo(path);
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_EQ(downloads.first().header("User-Agent"), "ZelmoVPN-App");

    // Installed and verified now: the next call neither downloads nor reports.
    ProgressRecorder again;
    EXPECT_EQ(test::waitFor(XrayBinaryManager::ensureBinary(again.callback())), XrayBinaryManager::exePath());
    EXPECT_TRUE(again.events.isEmpty());
    // Still one release query and one archive download, both from the first call.
    EXPECT_EQ(service.requests().size(), 2);
}

TEST_F(XrayBinaryManagerTest, WorksWithoutACallback) {
    releases().publishRelease(kRepository, QStringLiteral("v26.4.1"), kAsset, xrayArchive());
    EXPECT_EQ(test::waitFor(XrayBinaryManager::ensureBinary()), XrayBinaryManager::exePath());
    // A missing callback must not cut the installation short: the files and digest are complete as
    // well.
    EXPECT_TRUE(test::waitFor(XrayBinaryManager::_installationReady()));
}

TEST_F(XrayBinaryManagerTest, UnusableReleaseRecordFallsBackToThePinnedRelease) {
    // Published under both the latest and the pinned address. It is far from the pinned size, so
    // every row ends with the same size error, and that error proves the fallback was taken.
    const QByteArray small = xrayArchive();
    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    // Rows spoil the asset, the reply or the tag, and each must lead to the pinned release instead
    // of an error of its own. The tag row matters because the version becomes part of the
    // temporary archive's file name, where "../" would lead out of the temporary folder.
    const QList<Case> cases = {
        {"asset without digest", [&] { releases().latestRecord(kRepository)["assets"][0].erase("digest"); }},
        {"asset of size 0", [&] { releases().latestRecord(kRepository)["assets"][0]["size"] = 0; }},
        {"digest of another kind",
         [&] { releases().latestRecord(kRepository)["assets"][0]["digest"] = "sha512:00"; }},
        {"asset of another name",
         [&] { releases().latestRecord(kRepository)["assets"][0]["name"] = "Xray-linux-64.zip"; }},
        {"release not found", [&] { releases().latestRecord(kRepository) = nullptr; }},
        {"malformed reply", [&] { service.injectFault(kApiPath, Fault::notJson(200)); }},
        {"server error", [&] { service.injectFault(kApiPath, Fault::withStatus(500)); }},
        {"tag that is not a version",
         [&] { releases().latestRecord(kRepository)["tag_name"] = "v../../../outside"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString published =
            releases().publishRelease(kRepository, QStringLiteral("v26.4.1"), kAsset, small);
        releases().publishArchive(kPinnedPath, small);
        service.clearRequests();
        // Must follow publishRelease, since several rows edit the record it has just created.
        c.arrange();

        const QString message = failureOfEnsure();
        EXPECT_EQ(message,
                  QStringLiteral("Xray archive size mismatch (expected 20913304, got %1)").arg(small.size()));
        // One request for the pinned archive and none for the published one: the unusable release
        // is given up before its download starts.
        EXPECT_EQ(service.requestCount(kPinnedPath), 1);
        EXPECT_EQ(service.requestCount(published), 0);
        EXPECT_TRUE(temporaryArchives().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(XrayBinaryManager::exePath()));
        // An injected fault must not reach the next row, which expects only its own trouble.
        service.clearFaults();
    }
}

TEST_F(XrayBinaryManagerTest, FailuresBecomeDownloadExceptionsAndLeaveNoArchive) {
    const QByteArray good = xrayArchive();
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString message; // a pattern
    };
    const QString tag = QStringLiteral("v26.4.1");
    // The same repository, tag and asset as in publish below, so faults and delivery modes set for
    // this path hit the archive that ensureBinary requests.
    const QString path = ReleaseState::downloadPath(kRepository, tag, kAsset);
    const auto publish = [&](const QByteArray &archive) {
        releases().publishRelease(kRepository, tag, kAsset, archive);
    };
    // Looks the record up anew on each call and returns a reference, so edits change what the
    // service sends. Call it only after publish, when there is an asset to edit.
    const auto asset = [&]() -> Json & { return releases().latestRecord(kRepository)["assets"][0]; };
    const QList<Case> cases = {
        {"record size larger than the archive",
         [&] {
             publish(good);
             // One byte more than will arrive, so the shortfall can be noticed only once the
             // transfer has ended. The expected text is escaped because its parentheses would
             // otherwise form a regex group and no longer match the message.
             asset()["size"] = good.size() + 1;
         },
         QRegularExpression::escape(QStringLiteral("Xray archive size mismatch (expected %1, got %2)")
                                        .arg(good.size() + 1)
                                        .arg(good.size()))},
        {"wrong digest",
         [&] {
             publish(good);
             // A well-formed digest of other bytes: the record is usable and the size is right, so
             // the download runs and the checksum is what fails.
             asset()["digest"] = "sha256:" + sha256("other").toStdString();
         },
         QStringLiteral("^Xray archive checksum verification failed$")},
        {"archive not found",
         [&] {
             publish(good);
             asset()["browser_download_url"] = "/XTLS/Xray-core/releases/download/v0/missing.zip";
         },
         QStringLiteral("^Xray download failed: HTTP 404$")},
        {"server error on the download",
         [&] {
             publish(good);
             service.injectFault(path, Fault::withStatus(503));
         },
         QStringLiteral("^Xray download failed: HTTP 503$")},
        {"transfer broken off",
         [&] {
             publish(good);
             // For the two broken connections only a non-empty message is required, so the pattern
             // does not depend on the network layer's wording.
             releases().setDelivery(path, ReleaseState::Delivery::brokenHalfway);
         },
         QStringLiteral(".+")},
        {"connection dropped",
         [&] {
             publish(good);
             service.injectFault(path, Fault::drop(), 0);
         },
         QStringLiteral(".+")},
        {"not a ZIP", [&] { publish("this is not a zip archive, whatever its digest says"); },
         QStringLiteral("^Cannot open the archive as ZIP")},
        {"no wintun.dll",
         [&] {
             // Here and in the next row one of the two required files is absent from the archive;
             // both give the same message.
             publish(zip_archive::build({{QStringLiteral("Xray-windows-64/xray.exe"), "engine"}}));
         },
         QStringLiteral("^Xray or WinTun is missing after extraction$")},
        {"no xray.exe",
         [&] {
             publish(zip_archive::build({{QStringLiteral("wintun.dll"), "wintun"}}));
         },
         QStringLiteral("^Xray or WinTun is missing after extraction$")},
        {"engine folder cannot be made",
         [&] {
             publish(good);
             // A plain file takes the folder's path, so the folder cannot be created.
             writeFile(engineFolder(), "a file where the folder belongs");
         },
         QStringLiteral("^Cannot create the folder")},
        {"download address not https",
         [&] {
             publish(good);
             asset()["browser_download_url"] = "http://127.0.0.1:9/Xray-windows-64.zip";
         },
         QStringLiteral("^Download address is not HTTPS")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two removals because the previous row may have left either a plain file or a folder at
        // this path. The call that does not fit fails without effect.
        QFile::remove(engineFolder());
        QDir(engineFolder()).removeRecursively();
        c.arrange();
        const QString message = failureOfEnsure();
        EXPECT_TRUE(QRegularExpression(c.message).match(message).hasMatch()) << message.toStdString();
        EXPECT_TRUE(temporaryArchives().isEmpty());
        // Whichever step failed, what remains on disk must not pass as an installation.
        EXPECT_FALSE(test::waitFor(XrayBinaryManager::_installationReady()));
        service.clearFaults();
    }
    QFile::remove(engineFolder());
}

TEST_F(XrayBinaryManagerTest, OversizedOrEndlessDownloadStopsJustPastTheReleaseSize) {
    // Random bytes hardly compress, so the archive stays well above the 100 KiB that its record
    // will claim.
    const QByteArray archive = xrayArchive(randomBytes(256 * 1024));
    const QString tag = QStringLiteral("v26.4.1");
    const QString path = ReleaseState::downloadPath(kRepository, tag, kAsset);
    const QList<ReleaseState::Delivery> deliveries = {ReleaseState::Delivery::piecesWithLength,
                                                      ReleaseState::Delivery::endless};
    for (const ReleaseState::Delivery delivery : deliveries) {
        SCOPED_TRACE(int(delivery));
        releases().publishRelease(kRepository, tag, kAsset, archive, delivery);
        // 102400 bytes. The received count must then lie above 102400 and below 1150976, which is
        // 1 MiB more. The upper bound matters for the endless body, which would otherwise never
        // finish.
        const qint64 declared = 100 * 1024;
        releases().latestRecord(kRepository)["assets"][0]["size"] = declared;

        const QString message = failureOfEnsure();
        static const QRegularExpression pattern(
            QStringLiteral("^Xray archive size mismatch \\(expected (\\d+), got (\\d+)\\)$"));
        const QRegularExpressionMatch match = pattern.match(message);
        // Without a match both captures would be empty and convert to 0, so the test stops here
        // and shows the message.
        ASSERT_TRUE(match.hasMatch()) << message.toStdString();
        EXPECT_EQ(match.captured(1).toLongLong(), declared);
        const qint64 received = match.captured(2).toLongLong();
        EXPECT_GT(received, declared);
        // Stopped at the first chunk past the declared size, not at the end of an endless body.
        EXPECT_LT(received, declared + 1024 * 1024);
        EXPECT_TRUE(temporaryArchives().isEmpty());
        // The size error is final: the same archive is not requested a second time.
        EXPECT_EQ(service.requestCount(path), 1);
        service.clearRequests();
    }
}

TEST_F(XrayBinaryManagerTest, FailedPreparationNeverLeavesFilesThatPassTheCheck) {
    // An earlier installation whose engine file has been damaged since.
    install("damaged engine", sha256("original engine").toLatin1());
    // The rows share one damaged installation, set up once above, since a failed preparation is
    // expected to leave its engine file alone. The stored digest belongs to other bytes, so the
    // damaged file is unverified from the start.
    struct Case {
        const char *name;
        QByteArray archive;
        qint64 fileSizeLimit; // 0: none
    };
    // The first engine has 4194304 bytes against a limit of 1048576 per file, so its write cannot
    // complete. The second archive holds only wintun.dll and fails for lack of an engine.
    const QList<Case> cases = {
        // Writing the engine fails half way (a full disk): no half file takes its place.
        {"engine write fails", xrayArchive(QByteArray(4 * 1024 * 1024, 'x')), 1024 * 1024},
        // An archive without the engine must not make the damaged file look verified.
        {"archive without the engine", zip_archive::build({{QStringLiteral("wintun.dll"), "new wintun"}}), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        releases().publishRelease(kRepository, QStringLiteral("v26.4.1"), kAsset, c.archive);
        {
            // The limit lasts until the end of this block, so it is gone before the checks below.
            // A row with 0 leaves the pointer empty and runs without a limit.
            std::unique_ptr<FileSizeLimit> limit;
            if (c.fileSizeLimit > 0)
                limit = std::make_unique<FileSizeLimit>(c.fileSizeLimit);
            // The message is not compared, but the helper still records a failure if the
            // preparation succeeds.
            failureOfEnsure();
        }
        // The old bytes must survive whole, which shows that the engine file is replaced only by a
        // complete new one.
        EXPECT_EQ(readFile(XrayBinaryManager::exePath()), "damaged engine");
        EXPECT_FALSE(test::waitFor(XrayBinaryManager::_installationReady()));
        // Hidden files are listed too, so a half-written temporary file with a leading dot would
        // also be noticed.
        const QStringList left = QDir(engineFolder()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, (QStringList{"wintun.dll", "xray.exe", "xray.sha256"}));
        EXPECT_TRUE(temporaryArchives().isEmpty());
    }
}
