#ifdef _WIN32

#include "core/system/desktop_shell.h"

#include <windows.h>

#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace {

// One reference to a COM object, released at the end of its scope.
template <typename Interface> class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (_object != nullptr)
            _object->Release();
    }
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;

    Interface *get() const { return _object; }
    Interface *operator->() const { return _object; }
    void **out() { return reinterpret_cast<void **>(&_object); }
    Interface **typedOut() { return &_object; }

private:
    Interface *_object = nullptr;
};

// COM on this thread for the length of the request. A thread where it is already set up in the
// other apartment model is just as good for these calls.
class ComScope {
public:
    ComScope() : _result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(_result))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

    bool usable() const { return SUCCEEDED(_result) || _result == RPC_E_CHANGED_MODE; }

private:
    HRESULT _result;
};

class Variant {
public:
    Variant() { VariantInit(&value); }
    explicit Variant(const std::wstring &text) : Variant() {
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
    }
    explicit Variant(int number) : Variant() {
        value.vt = VT_I4;
        value.lVal = number;
    }
    ~Variant() { VariantClear(&value); }
    Variant(const Variant &) = delete;
    Variant &operator=(const Variant &) = delete;

    VARIANT value;
};

// The shell's automation object of the desktop's own window, which lives in Explorer's process:
// the desktop window of the shell windows, its browser, the view it shows, that view's
// background object and the application behind it.
bool desktopShellDispatch(ComRef<IShellDispatch2> &shell, DWORD &shellProcess) {
    ComRef<IShellWindows> windows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                windows.out())))
        return false;
    Variant empty;
    long window = 0;
    ComRef<IDispatch> desktop;
    if (windows->FindWindowSW(&empty.value, &empty.value, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                              desktop.typedOut()) != S_OK ||
        desktop.get() == nullptr)
        return false;
    ComRef<IShellBrowser> browser;
    if (FAILED(IUnknown_QueryService(desktop.get(), SID_STopLevelBrowser, IID_IShellBrowser, browser.out())))
        return false;
    ComRef<IShellView> view;
    if (FAILED(browser->QueryActiveShellView(view.typedOut())) || view.get() == nullptr)
        return false;
    ComRef<IDispatch> background;
    if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.out())))
        return false;
    ComRef<IShellFolderViewDual> folderView;
    if (FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.out())))
        return false;
    ComRef<IDispatch> application;
    if (FAILED(folderView->get_Application(application.typedOut())) || application.get() == nullptr)
        return false;
    if (FAILED(application->QueryInterface(IID_IShellDispatch2, shell.out())))
        return false;
    shellProcess = 0;
    GetWindowThreadProcessId(reinterpret_cast<HWND>(static_cast<INT_PTR>(window)), &shellProcess);
    return true;
}

} // namespace

namespace DesktopShell {

bool open(const std::wstring &file, const std::wstring &parameters) {
    const ComScope com;
    if (!com.usable())
        return false;
    ComRef<IShellDispatch2> shell;
    DWORD shellProcess = 0;
    if (!desktopShellDispatch(shell, shellProcess))
        return false;
    // The user asked for it here: the window Explorer opens may come to the front.
    if (shellProcess != 0)
        AllowSetForegroundWindow(shellProcess);
    BSTR fileText = SysAllocStringLen(file.data(), UINT(file.size()));
    if (fileText == nullptr)
        return false;
    const Variant arguments(parameters);
    const Variant folder;
    const Variant verb;
    const Variant show(SW_SHOWNORMAL);
    const HRESULT result =
        shell->ShellExecute(fileText, arguments.value, folder.value, verb.value, show.value);
    SysFreeString(fileText);
    return SUCCEEDED(result);
}

bool openAddress(const std::wstring &address) {
    return open(address, {});
}

bool revealInExplorer(const std::wstring &path) {
    const std::wstring explorer = explorerPath();
    if (explorer.empty())
        return false;
    // No file name can hold a quotation mark, so the quoted path is read back whole.
    return open(explorer, L"/select,\"" + path + L"\"");
}

std::wstring explorerPath() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::wstring path(folder, length);
    if (path.back() != L'\\')
        path += L'\\';
    return path + L"explorer.exe";
}

} // namespace DesktopShell

#endif
