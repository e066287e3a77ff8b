/*
 * Copies the test engine programs into the folders that the binary managers name and writes each
 * one's SHA-256 digest beside it. Xray comes first, then its wintun.dll, then sing-box; the first
 * failure ends the installation and leaves the files already written in place.
 */
#include "support/installed_engines.h"

#include "core/vpn/singbox_binary_manager.h"
#include "core/vpn/xray_binary_manager.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace {

bool writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure too, as does the -1 that write returns on an error.
    return file.write(content) == content.size();
}

bool installOne(const QString &program, const QString &folder, const QString &exeName,
                const QString &digestName) {
    if (!QDir().mkpath(folder)) {
        ADD_FAILURE() << "cannot create " << folder.toStdString();
        return false;
    }
    const QString target = QDir(folder).filePath(exeName);
    // QFile::copy does not overwrite, so a file from an earlier installation has to go first. The
    // result is ignored because on a first installation there is nothing to remove.
    QFile::remove(target);
    if (!QFile::copy(test_program::path(program), target)) {
        ADD_FAILURE() << "cannot copy " << program.toStdString() << " to " << target.toStdString();
        return false;
    }
    // The copy takes over its source's permissions; this sets them so that the owner can run and
    // replace it.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile file(target);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        ADD_FAILURE() << "cannot read " << target.toStdString();
        return false;
    }
    // The digest is taken from the installed copy, not from the source, and written as 64
    // lower-case hex digits with no newline.
    if (!writeFile(QDir(folder).filePath(digestName), hash.result().toHex())) {
        ADD_FAILURE() << "cannot write the digest file in " << folder.toStdString();
        return false;
    }
    return true;
}

} // namespace

namespace installed_engines {

bool install() {
    const QString xrayFolder = XrayBinaryManager::installDir();
    if (!installOne(QStringLiteral("xray.exe"), xrayFolder, QStringLiteral("xray.exe"),
                    QStringLiteral("xray.sha256")))
        return false;
    if (!writeFile(QDir(xrayFolder).filePath(QStringLiteral("wintun.dll")), "stand-in WinTun driver")) {
        ADD_FAILURE() << "cannot write wintun.dll";
        return false;
    }
    return installOne(QStringLiteral("sing-box.exe"), SingboxBinaryManager::_installDir(),
                      QStringLiteral("sing-box.exe"), QStringLiteral("sing-box.sha256"));
}

QString xrayPath() {
    return XrayBinaryManager::exePath();
}

QString singboxPath() {
    return SingboxBinaryManager::exePath();
}

} // namespace installed_engines
