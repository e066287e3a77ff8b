// Records who started it: writes to the file named by its first argument, whole (through a
// temporary file and a rename, so a reader never sees half of it),
//
//   parent=<parent process id>
//   parent_image=<the parent's program file name>
//
// and ends with exit code 0; without an argument it ends with exit code 2.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

bool parentOf(DWORD self, DWORD &parent, std::wstring &image) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            parent = entry.th32ParentProcessID;
            found = true;
        }
    }
    if (found) {
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
            if (entry.th32ProcessID == parent)
                image = entry.szExeFile;
        }
    }
    CloseHandle(snapshot);
    return found;
}

std::string utf8(const std::wstring &text) {
    if (text.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 2)
        return 2;
    DWORD parent = 0;
    std::wstring image;
    if (!parentOf(GetCurrentProcessId(), parent, image))
        return 3;
    const std::wstring marker = argv[1];
    const std::wstring partial = marker + L".partial";
    std::FILE *file = _wfopen(partial.c_str(), L"wb");
    if (file == nullptr)
        return 4;
    std::fprintf(file, "parent=%lu\nparent_image=%s\n", static_cast<unsigned long>(parent),
                 utf8(image).c_str());
    if (std::fclose(file) != 0 || !MoveFileExW(partial.c_str(), marker.c_str(), MOVEFILE_REPLACE_EXISTING))
        return 5;
    return 0;
}
