#include "host/linux/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr char kLockFileName[] = "ZelmoVPN.SingleInstance.lock";
constexpr char kSocketName[] = "ZelmoVPN.SingleInstance";
const QByteArray kWakeUpMessage = QByteArrayLiteral("activate\n");
constexpr int kSocketTimeoutMs = 2000;

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent), _folder(std::move(folder)) {
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = _server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(kWakeUpMessage.trimmed()))
                    emit wakeUpRequested();
                socket->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance() {
    _server.close();
}

QString SingleInstance::defaultFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir(QDir::tempPath()).filePath(QStringLiteral("zelmovpn-host-%1").arg(::getuid()));
    return folder;
}

bool SingleInstance::claim(int waitMs) {
    QDir().mkpath(_folder);
    _lock = std::make_unique<QLockFile>(QDir(_folder).filePath(QString::fromLatin1(kLockFileName)));
    // Only a lock whose holder is gone is stale, however old it is.
    _lock->setStaleLockTime(0);
    if (_lock->tryLock(0))
        return listen();
    // A lock that cannot be made at all gives no protection for this run, but no lost start.
    if (_lock->error() != QLockFile::LockFailedError)
        return true;
    wakeHolder(QDir(_folder).filePath(QString::fromLatin1(kSocketName)));
    if (_lock->tryLock(waitMs))
        return listen();
    return _lock->error() != QLockFile::LockFailedError;
}

bool SingleInstance::listen() {
    const QString socketPath = QDir(_folder).filePath(QString::fromLatin1(kSocketName));
    // A socket file left by a process that crashed; holding the lock makes it ours to remove.
    QLocalServer::removeServer(socketPath);
    // Without the socket a later start cannot wake this one, but this one still runs.
    _server.listen(socketPath);
    return true;
}

void SingleInstance::wakeHolder(const QString &socketPath) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kSocketTimeoutMs))
        return;
    socket.write(kWakeUpMessage);
    socket.waitForBytesWritten(kSocketTimeoutMs);
    socket.waitForDisconnected(kSocketTimeoutMs);
}
