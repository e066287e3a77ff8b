#include "app_view.h"

namespace {

constexpr wchar_t kViewClassName[] = L"ZelmoVPN.View";

// The app's root window is a child of the view and follows the size it is given: every size the
// view takes (the main window's resize, a DPI change) is passed on to the view's own children.
void fillWithChildren(HWND view) {
    RECT area{};
    GetClientRect(view, &area);
    for (HWND child = GetWindow(view, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        SetWindowPos(child, nullptr, 0, 0, area.right - area.left, area.bottom - area.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK viewWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SIZE) {
        fillWithChildren(window);
        return 0;
    }
    // The keyboard belongs to the app: the focus the main window gives its view goes on to the
    // app's root window inside it.
    if (message == WM_SETFOCUS) {
        if (HWND root = GetWindow(window, GW_CHILD))
            SetFocus(root);
        return 0;
    }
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
    // What the library links is looked up beside it (the Qt libraries sit there), then where
    // RestrictLibrarySearch allows: never in the start folder or on PATH.
    HMODULE library = LoadLibraryExW(project.appLibraryPath.c_str(), nullptr,
                                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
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
    const ZelmoAppStart start =
        bridge::makeAppStart(&messenger, static_cast<int>(argv.size()), argv.data(),
                             ZELMO_APP_VIEW_NATIVE_WINDOW, static_cast<void *>(_view));
    if (_entry(&start) != 0)
        return false;
    // The app's root window exists now: it takes the view's size at once.
    fillWithChildren(_view);
    return true;
}

void AppView::Redraw() {
    RedrawWindow(_view, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}
