/*
 * Redirects chosen system functions in the executable's import table to recorders, which append
 * JSON lines to one log file. RecordSystemCalls sets the log path, then replaceImport swaps each
 * address and returns the original, kept in a global pointer for the recorder to call through.
 * FailIconLoads adds a further recorder that refuses icons, and RecordHostEvent writes events into
 * the same log. Both rely on the path that RecordSystemCalls sets, so it has to run first.
 */
#include "system_call_log.h"

#include "wide_text.h"

#include <windows.h>

#include <dwmapi.h>
#include <shellapi.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>

namespace {

using NotifyIconFunction = BOOL(WINAPI *)(DWORD, PNOTIFYICONDATAW);
using SetWindowAttributeFunction = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
using LoadImageFunction = HANDLE(WINAPI *)(HINSTANCE, LPCWSTR, UINT, int, int, UINT);
using DestroyIconFunction = BOOL(WINAPI *)(HICON);

// The test app lives once per process, like the host it observes.
NotifyIconFunction realNotifyIcon = nullptr;
SetWindowAttributeFunction realSetWindowAttribute = nullptr;
LoadImageFunction realLoadImage = nullptr;
DestroyIconFunction realDestroyIcon = nullptr;
std::string callLogPath;
// Read by recordingLoadImage; once FailIconLoads raises it, nothing here lowers it again.
bool iconsFail = false;

// Opens and closes the file for each line, so a line is handed to the system before the recorder
// goes on. Binary mode keeps the line end a single \n on Windows.
void append(const nlohmann::ordered_json &line) {
    std::ofstream(callLogPath, std::ios::app | std::ios::binary) << line.dump() << "\n";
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

// Makes the real call first, because the line reports whether the system accepted it.
BOOL WINAPI recordingNotifyIcon(DWORD message, PNOTIFYICONDATAW data) {
    const BOOL accepted = realNotifyIcon(message, data);
    nlohmann::ordered_json line{{"function", "Shell_NotifyIconW"},
                                {"message", messageName(message)},
                                {"accepted", accepted != FALSE},
                                {"flags", data->uFlags},
                                {"id", data->uID}};
    // The balloon fields hold meaning only when the caller sets NIF_INFO, so they are left out of
    // the line otherwise; the tip follows the same rule with NIF_TIP.
    if (data->uFlags & NIF_INFO) {
        line["infoTitle"] = Utf8Of(data->szInfoTitle);
        line["info"] = Utf8Of(data->szInfo);
        line["infoFlags"] = data->dwInfoFlags;
    }
    if (data->uFlags & NIF_TIP)
        line["tip"] = Utf8Of(data->szTip);
    append(line);
    return accepted;
}

// Logs before the real call, so the line shows what was asked for and not whether it succeeded.
HRESULT WINAPI recordingSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    nlohmann::ordered_json line{
        {"function", "DwmSetWindowAttribute"}, {"attribute", attribute}, {"size", size}};
    // The value comes as an untyped pointer, so it is read only when its size is that of a DWORD:
    // 4 bytes give a "value", while a 16-byte structure leaves just its size in the line.
    if (size == sizeof(DWORD))
        line["value"] = *static_cast<const DWORD *>(value);
    append(line);
    return realSetWindowAttribute(window, attribute, value, size);
}

// Bitmaps and cursors pass straight through and leave no line; only a refused icon is logged.
HANDLE WINAPI recordingLoadImage(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height,
                                 UINT flags) {
    if (iconsFail && type == IMAGE_ICON) {
        append(nlohmann::ordered_json{{"function", "LoadImageW"}, {"type", "icon"}, {"failed", true}});
        // Set after the line is written, since the file work could change the last error that the
        // caller may read.
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return realLoadImage(instance, name, type, width, height, flags);
}

BOOL WINAPI recordingDestroyIcon(HICON icon) {
    // The system's default application icon is shared by every process and never to be destroyed.
    const bool shared = icon == LoadIconW(nullptr, IDI_APPLICATION);
    append(nlohmann::ordered_json{{"function", "DestroyIcon"}, {"sharedApplicationIcon", shared}});
    // For the shared icon the caller gets TRUE without a real call, so it carries on as after a
    // successful destroy.
    return shared ? TRUE : realDestroyIcon(icon);
}

// Points the executable's import of library!function at the replacement; gives the original.
void *replaceImport(const char *libraryName, const char *function, void *replacement) {
    // A null name gives the executable's own load address, to which the offsets in its headers are
    // added. Calls made from other modules, or through GetProcAddress, do not use this table and
    // stay unrecorded.
    auto *base = reinterpret_cast<BYTE *>(GetModuleHandleW(nullptr));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return nullptr;
    for (auto *library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        // Compared without regard to case, as the table may spell the name "SHELL32.dll".
        if (_stricmp(reinterpret_cast<const char *>(base + library->Name), libraryName) != 0)
            continue;
        // Two parallel tables: the first keeps the function names, the second holds the addresses
        // the loader filled in. They advance together, so the position of a name gives the slot to
        // change.
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->OriginalFirstThunk);
        auto *addresses = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            // An import by ordinal carries a number in place of a name offset, so following it as
            // an offset would read unrelated memory.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto *byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), function) != 0)
                continue;
            // The page of the slot may be read-only, so it is made writable for the swap and then
            // given back its previous protection.
            DWORD previous = 0;
            if (!VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, PAGE_READWRITE,
                                &previous))
                return nullptr;
            void *original = reinterpret_cast<void *>(addresses->u1.Function);
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, previous, &previous);
            return original;
        }
    }
    return nullptr;
}

} // namespace

// To be run once per process: a second run would take the recorders for the originals and have
// them call themselves. All three imports are tried even when one is absent, so after false the
// ones that were found are still being recorded.
bool RecordSystemCalls(const std::string &logPath) {
    callLogPath = logPath;
    realNotifyIcon = reinterpret_cast<NotifyIconFunction>(
        replaceImport("shell32.dll", "Shell_NotifyIconW", reinterpret_cast<void *>(&recordingNotifyIcon)));
    realSetWindowAttribute = reinterpret_cast<SetWindowAttributeFunction>(replaceImport(
        "dwmapi.dll", "DwmSetWindowAttribute", reinterpret_cast<void *>(&recordingSetWindowAttribute)));
    realDestroyIcon = reinterpret_cast<DestroyIconFunction>(
        replaceImport("user32.dll", "DestroyIcon", reinterpret_cast<void *>(&recordingDestroyIcon)));
    return realNotifyIcon != nullptr && realSetWindowAttribute != nullptr && realDestroyIcon != nullptr;
}

// The flag goes up before the import changes, so the first icon load to reach the recorder already
// fails.
bool FailIconLoads() {
    iconsFail = true;
    realLoadImage = reinterpret_cast<LoadImageFunction>(
        replaceImport("user32.dll", "LoadImageW", reinterpret_cast<void *>(&recordingLoadImage)));
    return realLoadImage != nullptr;
}

void RecordHostEvent(const std::string &channel, const std::string &method, std::optional<bool> argument,
                     const nlohmann::ordered_json &window) {
    nlohmann::ordered_json event{{"function", "hostEvent"}, {"channel", channel}, {"method", method}};
    // Tests for presence, not truth: an argument of false is written as false, and a missing one
    // leaves the key out.
    if (argument)
        event["argument"] = *argument;
    if (!window.is_null())
        event["window"] = window;
    append(event);
}
