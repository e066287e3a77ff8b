/*
 * Checks how an engine gets from a release record to an installed program, against the local
 * release service. The first tests fetch only the latest release, with good, odd and failing
 * answers. The next ones download, and look at progress events and redirects. The last ones start
 * several preparations at once and count the requests the service saw. Since an installed copy is
 * used again, tests that repeat a preparation remove the install folder in between.
 */
#include "core/vpn/engine_preparation.h"
#include "core/vpn/singbox_binary_manager.h"
#include "core/vpn/singbox_download_exception.h"
#include "core/vpn/xray_binary_manager.h"

#include "engine_fixture.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>

#include <cmath>
#include <vector>

namespace {

const QString kXrayApi = QStringLiteral("/repos/XTLS/Xray-core/releases/latest");
const QString kSingboxApi = QStringLiteral("/repos/SagerNet/sing-box/releases/latest");
const QString kXrayAsset = QStringLiteral("Xray-windows-64.zip");
// The digits are in mixed case on purpose: the release read from a record must hold them in lower
// case.
const QString kDigest = QStringLiteral("ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789");

// A null pointer or a negative size leaves the field out altogether, which is a different case
// from an empty text or a size of 0.
Json asset(const char *name, const char *url, const char *digest, qint64 size) {
    Json entry = Json::object();
    if (name)
        entry["name"] = name;
    if (url)
        entry["browser_download_url"] = url;
    if (digest)
        entry["digest"] = digest;
    if (size >= 0)
        entry["size"] = size;
    return entry;
}

class EnginePreparationTest : public EngineFixture {};

} // namespace

TEST_F(EnginePreparationTest, LatestReleaseRecordIsReadStrictly) {
    const std::string digest = "sha256:" + kDigest.toStdString();
    const char *url = "https://downloads.example/Xray-windows-64.zip";
    struct Case {
        const char *name;
        Json record;
        std::optional<EngineRelease> expected;
    };
    const EngineRelease accepted{QStringLiteral("26.4.1"), QString::fromLatin1(url), kDigest.toLower(), 1234};
    // In "later entries after skipped ones" seven entries each have one thing wrong, and only the
    // eighth is usable. The unusable ones have size 1 or 0 and the good one 1234, so the size
    // tells which was taken. The tags with a path or a line break are refused whole, not cut to a
    // usable part, because the version becomes part of names such as the sing-box asset's.
    const QList<Case> cases = {
        {"matching asset",
         Json{{"tag_name", "v26.4.1"}, {"assets", {asset("Xray-windows-64.zip", url, digest.c_str(), 1234)}}},
         accepted},
        {"tag without v",
         Json{{"tag_name", "26.4.1"}, {"assets", {asset("Xray-windows-64.zip", url, digest.c_str(), 1234)}}},
         accepted},
        {"only one v removed",
         Json{{"tag_name", "vv1"}, {"assets", {asset("Xray-windows-64.zip", url, digest.c_str(), 1234)}}},
         EngineRelease{QStringLiteral("v1"), QString::fromLatin1(url), kDigest.toLower(), 1234}},
        {"later entries after skipped ones",
         Json{{"tag_name", "v26.4.1"},
              {"assets",
               {"not an object", asset("Xray-linux-64.zip", url, digest.c_str(), 1),
                asset(nullptr, url, digest.c_str(), 1), asset("Xray-windows-64.zip", "", digest.c_str(), 1),
                asset("Xray-windows-64.zip", url, nullptr, 1),
                asset("Xray-windows-64.zip", url, digest.c_str(), 0),
                asset("Xray-windows-64.zip", url, "sha1:00", 1),
                asset("Xray-windows-64.zip", url, digest.c_str(), 1234)}}},
         accepted},
        {"no digest",
         Json{{"tag_name", "v26.4.1"}, {"assets", {asset("Xray-windows-64.zip", url, nullptr, 1234)}}},
         std::nullopt},
        {"size 0",
         Json{{"tag_name", "v26.4.1"}, {"assets", {asset("Xray-windows-64.zip", url, digest.c_str(), 0)}}},
         std::nullopt},
        {"size absent",
         Json{{"tag_name", "v26.4.1"}, {"assets", {asset("Xray-windows-64.zip", url, digest.c_str(), -1)}}},
         std::nullopt},
        {"name differs in case",
         Json{{"tag_name", "v26.4.1"}, {"assets", {asset("xray-windows-64.zip", url, digest.c_str(), 1234)}}},
         std::nullopt},
        {"no assets", Json{{"tag_name", "v26.4.1"}}, std::nullopt},
        {"size of the wrong type",
         Json{{"tag_name", "v26.4.1"},
              {"assets",
               {Json{{"name", "Xray-windows-64.zip"},
                     {"browser_download_url", url},
                     {"digest", digest},
                     {"size", "1234"}}}}},
         std::nullopt},
        {"assets of the wrong type", Json{{"tag_name", "v26.4.1"}, {"assets", "none"}}, std::nullopt},
        {"tag of the wrong type",
         Json{{"tag_name", 26}, {"assets", {asset("Xray-windows-64.zip", url, digest.c_str(), 1234)}}},
         std::nullopt},
        {"tag with a path",
         Json{{"tag_name", "v1/../../x"},
              {"assets", {asset("Xray-windows-64.zip", url, digest.c_str(), 1234)}}},
         std::nullopt},
        {"tag with a line break after it",
         Json{{"tag_name", "v26.4.1\n"},
              {"assets", {asset("Xray-windows-64.zip", url, digest.c_str(), 1234)}}},
         std::nullopt},
        {"record is an array", Json::array({Json{{"tag_name", "v26.4.1"}}}), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // latestRecord() gives access to the record the service hands out, so each case replaces
        // the one before it.
        releases().latestRecord(ReleaseState::kXrayRepository) = c.record;
        const std::optional<EngineRelease> release = test::waitFor(XrayBinaryManager::_fetchLatestRelease());
        // This has to be an ASSERT: the comparisons below read c.expected, which is empty in many
        // cases.
        ASSERT_EQ(release.has_value(), c.expected.has_value());
        if (release) {
            EXPECT_EQ(release->version, c.expected->version);
            EXPECT_EQ(release->downloadUrl, c.expected->downloadUrl);
            EXPECT_EQ(release->sha256, c.expected->sha256);
            EXPECT_EQ(release->size, c.expected->size);
        }
    }
}

TEST_F(EnginePreparationTest, SingboxAssetNameCarriesTheTagsVersion) {
    const std::string digest = "sha256:" + kDigest.toStdString();
    // The tag "v1.13.16" loses its v, and the version then forms the wanted name
    // "sing-box-1.13.16-windows-amd64.zip". The 386 entry comes first and has size 5, so a choice
    // by position would show below.
    releases().latestRecord(ReleaseState::kSingboxRepository) = Json{
        {"tag_name", "v1.13.16"},
        {"assets",
         {asset("sing-box-1.13.16-windows-386.zip", "https://x/386.zip", digest.c_str(), 5),
          asset("sing-box-1.13.16-windows-amd64.zip", "https://x/amd64.zip", digest.c_str(), 7)}},
    };
    const std::optional<EngineRelease> release = test::waitFor(SingboxBinaryManager::_fetchLatestRelease());
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, QStringLiteral("1.13.16"));
    EXPECT_EQ(release->downloadUrl, QStringLiteral("https://x/amd64.zip"));
    EXPECT_EQ(release->size, 7);
    const QList<LocalRequest> requests = service.requestsTo(kSingboxApi);
    ASSERT_EQ(requests.size(), 1);
    // GitHub's API refuses requests without a User-Agent, so the header must stay.
    EXPECT_EQ(requests.first().header("User-Agent"), "ZelmoVPN-App");
    EXPECT_EQ(requests.first().header("Accept"), "application/vnd.github+json");
}

TEST_F(EnginePreparationTest, ReleaseApiTroubleGivesNone) {
    // A usable release is published first, so an empty result below can only come from the trouble
    // itself.
    releases().publishRelease(ReleaseState::kXrayRepository, QStringLiteral("v26.4.1"), kXrayAsset,
                              xrayArchive());
    const QList<std::pair<const char *, Fault>> cases = {
        {"not found", Fault::withStatus(404)},   {"server error", Fault::withStatus(502)},
        {"malformed JSON", Fault::notJson(200)}, {"bytes that are not UTF-8", Fault::malformedUtf8(200)},
        {"connection dropped", Fault::drop()},
    };
    for (const auto &[name, fault] : cases) {
        SCOPED_TRACE(name);
        service.injectFault(kXrayApi, fault, 0);
        EXPECT_FALSE(test::waitFor(XrayBinaryManager::_fetchLatestRelease()).has_value());
        // Without this, the fault of one case would still be in place for the next.
        service.clearFaults();
    }
    // Nothing listening at all.
    qputenv("ZELMO_RELEASE_API_URL", "https://127.0.0.1:1");
    EXPECT_FALSE(test::waitFor(XrayBinaryManager::_fetchLatestRelease()).has_value());
}

TEST_F(EnginePreparationTest, SlowReleaseApiIsWaitedForWithinItsLimit) {
    releases().publishRelease(ReleaseState::kXrayRepository, QStringLiteral("v26.4.1"), kXrayAsset,
                              xrayArchive());
    // An answer after 1.5 seconds is slow but must still be accepted. The next test covers the
    // other side of the limit.
    service.injectFault(kXrayApi, Fault::delay(1500));
    EXPECT_TRUE(test::waitFor(XrayBinaryManager::_fetchLatestRelease()).has_value());
}

TEST_F(EnginePreparationTest, StalledReleaseApiGivesNoneAfterItsLimit) {
    releases().publishRelease(ReleaseState::kXrayRepository, QStringLiteral("v26.4.1"), kXrayAsset,
                              xrayArchive());
    // The service would answer only after a minute, so returning within 30 seconds shows that the
    // fetch gave up by itself.
    service.injectFault(kXrayApi, Fault::delay(60000));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(test::waitFor(XrayBinaryManager::_fetchLatestRelease()).has_value());
    EXPECT_LT(timer.elapsed(), 30000);
}

TEST_F(EnginePreparationTest, KnownLengthReportsAtMostOneEventPerPercent) {
    // With 1.5 MiB of bytes that do not shrink, the archive is large enough to arrive in many
    // chunks.
    const QByteArray archive = xrayArchive(randomBytes(1536 * 1024));
    const QList<ReleaseState::Delivery> deliveries = {ReleaseState::Delivery::whole,
                                                      ReleaseState::Delivery::piecesWithLength};
    for (const ReleaseState::Delivery delivery : deliveries) {
        SCOPED_TRACE(int(delivery));
        const QString path = releases().publishRelease(
            ReleaseState::kXrayRepository, QStringLiteral("v26.4.1"), kXrayAsset, archive, delivery);
        // The release is put together by hand, with the archive's real digest and size, so that
        // _download runs without asking the release API.
        const EngineRelease release{QStringLiteral("26.4.1"), service.url(path).toString(), sha256(archive),
                                    archive.size()};
        const QString target = tempFolder() + QStringLiteral("/zelmovpn_xray_26.4.1.zip");
        ProgressRecorder recorder;
        test::waitFor(XrayBinaryManager::_download(release, target, recorder.callback()));
        EXPECT_EQ(readFile(target), archive);
        // The second delivery downloads to the same path and must not find the first one's file
        // there.
        QFile::remove(target);

        const QList<SingboxProgress> events = recorder.downloading();
        // Equal counts mean that _download reports no stage other than "downloading".
        EXPECT_EQ(events.size(), recorder.events.size());
        ASSERT_GE(events.size(), 1);
        // Percent 0 to 100 makes 101 possible values.
        EXPECT_LE(events.size(), 101);
        // Starting at -1 lets an event at percent 0 pass. The check for a strictly greater percent
        // then rejects a second event in the same one: 0.253 and 0.258 would both be percent 25.
        int lastPercent = -1;
        for (const SingboxProgress &event : events) {
            ASSERT_TRUE(event.fraction.has_value());
            const int percent = int(std::floor(*event.fraction * 100));
            EXPECT_GT(percent, lastPercent);
            lastPercent = percent;
        }
        EXPECT_EQ(events.last().fraction, 1.0);
    }
}

TEST_F(EnginePreparationTest, UnknownLengthReportsOneEventWithoutFraction) {
    const QByteArray archive = xrayArchive(randomBytes(512 * 1024));
    const QList<ReleaseState::Delivery> deliveries = {ReleaseState::Delivery::withoutLength,
                                                      ReleaseState::Delivery::piecesWithoutLength};
    for (const ReleaseState::Delivery delivery : deliveries) {
        SCOPED_TRACE(int(delivery));
        releases().publishRelease(ReleaseState::kXrayRepository, QStringLiteral("v26.4.1"), kXrayAsset,
                                  archive, delivery);
        ProgressRecorder recorder;
        EXPECT_EQ(test::waitFor(XrayBinaryManager::ensureBinary(recorder.callback())),
                  XrayBinaryManager::exePath());
        // The exact list also shows that "downloading" came once, however many pieces arrived.
        EXPECT_EQ(recorder.stages(), (QStringList{"checking-version", "downloading", "extracting", "ready"}));
        EXPECT_FALSE(recorder.downloading().first().fraction.has_value());
        // Otherwise the second delivery would find the engine installed and download nothing.
        QDir(XrayBinaryManager::installDir()).removeRecursively();
    }
}

TEST_F(EnginePreparationTest, RedirectsAreFollowedOnlyWithinTheLimitAndOnlyToHttps) {
    const QByteArray archive = xrayArchive();
    const QString path = releases().publishRelease(ReleaseState::kXrayRepository, QStringLiteral("v26.4.1"),
                                                   kXrayAsset, archive);
    // The redirect leads to the same host, port and archive path; only the scheme is wrong, so
    // only that can be the reason for refusing it.
    service.addRoute("GET", QStringLiteral("/to-plain-http"), [&](const LocalRequest &) {
        LocalResponse response = LocalResponse::raw(302, {}, {});
        response.headers.append(
            {"Location", QStringLiteral("http://127.0.0.1:%1%2").arg(service.port()).arg(path).toUtf8()});
        return response;
    });
    struct Case {
        QString url;
        std::optional<QString> failure;
    };
    // Five redirects are the most that is allowed, so the cases with 5 and 6 stand on either side
    // of the limit.
    const QList<Case> cases = {
        {QStringLiteral("/redirect/1") + path, std::nullopt},
        {QStringLiteral("/redirect/5") + path, std::nullopt},
        {QStringLiteral("/redirect/6") + path, QStringLiteral("Too many redirects (more than 5)")},
        {QStringLiteral("/to-plain-http"),
         QStringLiteral("Redirect to a non-HTTPS address refused: http://127.0.0.1:%1%2")
             .arg(service.port())
             .arg(path)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // The request counts below are meant per case.
        service.clearRequests();
        releases().latestRecord(ReleaseState::kXrayRepository)["assets"][0]["browser_download_url"] =
            c.url.toStdString();
        try {
            test::waitFor(XrayBinaryManager::ensureBinary());
            // Getting here in a case that should fail is an error in itself, since no exception
            // was thrown.
            EXPECT_FALSE(c.failure) << "no failure";
            EXPECT_EQ(service.requestCount(path), 1);
        } catch (const SingboxDownloadException &error) {
            // An unexpected exception in a case that should succeed is compared with "(success)",
            // so it fails and prints its message.
            EXPECT_EQ(error.message(), c.failure.value_or(QStringLiteral("(success)")));
            // A refused chain must stop before the archive itself is requested.
            EXPECT_EQ(service.requestCount(path), 0);
        }
        // Whether the case succeeded or failed, no archive may stay behind in the temporary
        // folder.
        EXPECT_TRUE(temporaryArchives().isEmpty());
        QDir(XrayBinaryManager::installDir()).removeRecursively();
    }
}

TEST_F(EnginePreparationTest, OverlappingCallsShareOnePreparation) {
    const QString xrayPath = releases().publishRelease(
        ReleaseState::kXrayRepository, QStringLiteral("v26.4.1"), kXrayAsset,
        xrayArchive(randomBytes(256 * 1024)), ReleaseState::Delivery::piecesWithLength);
    const QString singboxPath = releases().publishRelease(
        ReleaseState::kSingboxRepository, QStringLiteral("v1.14.2"),
        QStringLiteral("sing-box-1.14.2-windows-amd64.zip"), singboxArchive(QStringLiteral("1.14.2")));

    ProgressRecorder first;
    ProgressRecorder second;
    ProgressRecorder singbox;
    // A QCoro task starts running when its function is called, not when it is waited for. All four
    // calls are therefore under way before the first wait.
    std::vector<QCoro::Task<QString>> calls;
    calls.push_back(XrayBinaryManager::ensureBinary(first.callback()));
    calls.push_back(XrayBinaryManager::ensureBinary(second.callback()));
    calls.push_back(XrayBinaryManager::ensureBinary()); // the latency engine's way: no callback
    calls.push_back(SingboxBinaryManager::ensureBinary(singbox.callback()));
    // Results are collected in the order of the calls, whichever preparation ends first.
    QStringList results;
    for (QCoro::Task<QString> &call : calls)
        results.append(test::waitFor(std::move(call)));

    EXPECT_EQ(results, (QStringList{XrayBinaryManager::exePath(), XrayBinaryManager::exePath(),
                                    XrayBinaryManager::exePath(), SingboxBinaryManager::exePath()}));
    // Three Xray calls make one API request and one download. The sing-box call gets its own
    // download, so sharing is per engine.
    EXPECT_EQ(service.requestCount(kXrayApi), 1);
    EXPECT_EQ(service.requestCount(xrayPath), 1);
    EXPECT_EQ(service.requestCount(singboxPath), 1);
    // Only the first caller is sure to hear the opening stage; one that joins later may have
    // missed it, so the second is not checked for it.
    EXPECT_EQ(first.stages().first(), QStringLiteral("checking-version"));
    EXPECT_EQ(first.stages().last(), QStringLiteral("ready"));
    // The caller that joined hears the rest of the shared preparation.
    ASSERT_FALSE(second.events.isEmpty());
    EXPECT_EQ(second.stages().last(), QStringLiteral("ready"));
    EXPECT_TRUE(second.stages().contains(QStringLiteral("extracting")));
    EXPECT_EQ(singbox.stages().last(), QStringLiteral("ready"));

    // Once it has ended, a new call prepares (here: finds the installed copy) by itself.
    EXPECT_EQ(test::waitFor(XrayBinaryManager::ensureBinary()), XrayBinaryManager::exePath());
    // The count is still 1 after the extra call, which shows that the archive was not fetched
    // again.
    EXPECT_EQ(service.requestCount(xrayPath), 1);
}

TEST_F(EnginePreparationTest, OverlappingCallsShareAFailure) {
    // The published file is no zip, so the preparation that both calls share cannot succeed.
    releases().publishRelease(ReleaseState::kXrayRepository, QStringLiteral("v26.4.1"), kXrayAsset,
                              "not a zip archive");
    std::vector<QCoro::Task<QString>> calls;
    calls.push_back(XrayBinaryManager::ensureBinary());
    calls.push_back(XrayBinaryManager::ensureBinary());
    QStringList messages;
    for (QCoro::Task<QString> &call : calls) {
        // The try is inside the loop, so that the first failure does not keep the second call from
        // being waited for.
        try {
            test::waitFor(std::move(call));
        } catch (const SingboxDownloadException &error) {
            messages.append(error.message());
        }
    }
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], messages[1]);
    // Two failures from one request: the second caller was given the first one's result and did
    // not run a preparation of its own.
    EXPECT_EQ(service.requestCount(kXrayApi), 1);

    // The failure is not kept: the next call tries again.
    releases().publishRelease(ReleaseState::kXrayRepository, QStringLiteral("v26.4.1"), kXrayAsset,
                              xrayArchive());
    EXPECT_EQ(test::waitFor(XrayBinaryManager::ensureBinary()), XrayBinaryManager::exePath());
    // One request belongs to the failed preparation and one to the retry.
    EXPECT_EQ(service.requestCount(kXrayApi), 2);
}
