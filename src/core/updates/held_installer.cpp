/*
 * Holds an installer so that the bytes hashed are the bytes started, with one implementation for
 * Windows and one for other systems. On Windows a WindowsFileHold keeps the file itself open and
 * the later steps use its resolved path; elsewhere hold() copies the file into sealed memory, and
 * hashing and starting work on that copy. Callers go from hold() to sha256(), startDetached() and
 * release(), after which there is no digest and starting returns false.
 */
#include "core/updates/held_installer.h"

#include "core/common/sha256.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#ifdef Q_OS_WIN
#include "core/system/windows_file_hold.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

std::unique_ptr<HeldInstaller> HeldInstaller::hold(const QString &path) {
    auto hold = std::make_unique<WindowsFileHold>(QDir::toNativeSeparators(path).toStdWString());
    if (!hold->held())
        return nullptr;
    std::unique_ptr<HeldInstaller> held(new HeldInstaller());
    held->_checkPath = QString::fromStdWString(hold->finalPath());
    held->_hold = std::move(hold);
    return held;
}

// Defined here because unique_ptr needs the complete WindowsFileHold to delete it, and the header
// only declares that class.
HeldInstaller::~HeldInstaller() = default;

std::optional<QByteArray> HeldInstaller::sha256() const {
    if (!_hold)
        return std::nullopt;
    // A reader of its own: the hold lets others read, and nothing can write meanwhile.
    QFile file(_checkPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    return sha256::hexOf(file);
}

bool HeldInstaller::startDetached() const {
    return _hold && QProcess::startDetached(_checkPath, {});
}

void HeldInstaller::release() {
    _hold.reset();
}

#else

namespace {

#ifndef MFD_EXEC
constexpr unsigned kMemoryExec = 0x0010U; // newer systems ask whether the memory may be run
#else
constexpr unsigned kMemoryExec = MFD_EXEC;
#endif

int createMemory() {
    // Sealing has to be allowed at creation, or hold() could not add its seals later.
    const int memory = memfd_create("ZelmoVPN-update", MFD_CLOEXEC | MFD_ALLOW_SEALING | kMemoryExec);
    if (memory >= 0 || errno != EINVAL)
        return memory;
    // A system that does not know the flag runs such memory anyway.
    return memfd_create("ZelmoVPN-update", MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

bool copyAll(int from, int to) {
    struct stat status {};
    if (fstat(from, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // The size is read once. A file that shrinks meanwhile makes sendfile() return 0 and the copy
    // fail; one that grows is copied up to its old size.
    off_t left = status.st_size;
    while (left > 0) {
        const ssize_t sent = sendfile(to, from, nullptr, size_t(left));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        left -= sent;
    }
    return true;
}

} // namespace

std::unique_ptr<HeldInstaller> HeldInstaller::hold(const QString &path) {
    const int file = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return nullptr;
    const int memory = createMemory();
    // The seals follow the copy, which F_SEAL_WRITE would otherwise block. F_SEAL_SEAL then fixes
    // the set of seals itself.
    const bool copied =
        memory >= 0 && copyAll(file, memory) &&
        fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    close(file);
    if (!copied) {
        if (memory >= 0)
            close(memory);
        return nullptr;
    }
    std::unique_ptr<HeldInstaller> held(new HeldInstaller());
    held->_checkPath = QDir::toNativeSeparators(path);
    held->_memory = memory;
    return held;
}

HeldInstaller::~HeldInstaller() {
    release();
}

void HeldInstaller::release() {
    if (_memory >= 0)
        close(_memory);
    // Makes a second call, such as the destructor's, do nothing; the old number may belong to
    // another file by then.
    _memory = -1;
}

std::optional<QByteArray> HeldInstaller::sha256() const {
    if (_memory < 0)
        return std::nullopt;
    // The duplicate can be closed with the QFile while _memory stays open. Both share one offset,
    // which stands at the end after the copy, hence the seek to the start.
    const int reader = dup(_memory);
    if (reader < 0)
        return std::nullopt;
    QFile file;
    if (lseek(reader, 0, SEEK_SET) != 0 ||
        !file.open(reader, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        close(reader);
        return std::nullopt;
    }
    return sha256::hexOf(file);
}

bool HeldInstaller::startDetached() const {
    if (_memory < 0)
        return false;
    // The child names the sealed copy by its own descriptor, which it holds until the program
    // replaces it.
    return QProcess::startDetached(QStringLiteral("/proc/self/fd/%1").arg(_memory), {});
}

#endif
