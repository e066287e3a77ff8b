#include "core/system/engine_process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Runs the system's sleep under the given file name, so the process's image carries that name.
class NamedSleeper {
public:
    explicit NamedSleeper(const QString &name) {
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        const QString copy = _folder.filePath(name);
        if (sleep.isEmpty() || !QFile::copy(sleep, copy))
            return;
        _process.start(copy, {QStringLiteral("30")});
        _process.waitForStarted();
    }
    ~NamedSleeper() {
        _process.kill();
        _process.waitForFinished();
    }
    qint64 processId() const { return _process.processId(); }

private:
    QTemporaryDir _folder;
    QProcess _process;
};

} // namespace

TEST(EngineProcess, OnlyTheEngineImagesAreEngines) {
    struct Case {
        QString name;
        bool engine;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("xray.exe"), true},     {QStringLiteral("sing-box.exe"), true},
        {QStringLiteral("XRAY.EXE"), true},     {QStringLiteral("xray"), false},
        {QStringLiteral("notxray.exe"), false}, {QStringLiteral("sing-box.exe.bak"), false},
    };
    for (const Case &c : cases) {
        NamedSleeper sleeper(c.name);
        ASSERT_GT(sleeper.processId(), 0) << c.name.toStdString();
        EXPECT_EQ(EngineProcess::imageName(sleeper.processId()), c.name);
        EXPECT_EQ(EngineProcess::isEngine(sleeper.processId()), c.engine) << c.name.toStdString();
    }
}

TEST(EngineProcess, NoSuchProcessIsNoEngine) {
    for (const qint64 processId : {qint64(0), qint64(-1), qint64(99999999)}) {
        EXPECT_EQ(EngineProcess::imageName(processId), std::nullopt) << processId;
        EXPECT_FALSE(EngineProcess::isEngine(processId)) << processId;
    }
    EXPECT_FALSE(EngineProcess::isEngine(QCoreApplication::applicationPid()));
}

TEST(EngineProcess, AnEngineCountsAsStartedOnlyByALaterMoment) {
    NamedSleeper engine(QStringLiteral("xray.exe"));
    NamedSleeper other(QStringLiteral("notxray.exe"));
    ASSERT_GT(engine.processId(), 0);
    ASSERT_GT(other.processId(), 0);
    const std::optional<QDateTime> started = EngineProcess::startTime(engine.processId());
    ASSERT_TRUE(started);
    EXPECT_LE(*started, QDateTime::currentDateTimeUtc());

    const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QDateTime inAnHour = QDateTime::currentDateTimeUtc().addSecs(3600);
    EXPECT_TRUE(EngineProcess::isEngineStartedBy(engine.processId(), inAnHour));
    EXPECT_FALSE(EngineProcess::isEngineStartedBy(engine.processId(), hourAgo));
    EXPECT_FALSE(EngineProcess::isEngineStartedBy(engine.processId(), QDateTime()));
    EXPECT_FALSE(EngineProcess::isEngineStartedBy(other.processId(), inAnHour)) << "not an engine";
    for (const qint64 processId : {qint64(0), qint64(-1), qint64(99999999)}) {
        EXPECT_EQ(EngineProcess::startTime(processId), std::nullopt) << processId;
        EXPECT_FALSE(EngineProcess::isEngineStartedBy(processId, inAnHour)) << processId;
    }
}
