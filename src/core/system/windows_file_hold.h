#pragma once

#ifdef _WIN32

#include <string>

// A file kept open so that, until the hold ends, nobody can write it, rename it, delete it or
// rename another file over it, nor rename or delete a folder above it; it can still be read, and
// started as a program. Plain Win32, so that it is tested under Wine without Qt.
class WindowsFileHold {
public:
    explicit WindowsFileHold(const std::wstring &path);
    ~WindowsFileHold();
    WindowsFileHold(const WindowsFileHold &) = delete;
    WindowsFileHold &operator=(const WindowsFileHold &) = delete;

    // False when the file could not be held: it is missing, is a link, or is open for writing or
    // deleting elsewhere.
    bool held() const { return !_finalPath.empty(); }

    // The held file's own path, every link and junction on the way resolved: a folder named in
    // the given path may be a junction that can be pointed elsewhere while the file is held, the
    // folders of this one cannot be renamed while it is. Empty when not held.
    const std::wstring &finalPath() const { return _finalPath; }

private:
    void *_handle;
    std::wstring _finalPath;
};

#endif
