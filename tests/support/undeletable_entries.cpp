/*
 * Locks a folder in the constructor and unlocks it in the destructor, trying the immutable
 * attribute first and plain permissions second. Whether the lock works is found by really trying
 * to delete a probe file.
 */
#include "support/undeletable_entries.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

UndeletableEntries::UndeletableEntries(QString folder)
    : _folder(std::move(folder)), _probe(QDir(_folder).filePath(QStringLiteral(".undeletable-probe"))) {
    // The probe has to exist before the lock, which also forbids new entries.
    QFile probe(_probe);
    if (!probe.open(QIODevice::WriteOnly))
        return;
    probe.close();
    _immutable = setImmutable(true);
    if (!_immutable) {
        _readOnly = QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    _effective = (_immutable || _readOnly) && !QFile::remove(_probe);
}

UndeletableEntries::~UndeletableEntries() {
    if (_immutable)
        setImmutable(false);
    if (_readOnly)
        QFile::setPermissions(_folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Possible only now that the folder is unlocked again.
    QFile::remove(_probe);
}

bool UndeletableEntries::setImmutable(bool on) const {
    const int fd = ::open(QFile::encodeName(_folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Changes one bit and keeps the folder's other attributes as they were read.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
