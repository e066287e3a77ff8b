#ifdef _WIN32

#include "core/system/windows_file_hold.h"

#include <windows.h>

namespace {

// "\\?\C:\..." → "C:\...", "\\?\UNC\server\share\..." → "\\server\share\...": the form a command
// line and every program's own path handling understand.
std::wstring withoutLongPrefix(std::wstring path) {
    const std::wstring prefix = L"\\\\?\\";
    const std::wstring unc = L"\\\\?\\UNC\\";
    if (path.rfind(unc, 0) == 0)
        return L"\\\\" + path.substr(unc.size());
    if (path.rfind(prefix, 0) == 0)
        return path.substr(prefix.size());
    return path;
}

std::wstring finalPathOf(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (int tries = 0; tries < 2; ++tries) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return withoutLongPrefix(path);
        }
        path.assign(length + 1, L'\0');
    }
    return {};
}

} // namespace

WindowsFileHold::WindowsFileHold(const std::wstring &path) : _handle(INVALID_HANDLE_VALUE) {
    // Others may read it (the signature check, the start of the program) but neither write nor
    // delete it; a rename needs delete access. The link itself is opened, not what it names.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(handle);
        return;
    }
    std::wstring finalPath = finalPathOf(handle);
    if (finalPath.empty()) {
        CloseHandle(handle);
        return;
    }
    _handle = handle;
    _finalPath = std::move(finalPath);
}

WindowsFileHold::~WindowsFileHold() {
    if (_handle != INVALID_HANDLE_VALUE)
        CloseHandle(_handle);
}

#endif
