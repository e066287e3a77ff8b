#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class WindowsFileHold;

// The downloaded installer, held from before its digest is taken until it has been started, so
// that what starts is exactly what was checked: the app runs elevated, and the file lies in the
// user's own temporary folder. On Windows the file stays open without write or delete sharing
// (nobody can change, rename or delete it, or a folder above it, while the signature check and
// the start can still read it), and it is checked and started by its resolved path. Elsewhere
// the checked bytes are copied into sealed memory that nobody can change, and the program is
// started from there.
class HeldInstaller {
public:
    // Holds the file at `path`; none when it cannot be opened or copied. Blocking file work.
    static std::unique_ptr<HeldInstaller> hold(const QString &path);
    ~HeldInstaller();
    HeldInstaller(const HeldInstaller &) = delete;
    HeldInstaller &operator=(const HeldInstaller &) = delete;

    // The lower-case hexadecimal SHA-256 of the held bytes; none when reading fails. Blocking.
    std::optional<QByteArray> sha256() const;

    // The path to give the signature check (native form): on Windows the held file's own.
    QString checkPath() const { return _checkPath; }

    // Starts the held program without arguments, detached: it outlives this process.
    bool startDetached() const;

    // Lets go of the file (or the copy) at once, whoever else still shares this object.
    void release();

private:
    HeldInstaller() = default;

    QString _checkPath;
#ifdef Q_OS_WIN
    std::unique_ptr<WindowsFileHold> _hold;
#else
    // The sealed copy.
    int _memory = -1;
#endif
};
