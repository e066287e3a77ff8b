/*
 * Runs sing-box preparation against a local service and the fixture's folders, then inspects the
 * files, requests and progress events it leaves. ensureBinary returns an installed copy with a
 * matching digest, or else a shipped copy, without touching the network. Failing both, it takes
 * the latest release, and falls back to a pinned one when the release's asset cannot be verified.
 * The download tests publish a release first, spoil its record if needed and only then call
 * ensureBinary, because the call reads whatever record is in place at that moment.
 */
#include "core/vpn/singbox_binary_manager.h"
#include "core/vpn/singbox_download_exception.h"

#include "engine_fixture.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kRepository = ReleaseState::kSingboxRepository;
// Holds only the path: the expected address puts the service's base URL in front, and the fallback
// test publishes an archive here.
const QString kPinnedPath =
    QStringLiteral("/SagerNet/sing-box/releases/download/v1.13.16/sing-box-1.13.16-windows-amd64.zip");

// Takes the bare version: tag v1.14.2 goes with assetName("1.14.2"), without the v.
QString assetName(const QString &version) {
    return QStringLiteral("sing-box-") + version + QStringLiteral("-windows-amd64.zip");
}

class SingboxBinaryManagerTest : public EngineFixture {
protected:
    QString engineFolder() const { return localAppData() + QStringLiteral("/ZelmoVPN/bin"); }

    // Runs a preparation that is expected to fail and hands back its message. Only
    // SingboxDownloadException is caught, so another exception type escapes and fails the test
    // itself. A preparation that succeeds is recorded as a failure and gives an empty string,
    // which lets the caller's remaining checks still run.
    QString failureOfEnsure() {
        ProgressRecorder recorder;
        try {
            test::waitFor(SingboxBinaryManager::ensureBinary(recorder.callback()));
        } catch (const SingboxDownloadException &error) {
            return error.message();
        }
        ADD_FAILURE() << "ensureBinary did not fail with SingboxDownloadException";
        return {};
    }
};

} // namespace

TEST_F(SingboxBinaryManagerTest, PathsFollowTheLocalAppDataFolder) {
    EXPECT_EQ(SingboxBinaryManager::_installDir(), engineFolder());
    EXPECT_EQ(SingboxBinaryManager::exePath(), engineFolder() + QStringLiteral("/sing-box.exe"));
    EXPECT_EQ(SingboxBinaryManager::_digestPath(), engineFolder() + QStringLiteral("/sing-box.sha256"));
    // The version is part of the archive's file name, so archives of different versions do not
    // share a temporary path.
    EXPECT_EQ(SingboxBinaryManager::_temporaryArchivePath(QStringLiteral("1.13.16")),
              tempFolder() + QStringLiteral("/zelmovpn_singbox_1.13.16.zip"));
    const EngineRelease pinned = SingboxBinaryManager::_pinnedRelease();
    EXPECT_EQ(pinned.version, QStringLiteral("1.13.16"));
    EXPECT_EQ(pinned.downloadUrl, service.baseUrl().toString() + kPinnedPath);
    EXPECT_EQ(pinned.sha256,
              QStringLiteral("6cbf90ec4ee87122ffce09b73928fb31e763bc1c75a119f79c61d24734c78807"));
    EXPECT_EQ(pinned.size, 20977878);
}

TEST_F(SingboxBinaryManagerTest, FileDigestIsTheStreamedSha256InLowerCase) {
    // 3 MiB plus 17 bytes is 3145745, which is no multiple of a power-of-two buffer, so the last
    // read is a short one and must be hashed too.
    const QByteArray content = randomBytes(3 * 1024 * 1024 + 17);
    const QString path = tempFolder() + QStringLiteral("/digest-me");
    writeFile(path, content);
    EXPECT_EQ(test::waitFor(SingboxBinaryManager::_fileDigest(path)), sha256(content));
    // An empty file still has a digest; a file that is absent, as after the removal below, raises
    // AppError instead.
    writeFile(path, {});
    EXPECT_EQ(test::waitFor(SingboxBinaryManager::_fileDigest(path)),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    QFile::remove(path);
    EXPECT_THROW(test::waitFor(SingboxBinaryManager::_fileDigest(path)), AppError);
}

TEST_F(SingboxBinaryManagerTest, VerifiedInstalledCopyAndShippedCopyNeedNoDownload) {
    const QByteArray exe = "installed sing-box";
    writeFile(SingboxBinaryManager::exePath(), exe);
    // Upper case and a trailing line end must not spoil the comparison, although the installer
    // itself writes lower case without a line end.
    writeFile(SingboxBinaryManager::_digestPath(), sha256(exe).toUpper().toLatin1() + "\n");
    ProgressRecorder recorder;
    EXPECT_EQ(test::waitFor(SingboxBinaryManager::ensureBinary(recorder.callback())),
              SingboxBinaryManager::exePath());

    // The installed engine stays in place but can no longer be verified, so the shipped copy is
    // returned. The shipped copy has no digest file beside it and is accepted without one.
    QFile::remove(SingboxBinaryManager::_digestPath());
    writeFile(shippedFolder() + QStringLiteral("/sing-box.exe"), "shipped");
    EXPECT_EQ(test::waitFor(SingboxBinaryManager::ensureBinary(recorder.callback())),
              shippedFolder() + QStringLiteral("/sing-box.exe"));
    // The recorder and the service saw both calls, so these two checks cover the installed and the
    // shipped path together.
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(SingboxBinaryManagerTest, InstallsTheLatestReleaseNamedByItsTag) {
    const QByteArray exe = "sing-box 1.14.2";
    const QString path =
        releases().publishRelease(kRepository, QStringLiteral("v1.14.2"), assetName("1.14.2"),
                                  singboxArchive(QStringLiteral("1.14.2"), exe));
    ProgressRecorder recorder;
    EXPECT_EQ(test::waitFor(SingboxBinaryManager::ensureBinary(recorder.callback())),
              SingboxBinaryManager::exePath());
    EXPECT_EQ(readFile(SingboxBinaryManager::exePath()), exe);
    EXPECT_EQ(readFile(SingboxBinaryManager::_digestPath()), sha256(exe).toLatin1());
    // The complete listing also shows that the installation left no other visible file in the
    // folder.
    EXPECT_EQ(QDir(engineFolder()).entryList(QDir::Files), (QStringList{"sing-box.exe", "sing-box.sha256"}));
    EXPECT_EQ(service.requestCount(path), 1);
    EXPECT_EQ(recorder.stages().first(), QStringLiteral("checking-version"));
    EXPECT_EQ(recorder.stages().last(), QStringLiteral("ready"));
    EXPECT_TRUE(temporaryArchives().isEmpty());
}

TEST_F(SingboxBinaryManagerTest, UnverifiableAssetFallsBackToThePinnedRelease) {
    // This archive serves as both the latest and the pinned download. Its length is not the pinned
    // 20977878 bytes, so the size error is the sign that the pinned record was applied.
    const QByteArray small = singboxArchive(QStringLiteral("1.14.2"));
    const QList<std::pair<const char *, std::function<void(Json &)>>> cases = {
        {"no digest", [](Json &asset) { asset.erase("digest"); }},
        {"size 0", [](Json &asset) { asset["size"] = 0; }},
        {"empty address", [](Json &asset) { asset["browser_download_url"] = ""; }},
    };
    for (const auto &[name, spoil] : cases) {
        SCOPED_TRACE(name);
        const QString published =
            releases().publishRelease(kRepository, QStringLiteral("v1.14.2"), assetName("1.14.2"), small);
        // Each spoiler edits the record just published, removing one thing the download needs:
        // digest, size or address.
        spoil(releases().latestRecord(kRepository)["assets"][0]);
        releases().publishArchive(kPinnedPath, small);
        // Counts start anew in each round, so exactly one request for the pinned path is expected
        // every time.
        service.clearRequests();
        EXPECT_EQ(failureOfEnsure(), QStringLiteral("sing-box archive size verification failed"));
        EXPECT_EQ(service.requestCount(kPinnedPath), 1);
        EXPECT_EQ(service.requestCount(published), 0);
        EXPECT_TRUE(temporaryArchives().isEmpty());
    }
}

TEST_F(SingboxBinaryManagerTest, FailuresCarryTheEngineTexts) {
    const QString tag = QStringLiteral("v1.14.2");
    const QString asset = assetName("1.14.2");
    struct Case {
        const char *name;
        QByteArray archive;
        std::function<void(Json &)> spoil;
        QString message; // a pattern
    };
    const QByteArray good = singboxArchive(QStringLiteral("1.14.2"));
    // Each row breaks one step: size, checksum, transfer, search for the engine, opening the ZIP.
    // The wrong size is one byte short of the real archive, while its digest stays right, so only
    // the size check can object.
    const QList<Case> cases = {
        {"wrong size", good, [&](Json &a) { a["size"] = good.size() - 1; },
         QStringLiteral("^sing-box archive size verification failed$")},
        {"wrong digest", good, [](Json &a) { a["digest"] = "sha256:" + std::string(64, 'a'); },
         QStringLiteral("^sing-box archive checksum verification failed$")},
        {"archive not found", good,
         [](Json &a) { a["browser_download_url"] = "/SagerNet/sing-box/releases/download/v0/missing.zip"; },
         QStringLiteral("^Download failed: HTTP 404$")},
        {"no sing-box.exe inside",
         zip_archive::build({{QStringLiteral("sing-box-1.14.2-windows-amd64/LICENSE"), "license"}}),
         {},
         QStringLiteral("^sing-box.exe not found inside downloaded archive$")},
        {"not a ZIP", "plain text", {}, QStringLiteral("^Cannot open the archive as ZIP")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        releases().publishRelease(kRepository, tag, asset, c.archive);
        // Rows without a spoiler hold an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (c.spoil)
            c.spoil(releases().latestRecord(kRepository)["assets"][0]);
        const QString message = failureOfEnsure();
        EXPECT_TRUE(QRegularExpression(c.message).match(message).hasMatch()) << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(SingboxBinaryManager::exePath()));
        EXPECT_TRUE(temporaryArchives().isEmpty());
    }
}

TEST_F(SingboxBinaryManagerTest, HostileEntryIsWrittenOnlyAsTheEngineFile) {
    // The snapshot maps each path under the test root to the digest of its content, so both new
    // files and changed ones show up in the later comparison.
    const QMap<QString, QString> before = filesUnderTestRoot();
    // The second entry is accepted for its last name part, sing-box.exe, and its folders are
    // ignored. The first has another name and must not be written anywhere.
    const QByteArray archive = zip_archive::build({
        {QStringLiteral("../../evil.exe"), "evil"},
        {QStringLiteral("../../../../sing-box.exe"), "engine"},
    });
    releases().publishRelease(kRepository, QStringLiteral("v1.14.2"), assetName("1.14.2"), archive);
    EXPECT_EQ(test::waitFor(SingboxBinaryManager::ensureBinary({})), SingboxBinaryManager::exePath());
    QMap<QString, QString> after = filesUnderTestRoot();
    // take removes the expected file from the map as it returns its digest; a missing file would
    // give an empty string and fail here.
    EXPECT_EQ(after.take(QStringLiteral("localappdata/ZelmoVPN/bin/sing-box.exe")), sha256("engine"));
    // The digest file contains the engine's digest as text, so its own entry in the snapshot is
    // the digest of that digest.
    EXPECT_EQ(after.take(QStringLiteral("localappdata/ZelmoVPN/bin/sing-box.sha256")),
              sha256(sha256("engine").toLatin1()));
    // With the two engine files taken out, nothing else below the test root may have appeared,
    // vanished or changed.
    EXPECT_EQ(after, before);
}
