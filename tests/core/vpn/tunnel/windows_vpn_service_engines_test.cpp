// Engines that are not installed yet: prepared from the release host during the connect, with
// their progress on the service's progress stream.
#include "tunnel_fixture.h"

#include "core/common/detached_task.h"
#include "core/vpn/engine_preparation.h"
#include "core/vpn/engines_ahead.h"
#include "core/vpn/singbox_binary_manager.h"
#include "core/vpn/singbox_download_exception.h"
#include "core/vpn/xray_binary_manager.h"
#include "local_service/zip_archive.h"
#include "support/task_failure.h"
#include "support/test_program.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray programBytes(const QString &name) {
    QFile file(test_program::path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Preparation : public TunnelTest {
protected:
    void SetUp() override {
        TunnelTest::SetUp();
        ASSERT_TRUE(QDir(XrayBinaryManager::installDir()).removeRecursively());
        ASSERT_TRUE(QDir(SingboxBinaryManager::_installDir()).removeRecursively());
        EnginePreparation::setShippedEnginesDirForTesting(emptyShipped.path());
        setEnv("ZELMO_RELEASE_API_URL", local.baseUrl().toString().toUtf8());
        setEnv("ZELMO_RELEASE_DOWNLOAD_URL", local.baseUrl().toString().toUtf8());
    }
    void TearDown() override {
        EnginePreparation::setShippedEnginesDirForTesting(QString());
        TunnelTest::TearDown();
    }

    void publishEngines() {
        local.releases().publishRelease(
            ReleaseState::kXrayRepository, QStringLiteral("v26.4.1"), QStringLiteral("Xray-windows-64.zip"),
            zip_archive::build({{QStringLiteral("xray.exe"), programBytes(QStringLiteral("xray.exe"))},
                                {QStringLiteral("wintun.dll"), "stand-in WinTun driver"}}));
        local.releases().publishRelease(
            ReleaseState::kSingboxRepository, QStringLiteral("v1.13.17"),
            QStringLiteral("sing-box-1.13.17-windows-amd64.zip"),
            zip_archive::build({{QStringLiteral("sing-box-1.13.17-windows-amd64/sing-box.exe"),
                                 programBytes(QStringLiteral("sing-box.exe"))}}));
    }

    // The stages the progress reports went through, each run of one stage once.
    QStringList stages() const {
        QStringList seen;
        for (const ServiceEvent &event : events) {
            if (event.kind == ServiceEvent::Kind::progress &&
                (seen.isEmpty() || seen.last() != event.progress.stage))
                seen.append(event.progress.stage);
        }
        return seen;
    }

    QTemporaryDir emptyShipped;
};

const QString kXrayReleaseApi = QStringLiteral("/repos/XTLS/Xray-core/releases/latest");
const QString kSingboxReleaseApi = QStringLiteral("/repos/SagerNet/sing-box/releases/latest");
// Xray's steps, then sing-box's, each downloading in several steps.
const QStringList kBothDownloaded{QStringLiteral("checking-version"), QStringLiteral("downloading"),
                                  QStringLiteral("extracting"),       QStringLiteral("ready"),
                                  QStringLiteral("checking-version"), QStringLiteral("downloading"),
                                  QStringLiteral("extracting"),       QStringLiteral("ready")};

TEST_F(Preparation, ProgressOfBothEnginesComesBeforeTheTunnelIsUp) {
    publishEngines();
    connectAndWait();
    EXPECT_EQ(stages(), kBothDownloaded);
    const QStringList seen = described();
    EXPECT_EQ(seen.first(), QStringLiteral("connecting"));
    EXPECT_GT(seen.indexOf(QStringLiteral("connected")), seen.lastIndexOf(QStringLiteral("progress ready")));
    EXPECT_GT(progressCount(), 8) << "the downloads report their fractions";
    EXPECT_TRUE(QFile::exists(XrayBinaryManager::exePath()));
    EXPECT_TRUE(QFile::exists(SingboxBinaryManager::exePath()));
}

TEST_F(Preparation, APreparationLeftByADisconnectReportsToTheNextConnectOnly) {
    publishEngines();
    // The Xray archive answers late, so the preparation is still under way at the disconnect.
    local.injectFault(QStringLiteral("/XTLS/Xray-core/releases/download/*"), Fault::delay(1500));
    detached::start(service->connect(endpoint(), SplitTunnelConfig()));
    ASSERT_TRUE(test::waitUntil([&] { return progressCount() > 0; }, 5000));
    test::waitFor(service->disconnect());
    const int beforeSecond = int(events.size());

    connectAndWait();
    QStringList afterDisconnect;
    for (qsizetype i = beforeSecond; i < events.size(); ++i)
        afterDisconnect.append(events[i].describe());
    // The second connect's own events only: connecting first, and each progress report once.
    ASSERT_FALSE(afterDisconnect.isEmpty());
    EXPECT_EQ(afterDisconnect.first(), QStringLiteral("connecting"))
        << afterDisconnect.join(", ").toStdString();
    for (qsizetype i = beforeSecond + 1; i < events.size(); ++i) {
        const ServiceEvent &previous = events[i - 1];
        const ServiceEvent &event = events[i];
        if (event.kind != ServiceEvent::Kind::progress || previous.kind != ServiceEvent::Kind::progress)
            continue;
        EXPECT_FALSE(previous.progress.stage == event.progress.stage &&
                     previous.progress.fraction == event.progress.fraction)
            << "reported twice: " << event.describe().toStdString();
    }
}

TEST_F(Preparation, AnEngineThatCannotBeDownloadedFailsTheConnect) {
    // Nothing published: the release API answers 404, and so does the pinned archive's path.
    const std::exception_ptr failure = test::failureOf(service->connect(endpoint(), SplitTunnelConfig()));
    EXPECT_THROW(test::rethrow(failure), SingboxDownloadException);
    const QStringList seen = described();
    EXPECT_EQ(seen.first(), QStringLiteral("connecting"));
    EXPECT_EQ(seen.last(), QStringLiteral("error"));
    EXPECT_TRUE(seen.contains(QStringLiteral("progress checking-version")));
    expectNothingLeft({});
}

// Begun ahead and still downloading when the connect comes: the connect joins it, hears its
// progress from then on, and nothing is fetched twice.
TEST_F(Preparation, APreparationBegunAheadIsJoinedAndNotRepeated) {
    publishEngines();
    local.injectFault(QStringLiteral("/XTLS/Xray-core/releases/download/*"), Fault::delay(600), 1);
    EnginesAhead ahead = EnginesAhead::start();
    ASSERT_TRUE(test::waitUntil([&] { return local.requestCount(kXrayReleaseApi) == 1; }, 5000));
    test::runFor(100);
    EXPECT_TRUE(events.isEmpty()) << "nothing reaches the service's streams before its connect";

    test::waitFor(service->connect(endpoint(), SplitTunnelConfig(), std::move(ahead)));
    ASSERT_TRUE(waitForStatus(VpnStatus::connected)) << described().join(", ").toStdString();
    EXPECT_EQ(described().first(), QStringLiteral("connecting"));
    // Xray's latest report before the join comes first, then everything after it.
    EXPECT_EQ(stages(), kBothDownloaded);
    EXPECT_EQ(local.requestCount(kXrayReleaseApi), 1);
    EXPECT_EQ(local.requestCount(kSingboxReleaseApi), 1);
}

// Abandoned while Xray's archive is still on its way (nobody will connect): that download ends by
// itself, sing-box's preparation never begins, and a connect handed it anyway prepares afresh.
TEST_F(Preparation, AnAbandonedPreparationBeginsNothingMore) {
    publishEngines();
    local.injectFault(QStringLiteral("/XTLS/Xray-core/releases/download/*"), Fault::delay(3000), 1);
    EnginesAhead ahead = EnginesAhead::start();
    ASSERT_TRUE(test::waitUntil([&] { return local.requestCount(kXrayReleaseApi) == 1; }, 5000));
    EnginesAhead copy = ahead;
    copy.abandon();
    EXPECT_TRUE(ahead.abandoned()) << "every copy sees it";
    ASSERT_TRUE(test::waitUntil([&] { return ahead.settled(); }, 20000));
    EXPECT_TRUE(QFile::exists(XrayBinaryManager::exePath())) << "the download under way ended by itself";
    EXPECT_EQ(local.requestCount(kSingboxReleaseApi), 0);
    EXPECT_FALSE(QFile::exists(SingboxBinaryManager::exePath()));

    test::waitFor(service->connect(endpoint(), SplitTunnelConfig(), std::move(ahead)));
    ASSERT_TRUE(waitForStatus(VpnStatus::connected)) << described().join(", ").toStdString();
    EXPECT_EQ(local.requestCount(kSingboxReleaseApi), 1);
}

// Ended before the connect comes: the connect takes its outcome as it stands. A failure is the
// connect's failure, without a second try and without sing-box's preparation, as when the connect
// had prepared Xray itself; the next connect prepares afresh.
TEST_F(Preparation, AFailedPreparationBegunAheadIsTheConnectsFailure) {
    EnginesAhead ahead = EnginesAhead::start();
    ASSERT_TRUE(test::waitUntil([&] { return local.requestCount(kXrayReleaseApi) == 1; }, 5000));
    // Ended well before the connect: the release host answers at once.
    test::runFor(1000);
    publishEngines();

    const std::exception_ptr failure =
        test::failureOf(service->connect(endpoint(), SplitTunnelConfig(), std::move(ahead)));
    EXPECT_THROW(test::rethrow(failure), SingboxDownloadException);
    EXPECT_EQ(described().first(), QStringLiteral("connecting"));
    EXPECT_EQ(described().last(), QStringLiteral("error"));
    EXPECT_EQ(local.requestCount(kXrayReleaseApi), 1);
    EXPECT_EQ(local.requestCount(kSingboxReleaseApi), 0);
    expectNothingLeft({});

    connectAndWait();
    EXPECT_EQ(local.requestCount(kXrayReleaseApi), 2);
    EXPECT_EQ(local.requestCount(kSingboxReleaseApi), 1);
}

} // namespace
