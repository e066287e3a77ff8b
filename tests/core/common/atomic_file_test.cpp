/*
 * Checks that a file write replaces the whole content or leaves the earlier file as it was. Each
 * test works in its own temporary folder and looks at the content and, where a write can leave
 * something behind, at the folder's listing.
 */
#include "core/common/app_error.h"
#include "core/common/atomic_file.h"

#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
// The marker text keeps a file that cannot be opened apart from one that is empty.
QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(AtomicFile, ReplacesTheWholeFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    atomicFile::write(path, "first version, rather long");
    // Shorter than the first text, so overwriting in place without truncating would leave a
    // visible tail.
    atomicFile::write(path, "second");
    EXPECT_EQ(contents(path), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.json")});
}

TEST(AtomicFile, AFailedWriteLeavesTheEarlierFileAndNoTemporary) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    atomicFile::write(path, "kept");
    {
        // Like a full disk: the new content cannot be written out.
        FileSizeLimit limit(2);
        // Both forms meet the same failure: write throws, tryWrite returns false.
        EXPECT_THROW(atomicFile::write(path, QByteArray(4096, 'x')), AppError);
        EXPECT_FALSE(atomicFile::tryWrite(path, QByteArray(4096, 'x')));
    }
    EXPECT_EQ(contents(path), QByteArray("kept"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.json")});
}

TEST(AtomicFile, AMissingFolderFails) {
    QTemporaryDir dir;
    EXPECT_THROW(atomicFile::write(dir.filePath(QStringLiteral("no/such/a.json")), "x"), AppError);
}
