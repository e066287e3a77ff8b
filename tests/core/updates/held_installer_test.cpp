// What is held is what was there when the hold began: neither a rewrite in place nor a file
// renamed over the path changes it, and a link is not held at all.
#include "core/updates/held_installer.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace {

// True only when every byte was accepted. The file is closed on return, so the next step sees the
// complete content.
bool writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Gives lower-case hex, the form that the held digest is compared in.
QByteArray sha256Of(const QByteArray &content) {
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

TEST(HeldInstaller, LaterChangesToTheFileDoNotReachTheHeldBytes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("ZelmoVPN-update.exe"));
    const QString other = folder.filePath(QStringLiteral("other.exe"));
    const QByteArray checked(300000, 'c');
    ASSERT_TRUE(writeFile(path, checked));
    const std::unique_ptr<HeldInstaller> held = HeldInstaller::hold(path);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->checkPath(), path);

    // This truncates and rewrites the existing file, so a digest that read the path again would
    // now differ.
    ASSERT_TRUE(writeFile(path, "rewritten in place"));
    EXPECT_EQ(held->sha256(), sha256Of(checked));
    ASSERT_TRUE(writeFile(other, "renamed over it"));
    // QFile::rename does not overwrite an existing target, so the old file has to go first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    EXPECT_EQ(held->sha256(), sha256Of(checked));
    EXPECT_EQ(held->sha256(), sha256Of(checked)) << "each digest reads from the start";

    // The object outlives its hold: after release it yields neither a digest nor a start, even
    // though a file still exists at the path.
    held->release();
    EXPECT_FALSE(held->sha256());
    EXPECT_FALSE(held->startDetached());
}

TEST(HeldInstaller, AMissingFileOrALinkIsNotHeld) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("target.exe"));
    const QString link = folder.filePath(QStringLiteral("ZelmoVPN-update.exe"));
    ASSERT_TRUE(writeFile(target, "elsewhere"));
    // The target exists and is an ordinary file, so the refusal below is due to the link itself
    // and not to a broken target.
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(HeldInstaller::hold(link));
    EXPECT_FALSE(HeldInstaller::hold(folder.filePath(QStringLiteral("missing.exe"))));
    EXPECT_FALSE(HeldInstaller::hold(folder.path())) << "a folder";
}

} // namespace
