/*
 * Keeps the published installers by file name, together with the way each is to be sent.
 * Publishing a name again replaces its entry.
 */
#include "installer_downloads.h"

#include <QCryptographicHash>

void InstallerDownloads::publish(const QString &name, QByteArray bytes) {
    _installers.insert(name, Installer{Delivery::whole, std::move(bytes), 0});
}

// Just the length is stored, so a huge declared size takes no memory here.
void InstallerDownloads::publishDeclaring(const QString &name, qint64 declaredBytes) {
    _installers.insert(name, Installer{Delivery::declared, {}, declaredBytes});
}

void InstallerDownloads::publishEndless(const QString &name) {
    _installers.insert(name, Installer{Delivery::endless, {}, 0});
}

// The pointer leads into the hash: use it before the next publish or clear, and expect null for an
// unknown name.
const InstallerDownloads::Installer *InstallerDownloads::installer(const QString &name) const {
    const auto found = _installers.constFind(name);
    return found == _installers.constEnd() ? nullptr : &*found;
}

QString InstallerDownloads::path(const QString &name) {
    return QStringLiteral("/installers/") + name;
}

QString InstallerDownloads::sha256(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
