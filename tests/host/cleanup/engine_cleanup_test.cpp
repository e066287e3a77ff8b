// The clean-up of leftover engines against real processes: stand-in engines, a process that is
// not an engine, and process-id files of every kind.
#include "host/linux/engine_cleanup.h"

#include "support/leftover_engine.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

class EngineCleanup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(engineFolder));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
    }

    // A long-running process that is not an engine.
    static std::unique_ptr<QProcess> startBystander() {
        // The sleep is bounded to a minute, and QProcess kills a child that still runs when it is
        // destroyed, so an early test failure leaves nothing behind.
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
    auto engine = leftover_engine::start(elsewhere);
    auto bystander = startBystander();
    QTemporaryDir victim;
    leftover_engine::writeFile(victim.filePath("keep"), "x");

    // The trailing line end must be tolerated, while the other tests show that further text after
    // the number is not.
    leftover_engine::writeFile(pidFile("xray.pid"), QByteArray::number(engine->processId()) + "\r\n");
    leftover_engine::writeFile(pidFile("singbox.pid"), QByteArray::number(bystander->processId()));
    // The text starts with digits, so a lenient parser would read 12, and a shell would run the
    // rest. The file in the victim folder shows whether that happened.
    leftover_engine::writeFile(pidFile("ping.pid"), "12; rm -rf " + victim.path().toUtf8());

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
    auto engine = leftover_engine::start(elsewhere);
    const QByteArray id = QByteArray::number(engine->processId());
    // Several texts hold the live engine's id in a form that must not count. The minus sign
    // matters most: on POSIX a negative id addresses a whole process group. The eleven-digit
    // number does not fit in 32 bits.
    const QByteArray texts[] = {"",     "   ",         "-" + id,  "+" + id, id + " 1",
                                "0x1f", "12345678901", id + ".0", "abc"};
    for (const QByteArray &text : texts) {
        // Written anew on each pass, because the clean-up deletes the file every time.
        leftover_engine::writeFile(pidFile("xray.pid"), text);
        cleanUpEngineProcesses(engineFolder);
        EXPECT_FALSE(QFileInfo::exists(pidFile("xray.pid"))) << text.toStdString();
        EXPECT_TRUE(engine->isRunning()) << text.toStdString();
    }
}

TEST_F(EngineCleanup, AProcessStartedAfterTheFileWasWrittenIsNotTheOneItNamed) {
    auto engine = leftover_engine::start(elsewhere);
    leftover_engine::writeFile(pidFile("singbox.pid"), QByteArray::number(engine->processId()));
    QFile file(pidFile("singbox.pid"));
    // Opened for reading and writing because write-only would truncate the file and lose the id;
    // setting the time needs an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Process ids are reused. With the file dated an hour back, the engine started just now is
    // newer than the file, so the id must have belonged to some earlier process.
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();

    cleanUpEngineProcesses(engineFolder);
    EXPECT_TRUE(engine->isRunning());
    EXPECT_FALSE(QFileInfo::exists(pidFile("singbox.pid")));
}

TEST_F(EngineCleanup, EnginesWhoseCommandLineNamesTheFolderAreEnded) {
    auto inFolder = leftover_engine::start(engineFolder);
    const QString oldName = root.filePath("Korvane");
    QDir().mkpath(oldName);
    auto oldProduct = leftover_engine::start(oldName);
    auto unrelated = leftover_engine::start(elsewhere);

    // Only the current folder is passed in and no process-id file exists, so the clean-up has to
    // know the older name by itself and match it regardless of case.
    cleanUpEngineProcesses(engineFolder);

    EXPECT_TRUE(inFolder->waitForExit(5000));
    EXPECT_TRUE(oldProduct->waitForExit(5000)) << "matched in any case";
    EXPECT_TRUE(unrelated->isRunning()) << "an engine that names neither stays";
}

TEST_F(EngineCleanup, ANonEngineNamingTheFolderStays) {
    // Its own image and its command line both name the folder; it is still not an engine.
    const QString helper = QDir(engineFolder).filePath("zelmovpn-helper");
    ASSERT_TRUE(QFile::copy("/bin/sleep", helper));
    // The copy needs the owner's execute bit, or it could not be started below.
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
    // The environment belongs to the whole process, so the value set here would reach later tests
    // if it stayed.
    qputenv("TEMP", root.path().toUtf8());
    EXPECT_EQ(engineTempFolder(), QDir(root.path()).filePath("zelmovpn"));
    qunsetenv("TEMP");
    EXPECT_EQ(engineTempFolder(), QDir(QDir::tempPath()).filePath("zelmovpn"));
    qputenv("TEMP", saved);
}

} // namespace
