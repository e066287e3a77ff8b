#include "app_view.h"

namespace {

constexpr wchar_t kViewClassName[] = L"ZelmoVPN.View";

LRESULT CALLBACK viewWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

void registerViewClass() {
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = viewWindowProc;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    viewClass.lpszClassName = kViewClassName;
    // A second registration fails harmlessly: the class is the same.
    RegisterClassW(&viewClass);
}

bool isFolder(const std::wstring &path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::unique_ptr<AppView> AppView::Create(const HostProject &project, HWND parent, int width, int height) {
    if (!isFolder(project.dataFolder))
        return nullptr;
    // The library's own dependencies are looked up beside it.
    HMODULE library = LoadLibraryExW(project.appLibraryPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr)
        return nullptr;
    const auto entry = reinterpret_cast<ZelmoAppMain>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, project.entryPointName.c_str())));
    if (entry == nullptr) {
        FreeLibrary(library);
        return nullptr;
    }
    registerViewClass();
    HWND view = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width,
                                height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (view == nullptr) {
        FreeLibrary(library);
        return nullptr;
    }
    // Once the app has run, the library stays loaded until the process ends: the handlers and
    // callbacks it gave the messenger are its code, and nothing tells it to let go of them.
    return std::unique_ptr<AppView>(new AppView(view, entry));
}

AppView::~AppView() {
    if (IsWindow(_view))
        DestroyWindow(_view);
}

bool AppView::Start(bridge::Messenger &messenger, const std::vector<std::string> &arguments) {
    std::vector<const char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    const ZelmoAppStart start = bridge::makeAppStart(&messenger, static_cast<int>(argv.size()), argv.data(),
                                                     static_cast<void *>(_view));
    return _entry(&start) == 0;
}

void AppView::Redraw() {
    RedrawWindow(_view, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}
