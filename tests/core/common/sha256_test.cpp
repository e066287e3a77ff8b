#include "core/common/sha256.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Bytes that vary along the content, so a piece read twice or skipped changes the digest.
QByteArray patterned(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 251) & 0xff);
    return bytes;
}

// The digest that the system's own tool gives for the file.
QByteArray systemDigest(const QString &path) {
    QProcess tool;
    tool.start(QStringLiteral("sha256sum"), {path});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return "<sha256sum failed>";
    return tool.readAllStandardOutput().left(64);
}

} // namespace

TEST(Sha256, MatchesTheSystemToolAroundAndAcrossThePieces) {
    // The reads go in pieces of 256 KiB: contents shorter than one, exactly one, and several with a
    // tail.
    const QList<QPair<const char *, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"},
        {"one piece less a byte", patterned(256 * 1024 - 1)},
        {"one piece exactly", patterned(256 * 1024)},
        {"several pieces and a tail", patterned(3 * 256 * 1024 + 7)},
    };
    for (const auto &[name, content] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("engine.exe")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        EXPECT_EQ(sha256::hexOf(file), std::optional<QByteArray>(systemDigest(file.fileName())));
    }
}

TEST(Sha256, ReadsFromTheDevicePositionToItsEnd) {
    QBuffer buffer;
    buffer.setData("xxabc");
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ASSERT_TRUE(buffer.seek(2));
    EXPECT_EQ(sha256::hexOf(buffer),
              std::optional<QByteArray>("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(Sha256, ADeviceThatCannotBeReadGivesNone) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("engine.exe")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("abc"), 3);
    // Open for writing only: every read fails.
    EXPECT_EQ(sha256::hexOf(file), std::nullopt);
}
