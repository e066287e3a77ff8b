#pragma once

#include "core/vpn/engine_release.h"
#include "core/vpn/singbox_progress.h"
#include "local_service/local_service.h"
#include "local_service/zip_archive.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// The progress events one caller saw.
class ProgressRecorder {
public:
    EngineProgressCallback callback();
    QList<SingboxProgress> events;
    QStringList stages() const;
    QList<SingboxProgress> downloading() const;
    // Runs at every event (for looking at the files while a download goes on).
    std::function<void(const SingboxProgress &)> onEvent;
};

// A local release host the engine managers are pointed at, a shipped "engines" folder of the
// test's own, and clean engine and temporary folders around each test.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ReleaseState &releases() { return service.releases(); }

    // The engine folders' common parent and the test process's temporary folder.
    static QString localAppData();
    static QString tempFolder();
    // Every "zelmovpn_*" file left in the temporary folder.
    static QStringList temporaryArchives();

    QString shippedFolder() const { return _shipped->path(); }

    // Every file below the test process's own root (home, data and temporary folders), with its
    // content's digest.
    static QMap<QString, QString> filesUnderTestRoot();

    static void writeFile(const QString &path, const QByteArray &content);
    static QByteArray readFile(const QString &path);
    static QString sha256(const QByteArray &bytes);
    // Random bytes: archives of them do not shrink, so downloads come in many chunks.
    static QByteArray randomBytes(qsizetype size);

    // The standard contents of the release archives.
    static QByteArray xrayArchive(const QByteArray &exe = "xray stand-in",
                                  const QByteArray &wintun = "wintun stand-in");
    static QByteArray singboxArchive(const QString &version, const QByteArray &exe = "sing-box stand-in");

    LocalService service;

private:
    std::unique_ptr<QTemporaryDir> _shipped;
};
