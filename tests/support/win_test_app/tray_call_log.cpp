/*
 * Redirects the executable's import of Shell_NotifyIconW to a recorder that logs each call as a
 * JSON line. RecordTrayCalls searches the import table, keeps the address it finds in
 * realNotifyIcon and puts recordingNotifyIcon in its place. From then on a call through that
 * import makes the real call and then appends to the file at trayLogPath.
 */
#include "tray_call_log.h"

#include <windows.h>

#include <shellapi.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>

namespace {

using NotifyIconFunction = BOOL(WINAPI *)(DWORD, PNOTIFYICONDATAW);

// The test app lives once per process, like the host it observes.
NotifyIconFunction realNotifyIcon = nullptr;
std::string trayLogPath;

// Converts in two passes, the first only measuring. A length of -1 makes the size include the
// terminator: "Tray" gives 5, and the string is made 4 long.
std::string utf8(const wchar_t *text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // 0 means that the conversion failed and 1 that there was only a terminator; both give an
    // empty string.
    if (size <= 1)
        return {};
    std::string converted(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), size, nullptr, nullptr);
    return converted;
}

const char *messageName(DWORD message) {
    switch (message) {
    case NIM_ADD:
        return "add";
    case NIM_MODIFY:
        return "modify";
    case NIM_DELETE:
        return "delete";
    default:
        return "other";
    }
}

// The line is built after the real call so that "accepted" can hold its answer, which is passed
// back to the caller unchanged.
BOOL WINAPI recordingNotifyIcon(DWORD message, PNOTIFYICONDATAW data) {
    const BOOL accepted = realNotifyIcon(message, data);
    nlohmann::ordered_json line{{"message", messageName(message)},
                                {"accepted", accepted != FALSE},
                                {"flags", data->uFlags},
                                {"id", data->uID}};
    // Without NIF_INFO the caller need not have filled these fields, so they are not read.
    if (data->uFlags & NIF_INFO) {
        line["infoTitle"] = utf8(data->szInfoTitle);
        line["info"] = utf8(data->szInfo);
        line["infoFlags"] = data->dwInfoFlags;
    }
    if (data->uFlags & NIF_TIP)
        line["tip"] = utf8(data->szTip);
    std::ofstream(trayLogPath, std::ios::app | std::ios::binary) << line.dump() << "\n";
    return accepted;
}

} // namespace

// Returns false when the import is absent or its slot cannot be made writable; in both cases the
// table is left as it was. A second run after a success would store the recorder as the real
// function and make it call itself.
bool RecordTrayCalls(const std::string &logPath) {
    auto *base = reinterpret_cast<BYTE *>(GetModuleHandleW(nullptr));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return false;
    for (auto *library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        if (_stricmp(reinterpret_cast<const char *>(base + library->Name), "shell32.dll") != 0)
            continue;
        // The name table is searched while the address table keeps step, so a match on the third
        // name changes the third address.
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->OriginalFirstThunk);
        auto *addresses = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            // Imports by ordinal have no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto *byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), "Shell_NotifyIconW") != 0)
                continue;
            DWORD previous = 0;
            if (!VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, PAGE_READWRITE,
                                &previous))
                return false;
            // The path and the original address are stored before the slot changes, because the
            // recorder needs both from its first call.
            trayLogPath = logPath;
            realNotifyIcon = reinterpret_cast<NotifyIconFunction>(addresses->u1.Function);
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(&recordingNotifyIcon);
            // Puts the earlier protection back; the call requires somewhere to store the one it
            // replaces, so the same variable serves.
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, previous, &previous);
            return true;
        }
    }
    return false;
}
