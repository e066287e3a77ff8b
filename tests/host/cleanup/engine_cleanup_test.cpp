// The clean-up of leftover engines against real processes: stand-in engines, a process that is
// not an engine, and process-id files of every kind.
#include "host/linux/engine_cleanup.h"

#include "standins/engines/engine_documents.h"
#include "support/free_ports.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

using namespace engine_documents;

namespace {

void writeText(const QString &path, const QByteArray &text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

class EngineCleanup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(engineFolder));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
    }

    // A stand-in Xray whose configuration lies in folder (its path is on the command line).
    std::unique_ptr<RunningProgram> startEngine(const QString &folder) {
        const QString config = QDir(folder).filePath("xray_config.json");
        writeText(config,
                  QByteArray::fromStdString(
                      xrayProxyDocument(freeLoopbackPort(), std::nullopt, freedomOutbound("proxy")).dump()));
        auto engine =
            std::make_unique<RunningProgram>("xray.exe", QStringList{"run", "-config", config}, folder);
        EXPECT_TRUE(engine->started());
        return engine;
    }

    // A long-running process that is not an engine.
    static std::unique_ptr<QProcess> startBystander() {
        auto process = std::make_unique<QProcess>();
        process->start("sleep", {"60"});
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    QString pidFile(const char *name) const { return QDir(engineFolder).filePath(name); }

    QTemporaryDir root;
    // As the app names it: TEMP joined with "zelmovpn".
    QString engineFolder = root.filePath("temp/zelmovpn");
    QString elsewhere = root.filePath("other");
};

TEST_F(EngineCleanup, EngineNamedByAProcessIdFileIsEndedAndEveryFileDeleted) {
    // Configured outside the engine folder, so only its process-id file names it.
    auto engine = startEngine(elsewhere);
    auto bystander = startBystander();
    QTemporaryDir victim;
    writeText(victim.filePath("keep"), "x");

    writeText(pidFile("xray.pid"), QByteArray::number(engine->processId()) + "\r\n");
    writeText(pidFile("singbox.pid"), QByteArray::number(bystander->processId()));
    writeText(pidFile("ping.pid"), "12; rm -rf " + victim.path().toUtf8());

    cleanUpEngineProcesses(engineFolder);

    EXPECT_TRUE(engine->waitForExit(5000)) << "the leftover engine is ended";
    EXPECT_EQ(bystander->state(), QProcess::Running) << "a process that is not an engine stays";
    EXPECT_TRUE(QFileInfo::exists(victim.filePath("keep"))) << "the file's text never runs";
    for (const char *name : {"xray.pid", "singbox.pid", "ping.pid"})
        EXPECT_FALSE(QFileInfo::exists(pidFile(name))) << name;
    bystander->kill();
    bystander->waitForFinished();
}

TEST_F(EngineCleanup, FilesThatNameNoEngineAreOnlyDeleted) {
    auto engine = startEngine(elsewhere);
    const QByteArray id = QByteArray::number(engine->processId());
    const QByteArray texts[] = {"",     "   ",         "-" + id,  "+" + id, id + " 1",
                                "0x1f", "12345678901", id + ".0", "abc"};
    for (const QByteArray &text : texts) {
        writeText(pidFile("xray.pid"), text);
        cleanUpEngineProcesses(engineFolder);
        EXPECT_FALSE(QFileInfo::exists(pidFile("xray.pid"))) << text.toStdString();
        EXPECT_TRUE(engine->isRunning()) << text.toStdString();
    }
}

TEST_F(EngineCleanup, AProcessStartedAfterTheFileWasWrittenIsNotTheOneItNamed) {
    auto engine = startEngine(elsewhere);
    writeText(pidFile("singbox.pid"), QByteArray::number(engine->processId()));
    QFile file(pidFile("singbox.pid"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();

    cleanUpEngineProcesses(engineFolder);
    EXPECT_TRUE(engine->isRunning());
    EXPECT_FALSE(QFileInfo::exists(pidFile("singbox.pid")));
}

TEST_F(EngineCleanup, EnginesWhoseCommandLineNamesTheFolderAreEnded) {
    auto inFolder = startEngine(engineFolder);
    const QString oldName = root.filePath("Korvane");
    QDir().mkpath(oldName);
    auto oldProduct = startEngine(oldName);
    auto unrelated = startEngine(elsewhere);

    cleanUpEngineProcesses(engineFolder);

    EXPECT_TRUE(inFolder->waitForExit(5000));
    EXPECT_TRUE(oldProduct->waitForExit(5000)) << "matched in any case";
    EXPECT_TRUE(unrelated->isRunning()) << "an engine that names neither stays";
}

TEST_F(EngineCleanup, ANonEngineNamingTheFolderStays) {
    // Its own image and its command line both name the folder; it is still not an engine.
    const QString helper = QDir(engineFolder).filePath("zelmovpn-helper");
    ASSERT_TRUE(QFile::copy("/bin/sleep", helper));
    QFile::setPermissions(helper, QFile::permissions(helper) | QFileDevice::ExeOwner);
    QProcess bystander;
    bystander.start(helper, {"60"});
    ASSERT_TRUE(bystander.waitForStarted());
    cleanUpEngineProcesses(engineFolder);
    EXPECT_EQ(bystander.state(), QProcess::Running);
    bystander.kill();
    bystander.waitForFinished();
}

TEST_F(EngineCleanup, TheFolderIsTempJoinedWithZelmovpn) {
    const QByteArray saved = qgetenv("TEMP");
    qputenv("TEMP", root.path().toUtf8());
    EXPECT_EQ(engineTempFolder(), QDir(root.path()).filePath("zelmovpn"));
    qunsetenv("TEMP");
    EXPECT_EQ(engineTempFolder(), QDir(QDir::tempPath()).filePath("zelmovpn"));
    qputenv("TEMP", saved);
}

} // namespace
