#include "host/linux/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kLockFileName[] = "ZelmoVPN.SingleInstance.lock";
constexpr char kSocketName[] = "ZelmoVPN.SingleInstance";
const QByteArray kWakeUpMessage = QByteArrayLiteral("activate\n");
constexpr int kSocketTimeoutMs = 2000;

// Makes the folder (this user's alone) when it is missing, and says what is wrong with it when
// it is not fit to hold the lock and the socket: another user's folder, or one that others may
// enter, could have been planted to block or answer every start. Empty when it is fine.
QString folderProblem(const QString &folder) {
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("cannot create %1: %2")
            .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return QStringLiteral("cannot read %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (status.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user (uid %2)").arg(folder).arg(status.st_uid);
    if ((status.st_mode & 077) != 0)
        return QStringLiteral("%1 is open to other users (mode %2, expected 700)")
            .arg(folder)
            .arg(status.st_mode & 07777, 3, 8, QLatin1Char('0'));
    return {};
}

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
    _problem = folderProblem(_folder);
    // Nothing of this run goes into such a folder; the start is not lost for it either, but this
    // run has no single-instance protection.
    if (!_problem.isEmpty()) {
        _problem = QStringLiteral("not using the single-instance folder: ") + _problem;
        return true;
    }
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
