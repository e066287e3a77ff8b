// The Windows build of locked_file.h, for the stand-in that the Windows host's tests start.
#include "locked_file.h"

#include <windows.h>

#include <stdexcept>

namespace {

std::runtime_error failure(const std::string &what, const std::string &path) {
    return std::runtime_error(what + " " + path + ": system error " + std::to_string(GetLastError()));
}

// An open file with an exclusive lock on its first byte range; closing it releases the lock.
class LockedHandle {
public:
    explicit LockedHandle(const std::string &path) : _path(path) {
        // Sharing for reading and writing lets other instances open the file meanwhile; the lock
        // below is what makes them take turns. OPEN_ALWAYS creates an absent file, which then
        // reads as empty.
        _handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (_handle == INVALID_HANDLE_VALUE)
            throw failure("cannot open", path);
        // The zeroed offset starts the range at byte 0, and the two MAXDWORD halves make its
        // length reach past any real content. Without a fail-immediately flag the call waits for
        // the lock.
        OVERLAPPED whole{};
        if (!LockFileEx(_handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
            // The destructor does not run when the constructor throws, so the handle is closed
            // here.
            CloseHandle(_handle);
            throw failure("cannot lock", path);
        }
    }
    ~LockedHandle() {
        // Unlocking must name the same offset and length as the lock did.
        OVERLAPPED whole{};
        UnlockFileEx(_handle, 0, MAXDWORD, MAXDWORD, &whole);
        CloseHandle(_handle);
    }
    LockedHandle(const LockedHandle &) = delete;
    LockedHandle &operator=(const LockedHandle &) = delete;

    void seek(LONGLONG position, DWORD from) const {
        LARGE_INTEGER distance{};
        distance.QuadPart = position;
        if (!SetFilePointerEx(_handle, distance, nullptr, from))
            throw failure("cannot seek in", _path);
    }

    void writeAll(const std::string &text) const {
        std::size_t done = 0;
        while (done < text.size()) {
            DWORD written = 0;
            // A successful write of zero bytes counts as a failure too, otherwise the loop could
            // spin forever.
            if (!WriteFile(_handle, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                           nullptr) ||
                written == 0)
                throw failure("cannot write", _path);
            done += written;
        }
    }

    std::string readAll() const {
        std::string text;
        char buffer[65536];
        for (;;) {
            DWORD count = 0;
            if (!ReadFile(_handle, buffer, sizeof buffer, &count, nullptr))
                throw failure("cannot read", _path);
            // A successful read of zero bytes marks the end of the file.
            if (count == 0)
                return text;
            text.append(buffer, count);
        }
    }

    // Cuts at the current file pointer, so the caller has to seek first.
    void truncateHere() const {
        if (!SetEndOfFile(_handle))
            throw failure("cannot rewrite", _path);
    }

private:
    std::string _path;
    HANDLE _handle = INVALID_HANDLE_VALUE;
};

} // namespace

void appendLocked(const std::string &path, const std::string &text) {
    const LockedHandle file(path);
    // The end is looked up while the lock is held; found earlier, it could be outdated by another
    // instance's append.
    file.seek(0, FILE_END);
    file.writeAll(text);
}

void updateLocked(const std::string &path, const std::function<std::string(const std::string &)> &update) {
    const LockedHandle file(path);
    // An exception from update leaves the old content, since nothing has been cut yet.
    const std::string next = update(file.readAll());
    // Reading left the pointer at the end, so it returns to 0 before the cut. With 20 old and 5
    // new bytes the file ends up 5 long.
    file.seek(0, FILE_BEGIN);
    file.truncateHere();
    file.writeAll(next);
}
