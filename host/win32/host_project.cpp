/*
 * Builds the start-up project from the running executable's path, whose folder prefixes both the
 * data folder and the app library.
 */
#include "host_project.h"

#include "bridge/app_entry.h"

#include <windows.h>

namespace {

std::wstring executableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer's size means a truncated path, so the buffer doubles and
        // the call repeats: 260, 520, 1040 characters.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    // The separator is kept, so names can be appended directly.
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

} // namespace

HostProject DefaultHostProject(std::vector<std::string> arguments) {
    const std::wstring folder = executableFolder();
    std::wstring library = folder;
    for (const char *c = bridge::kAppLibraryPath; *c != '\0'; ++c)
        library += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return HostProject{folder + L"data", library, bridge::kAppMainSymbol, std::move(arguments)};
}
