#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file whole or not at all: the content is written beside it, synced, then renamed
// over it, so a reader sees the earlier content or the new one and never a half of either.
// Writing is unbuffered: a buffered save commits even when writing its buffer out failed, which
// on a full disk would leave an empty file behind a reported success.
namespace atomicFile {

// Fails with AppError "Cannot write <path>: <reason>"; the earlier file is then untouched.
void write(const QString &path, const QByteArray &content);

// The same, reporting failure as false.
bool tryWrite(const QString &path, const QByteArray &content);

// For a file that holds a secret: readable and writable by its owner only from the moment it
// exists (mode 0600 where the file system has modes), and its folder made the owner's alone too.
bool tryWritePrivate(const QString &path, const QByteArray &content);

} // namespace atomicFile
