/*
 * Tests where the data and logs folders are placed and how the contents of an earlier folder are
 * brought over. The base is APPDATA, then HOME, then the current folder, read again on each call,
 * and both the Korvane and ZelmoVPN folders are looked for under it. The first request in a
 * process copies the earlier folder if the current one does not exist yet; the attempt counts even
 * when it finds nothing or fails. Tests build folders on disk, call appDataDir and compare the
 * results, often through snapshots.
 */
#include "core/common/app_error.h"
#include "core/storage/app_paths.h"

#include "support/file_size_limit.h"
#include "support/task_failure.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

namespace {

// The migration runs once per process: every test starts as a new process would.
class AppPathsTest : public ::testing::Test {
protected:
    // Must come before the first appDataDir call of a test, or an attempt made by an earlier test
    // would suppress the copy.
    void SetUp() override { AppPaths::resetMigrationForTesting(); }
    void TearDown() override { AppPaths::resetMigrationForTesting(); }
};

QString appDataBase() {
    return qEnvironmentVariable("APPDATA");
}
QString earlierPath() {
    return QDir(appDataBase()).filePath(QStringLiteral("Korvane"));
}
// Reads APPDATA anew on each call, so the result changes once a test alters the variable.
QString currentPath() {
    return QDir(appDataBase()).filePath(QStringLiteral("ZelmoVPN"));
}

void writeFile(const QString &path, const QByteArray &content) {
    // Creates missing parent folders, so tests can write nested paths directly. This also brings
    // the earlier or current folder itself into being.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    // The marker text sets an unreadable file apart from an empty one, so a comparison with
    // expected contents fails visibly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every entry below a folder (links included, not followed) with its kind and contents.
QMap<QString, QString> snapshot(const QString &root) {
    QMap<QString, QString> entries;
    // Hidden is needed for dot files, and System for links whose target is missing. Without the
    // FollowSymlinks flag the iterator does not descend into linked folders.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(root).relativeFilePath(path);
        // Links must be tested first, because isDir() looks at the target and would report a link
        // to a folder as a folder. Files also carry their modification time, so a rewrite with the
        // same contents still shows up as a change when the time differs.
        if (info.isSymLink())
            entries[relative] = QStringLiteral("link:") + info.symLinkTarget();
        else if (info.isDir())
            entries[relative] = QStringLiteral("dir");
        else
            entries[relative] = QStringLiteral("file:") + QString::fromUtf8(readFile(path)) +
                                QStringLiteral("@") +
                                QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    return entries;
}

QDir appDataDir() {
    // Runs the task to its end and returns its folder; a failure surfaces in the calling test.
    return test::waitFor(AppPaths::appDataDir());
}

TEST_F(AppPathsTest, FolderIsUnderAppDataWhenSet) {
    const QDir dir = appDataDir();
    EXPECT_EQ(dir.path(), appDataBase() + QStringLiteral("/ZelmoVPN"));
    EXPECT_TRUE(dir.exists());
    // Asking for the logs folder also creates it, below the data folder.
    const QDir logs = test::waitFor(AppPaths::logsDir());
    EXPECT_EQ(logs.path(), appDataBase() + QStringLiteral("/ZelmoVPN/logs"));
    EXPECT_TRUE(logs.exists());
}

TEST_F(AppPathsTest, FallsBackToHomeWhenAppDataIsUnsetOrEmpty) {
    const QString home = qEnvironmentVariable("HOME");
    // An empty APPDATA must count as unset. Used as it stands, it would give "/ZelmoVPN" at the
    // root of the file system.
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "APPDATA empty" : "APPDATA unset");
        if (empty)
            qputenv("APPDATA", "");
        else
            qunsetenv("APPDATA");
        const QDir dir = appDataDir();
        EXPECT_EQ(dir.path(), home + QStringLiteral("/ZelmoVPN"));
        EXPECT_TRUE(dir.exists());
    }
}

TEST_F(AppPathsTest, EarlierFolderIsLookedForInTheSameBaseFolder) {
    const QString home = qEnvironmentVariable("HOME");
    // Both bases hold an earlier folder with different contents, so the copied text shows which
    // one was used.
    writeFile(home + QStringLiteral("/Korvane/device_id"), "from home");
    writeFile(earlierPath() + QStringLiteral("/device_id"), "from appdata");
    // Must be taken before APPDATA is unset, because currentPath() reads the variable.
    const QString unusedFolder = currentPath();
    qunsetenv("APPDATA");

    const QDir dir = appDataDir();

    EXPECT_EQ(dir.path(), home + QStringLiteral("/ZelmoVPN"));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("device_id"))), "from home");
    // The base that is not in use must be left alone: no folder may appear there.
    EXPECT_FALSE(QFileInfo::exists(unusedFolder));
}

TEST_F(AppPathsTest, FallsBackToCurrentFolderWithoutAppDataOrHome) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    qunsetenv("APPDATA");
    qunsetenv("HOME");
    const QDir dir = appDataDir();
    // Canonical paths are compared because the returned path may be relative and the temporary
    // folder may lie behind a link. canonicalFilePath() is empty for a path that does not exist,
    // so two missing folders would compare equal; the exists() check below rules that out.
    EXPECT_EQ(QFileInfo(dir.path()).canonicalFilePath(),
              QFileInfo(QDir(work.path()).filePath(QStringLiteral("ZelmoVPN"))).canonicalFilePath());
    EXPECT_TRUE(dir.exists());
}

TEST_F(AppPathsTest, ReadsTheEnvironmentOnEveryCall) {
    const QString first = appDataDir().path();
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    // The variable changes between two calls in one process, so a path remembered from the first
    // call would fail here.
    qputenv("APPDATA", other.path().toUtf8());
    EXPECT_EQ(appDataDir().path(), other.path() + QStringLiteral("/ZelmoVPN"));
    EXPECT_NE(first, appDataDir().path());
}

TEST_F(AppPathsTest, CopiesTheEarlierFolderOnceAndLeavesItUnchanged) {
    writeFile(earlierPath() + QStringLiteral("/prefs.json"), R"({"theme":"light"})");
    writeFile(earlierPath() + QStringLiteral("/device_id"), "abc-123");
    writeFile(earlierPath() + QStringLiteral("/.hidden"), "dot");
    writeFile(earlierPath() + QStringLiteral("/logs/app-2024-01-01.log"), "[x] INFO  one\n");
    writeFile(earlierPath() + QStringLiteral("/logs/app-2024-01-02.log"), "[y] INFO  two\n");
    writeFile(earlierPath() + QStringLiteral("/logs/old/deep.txt"), "deep");
    QDir().mkpath(earlierPath() + QStringLiteral("/empty"));
    // Taken after all files are written and before the copy, as the reference for both comparisons
    // at the end.
    const QMap<QString, QString> before = snapshot(earlierPath());

    const QDir dir = appDataDir();

    EXPECT_EQ(dir.path(), currentPath());
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("prefs.json"))), R"({"theme":"light"})");
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("device_id"))), "abc-123");
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral(".hidden"))), "dot");
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("logs/app-2024-01-01.log"))), "[x] INFO  one\n");
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("logs/app-2024-01-02.log"))), "[y] INFO  two\n");
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("logs/old/deep.txt"))), "deep");
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("empty"))).isDir());
    // Only the names are compared, since a copy may have other modification times. The names
    // include the hidden file and the empty folder.
    EXPECT_EQ(snapshot(currentPath()).keys(), before.keys());
    // Here contents and times count too: the earlier folder is copied from, not moved or touched.
    EXPECT_EQ(snapshot(earlierPath()), before);
}

TEST_F(AppPathsTest, ExistingFolderIsNeverOverwritten) {
    // An existing current folder is enough to rule out the copy.
    writeFile(currentPath() + QStringLiteral("/prefs.json"), "current");
    writeFile(earlierPath() + QStringLiteral("/prefs.json"), "earlier and newer");
    writeFile(earlierPath() + QStringLiteral("/device_id"), "earlier");

    appDataDir();

    EXPECT_EQ(readFile(currentPath() + QStringLiteral("/prefs.json")), "current");
    // The folders are not merged either: a file that only the earlier folder has stays behind.
    EXPECT_FALSE(QFileInfo::exists(currentPath() + QStringLiteral("/device_id")));
}

TEST_F(AppPathsTest, NeitherFolderGivesAnEmptyFolder) {
    const QDir dir = appDataDir();
    EXPECT_TRUE(dir.exists());
    EXPECT_TRUE(
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    // Looking for the earlier folder must not create it.
    EXPECT_FALSE(QFileInfo::exists(earlierPath()));
}

TEST_F(AppPathsTest, MigrationIsAttemptedOncePerProcess) {
    appDataDir(); // nothing to bring over, but the attempt counts
    // With the current folder gone and an earlier one present, only the remembered attempt can
    // still prevent the copy.
    ASSERT_TRUE(QDir(currentPath()).removeRecursively());
    writeFile(earlierPath() + QStringLiteral("/device_id"), "earlier");

    appDataDir();
    EXPECT_FALSE(QFileInfo::exists(currentPath() + QStringLiteral("/device_id")));

    // A fresh process (simulated) looks again, because the folder is gone.
    AppPaths::resetMigrationForTesting();
    // The second call created the folder again. It has to go, because an existing folder would
    // rule out the copy even after the reset.
    ASSERT_TRUE(QDir(currentPath()).removeRecursively());
    appDataDir();
    EXPECT_EQ(readFile(currentPath() + QStringLiteral("/device_id")), "earlier");
}

TEST_F(AppPathsTest, CopyThatFailsHalfWayKeepsWhatWasCopied) {
    // Entries are copied in name order; the big one cannot be written under the size limit.
    writeFile(earlierPath() + QStringLiteral("/a-small.txt"), "first");
    // 256 KiB against a limit of 64 KiB, so a-small.txt fits and this file does not.
    writeFile(earlierPath() + QStringLiteral("/b-big.bin"), QByteArray(256 * 1024, 'x'));
    writeFile(earlierPath() + QStringLiteral("/c-small.txt"), "never");
    writeFile(earlierPath() + QStringLiteral("/d-logs/app.log"), "never");
    const QMap<QString, QString> before = snapshot(earlierPath());

    QDir dir;
    {
        // The limit exists only inside this block, so the checks and the later call run without
        // it. That is why dir is declared outside.
        FileSizeLimit limit(64 * 1024);
        dir = appDataDir();
    }

    // A failed copy does not fail appDataDir: the caller still gets a usable folder.
    EXPECT_EQ(dir.path(), currentPath());
    EXPECT_TRUE(dir.exists());
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("a-small.txt"))), "first");
    // The failed file leaves no half-written copy behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("b-big.bin"))));
    // The copy stops at the first failure. This file would fit under the limit, but it comes after
    // the big one in name order.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c-small.txt"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("d-logs"))));
    EXPECT_EQ(snapshot(earlierPath()), before);

    // The stopped migration is not resumed, later calls only return the folder.
    appDataDir();
    // The limit is gone by now and the copy could succeed, so the missing file shows that no
    // second attempt is made.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c-small.txt"))));
}

TEST_F(AppPathsTest, FailureInsideASubfolderStopsTheWholeCopy) {
    writeFile(earlierPath() + QStringLiteral("/a-logs/1.log"), "one");
    // The failure happens one level down, between two small files. It must end the loop over
    // a-logs and also the one over the top folder, so neither 3.log nor b.txt may appear.
    writeFile(earlierPath() + QStringLiteral("/a-logs/2.log"), QByteArray(256 * 1024, 'x'));
    writeFile(earlierPath() + QStringLiteral("/a-logs/3.log"), "three");
    writeFile(earlierPath() + QStringLiteral("/b.txt"), "never");

    QDir dir;
    {
        FileSizeLimit limit(64 * 1024);
        dir = appDataDir();
    }

    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("a-logs/1.log"))), "one");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a-logs/3.log"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("b.txt"))));
}

// Covers links to a file, to a folder, to a file from within a subfolder, and to nothing. A
// followed link would bring in data from outside the earlier folder, and the broken one must not
// stop the copy.
TEST_F(AppPathsTest, LinksAreSkipped) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    writeFile(outside.filePath(QStringLiteral("secret.txt")), "outside");
    writeFile(earlierPath() + QStringLiteral("/real.txt"), "real");
    writeFile(earlierPath() + QStringLiteral("/logs/app.log"), "log");
    ASSERT_TRUE(
        QFile::link(earlierPath() + QStringLiteral("/real.txt"), earlierPath() + QStringLiteral("/to-file")));
    ASSERT_TRUE(QFile::link(outside.path(), earlierPath() + QStringLiteral("/to-folder")));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("secret.txt")),
                            earlierPath() + QStringLiteral("/logs/to-secret")));
    ASSERT_TRUE(
        QFile::link(earlierPath() + QStringLiteral("/missing"), earlierPath() + QStringLiteral("/broken")));

    const QDir dir = appDataDir();

    QMap<QString, QString> copied = snapshot(dir.path());
    // QMap keeps its keys sorted, so the list is written in that order. An exact match shows that
    // no link was copied, neither as a link nor as its target's contents.
    EXPECT_EQ(copied.keys(), (QStringList{QStringLiteral("logs"), QStringLiteral("logs/app.log"),
                                          QStringLiteral("real.txt")}));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("real.txt"))), "real");
}

TEST_F(AppPathsTest, FolderThatCannotBeCreatedFails) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The base path is an ordinary file, so no folder can be created below it.
    const QString blocker = root.filePath(QStringLiteral("not-a-folder"));
    writeFile(blocker, "in the way");
    qputenv("APPDATA", blocker.toUtf8());

    EXPECT_THROW(test::rethrow(test::failureOf(AppPaths::appDataDir())), AppError);
    // logsDir fails as well, because its folder lies below the data folder.
    EXPECT_THROW(test::rethrow(test::failureOf(AppPaths::logsDir())), AppError);
    // The blocking file must survive: it is not removed or replaced to make room.
    EXPECT_EQ(readFile(blocker), "in the way");
}

TEST_F(AppPathsTest, LogsFolderThatCannotBeCreatedFails) {
    // Writing this file creates the data folder too, so only the logs path is blocked: appDataDir
    // succeeds and logsDir fails.
    writeFile(currentPath() + QStringLiteral("/logs"), "a file, not a folder");
    EXPECT_NO_THROW(test::rethrow(test::failureOf(AppPaths::appDataDir())));
    EXPECT_THROW(test::rethrow(test::failureOf(AppPaths::logsDir())), AppError);
}

} // namespace
