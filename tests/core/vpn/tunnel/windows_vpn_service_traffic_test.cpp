// Traffic figures of a running tunnel, read from Xray's statistics once a second.
#include "tunnel_fixture.h"

#include "core/common/http_client.h"
#include "core/vpn/engine_preparation.h"
#include "core/vpn/singbox_binary_manager.h"
#include "core/vpn/xray_binary_manager.h"
#include "support/daily_log.h"
#include "support/installed_engines.h"
#include "support/test_program.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using Traffic = TunnelTest;

// 2 MiB, or 2097152 bytes. The tests compare the peak rate with a quarter of it, 524288.
constexpr qsizetype kDownloadSize = 2 * 1024 * 1024;
const QString kReadFailed = QStringLiteral("[stats] tunnel traffic read failed: Xray stats read failed");

// A download from the local service through sing-box's proxy port, as any program on the
// machine would send it into the tunnel.
void downloadThroughTheTunnel(LocalService &local) {
    local.addRoute("GET", QStringLiteral("/__download"), [](const LocalRequest &) {
        return LocalResponse::raw(200, QByteArray(kDownloadSize, 'z'), "application/octet-stream");
    });
    HttpRequest request;
    request.url = local.url(QStringLiteral("/__download"));
    // The request enters at sing-box and leaves through Xray, whose counters are the source of the
    // samples. A direct request would leave the rates unchanged.
    request.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 2080);
    request.connectTimeout = std::chrono::seconds(5);
    request.headTimeout = std::chrono::seconds(10);
    const HttpResponse response = test::waitFor(HttpClient::send(request));
    // A failed assertion returns from this helper only; the calling test goes on to its own
    // checks.
    ASSERT_EQ(response.status, 200);
    ASSERT_EQ(response.body.size(), kDownloadSize);
}

// The highest download rate seen: the download takes well under a second, so one sample carries
// most of it.
qint64 peakDownload(const QList<VpnStats> &samples) {
    // Starting from zero makes an empty list give 0, so the function can be polled before a sample
    // has arrived.
    qint64 peak = 0;
    for (const VpnStats &sample : samples)
        peak = std::max(peak, sample.download);
    return peak;
}

TEST_F(Traffic, RatesFollowWhatPassesThroughTheTunnel) {
    connectAndWait();
    // A rate is the difference between two readings. Waiting for the second sample ensures that
    // the download is measured against an earlier reading and not swallowed by the first, which is
    // reported as zero.
    ASSERT_TRUE(test::waitUntil([&] { return samples().size() >= 2; }, 5000));
    EXPECT_EQ(samples().first(), VpnStats::zero) << "the first reading has nothing to compare with";

    downloadThroughTheTunnel(local);
    // The download may fall across a tick. Split evenly, each sample would carry about half of it,
    // still above the quarter asked for here.
    ASSERT_TRUE(test::waitUntil([&] { return peakDownload(samples()) >= kDownloadSize / 4; }, 5000))
        << described().join(", ").toStdString();
    bool uploaded = false;
    for (const VpnStats &sample : samples())
        uploaded = uploaded || sample.upload > 0;
    EXPECT_TRUE(uploaded) << "the request and the TLS handshake count as upload";
    EXPECT_EQ(daily_log::count(QStringLiteral("WARN"), kReadFailed), 0);
}

TEST_F(Traffic, AFailingPeriodIsLoggedOnceAndAgainAfterASuccess) {
    connectAndWait();
    ASSERT_TRUE(test::waitUntil([&] { return samples().size() >= 2; }, 5000));

    // The engine file is replaced by one whose statistics client always fails; the running Xray
    // keeps its own copy of the file.
    const QString xray = installed_engines::xrayPath();
    const QString original = xray + QStringLiteral(".original");
    const QString failing = xray + QStringLiteral(".failing");
    // The working engine is kept aside because the swaps below replace the installed file, and the
    // test needs it back for the successful period.
    ASSERT_TRUE(QFile::copy(xray, original));
    {
        QFile script(failing);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 1\n");
    }
    // The script needs the execute permission; a file created by QFile does not have it by
    // default.
    QFile::setPermissions(failing, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The rename exchanges the directory entry in one step, so a tick never finds the file missing
    // or half written, and the running Xray keeps the old file. The rename uses up its source,
    // hence the extra copy: the failing script is swapped in twice.
    const auto swapIn = [&](const QString &replacement) {
        const QString copy = replacement + QStringLiteral(".copy");
        // QFile::copy refuses to overwrite, so a leftover copy has to go first.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(replacement, copy));
        ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(xray).constData()), 0);
    };

    swapIn(failing);
    const qsizetype before = samples().size();
    test::runFor(3600);
    EXPECT_EQ(daily_log::count(QStringLiteral("WARN"), kReadFailed), 1) << "three failing ticks, one line";
    // One sample is allowed for a read that had already begun when the file was swapped.
    EXPECT_LE(samples().size(), before + 1) << "a failed tick sends no sample";

    swapIn(original);
    const qsizetype failedCount = samples().size();
    // A new sample proves that a read has succeeded, which ends the failing period and lets the
    // next failure be logged again.
    ASSERT_TRUE(test::waitUntil([&] { return samples().size() > failedCount; }, 5000));
    swapIn(failing);
    EXPECT_TRUE(daily_log::waitFor(QStringLiteral("WARN"), kReadFailed, 2, 5000));
    test::runFor(1500);
    // More failing ticks have passed by now, and the second period has still added just one line
    // to the first.
    EXPECT_EQ(daily_log::count(QStringLiteral("WARN"), kReadFailed), 2);
    EXPECT_TRUE(statuses().endsWith(VpnStatus::connected))
        << "a failing statistics client leaves the tunnel up";
}

TEST_F(Traffic, ATunnelOnTheShippedEnginesReportsTrafficToo) {
    // No installed engines, only the copies shipped beside the executable.
    ASSERT_TRUE(QDir(XrayBinaryManager::installDir()).removeRecursively());
    ASSERT_TRUE(QDir(SingboxBinaryManager::_installDir()).removeRecursively());
    QTemporaryDir shipped;
    for (const QString &name : {QStringLiteral("xray.exe"), QStringLiteral("sing-box.exe")})
        ASSERT_TRUE(QFile::copy(test_program::path(name), QDir(shipped.path()).filePath(name)));
    // This setting is static and outlives the service, so it is put back to an empty path at the
    // end of the test.
    EnginePreparation::setShippedEnginesDirForTesting(shipped.path());

    connectAndWait();
    // Copies that are already there are used without any installation, so no progress is reported.
    EXPECT_EQ(progressCount(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return samples().size() >= 2; }, 5000));
    downloadThroughTheTunnel(local);
    EXPECT_TRUE(test::waitUntil([&] { return peakDownload(samples()) >= kDownloadSize / 4; }, 5000));
    EXPECT_EQ(daily_log::count(QStringLiteral("WARN"), kReadFailed), 0);

    // The engines must end before the folder they were started from is deleted, which happens when
    // the temporary directory goes out of scope.
    service->dispose();
    EnginePreparation::setShippedEnginesDirForTesting(QString());
}

} // namespace
