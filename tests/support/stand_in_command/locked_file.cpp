/*
 * Appends to or rewrites a file under an exclusive flock. Both operations build a
 * LockedDescriptor, which opens the file, waits for the lock and keeps it until the scope ends,
 * also when an exception leaves it. The lock is advisory, so it holds off only those that take it
 * too.
 */
#include "locked_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::runtime_error failure(const std::string &what, const std::string &path) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// An open, exclusively locked descriptor; closing it releases the lock.
class LockedDescriptor {
public:
    LockedDescriptor(const std::string &path, int flags) : _path(path) {
        // O_CREAT makes an absent file appear empty to readAll.
        _fd = ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, 0600);
        if (_fd < 0)
            throw failure("cannot open", path);
        while (::flock(_fd, LOCK_EX) != 0) {
            // An interrupting signal just restarts the wait. On other errors the descriptor is
            // closed by hand, because the destructor does not run when the constructor throws.
            if (errno != EINTR) {
                ::close(_fd);
                throw failure("cannot lock", path);
            }
        }
    }
    ~LockedDescriptor() { ::close(_fd); }
    LockedDescriptor(const LockedDescriptor &) = delete;
    LockedDescriptor &operator=(const LockedDescriptor &) = delete;

    int fd() const { return _fd; }

    void writeAll(const std::string &text) const {
        std::size_t done = 0;
        while (done < text.size()) {
            // write may take only part of the text: of 10 bytes it may accept 4, and the next
            // round offers the remaining 6.
            const ssize_t count = ::write(_fd, text.data() + done, text.size() - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                throw failure("cannot write", _path);
            done += static_cast<std::size_t>(count);
        }
    }

    std::string readAll() const {
        std::string text;
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(_fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                throw failure("cannot read", _path);
            // Zero bytes mean the end of the file.
            if (count == 0)
                return text;
            text.append(buffer, static_cast<std::size_t>(count));
        }
    }

private:
    std::string _path;
    int _fd = -1;
};

} // namespace

void appendLocked(const std::string &path, const std::string &text) {
    const LockedDescriptor file(path, O_WRONLY | O_APPEND);
    file.writeAll(text);
}

void updateLocked(const std::string &path, const std::function<std::string(const std::string &)> &update) {
    const LockedDescriptor file(path, O_RDWR);
    // update runs before the file is cut, so an exception from it leaves the old content in place.
    const std::string next = update(file.readAll());
    // Reading moved the offset to the end. Without the seek, new text after 20 old bytes would
    // start at offset 20, behind a gap of zeros.
    if (::lseek(file.fd(), 0, SEEK_SET) < 0 || ::ftruncate(file.fd(), 0) != 0)
        throw failure("cannot rewrite", path);
    file.writeAll(next);
}
