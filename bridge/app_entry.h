#pragma once

#include <cstdint>
#include <type_traits>

// The one function the host calls in the app library, and what it passes.
//
// The host loads the library (kAppLibraryPath) at run time and looks up kAppMainSymbol; it never
// links against the app. The function itself has C linkage and takes one pointer to a plain
// struct, so finding and calling it does not depend on C++ name mangling. The messenger inside
// is a C++ interface pointer: a virtual call runs the code of the side that created the object,
// and the values it carries (std::string, std::vector, std::function) cross by reference. That
// needs both binaries built from the same bridge sources by the same compiler and standard
// library, which is how this product is built (GCC on Linux, the same MinGW toolchain for the
// Windows host and its test app). The version number guards against a host and an app built
// from different contracts; no exception crosses the boundary (see Messenger).

namespace bridge {
class Messenger;
}

#if defined(_WIN32)
#define ZELMO_APP_EXPORT __declspec(dllexport)
#else
#define ZELMO_APP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// What ZelmoAppStart::view is. The Linux host passes its content QWidget; the Windows host, which
// is plain Win32 and creates no Qt object, passes a native window. A Linux host may pass a native
// (X11) window too, which is how the Windows way is tested without Windows.
enum ZelmoAppViewKind : std::uint32_t {
    // A QWidget of the same Qt libraries in this process. The host created the QApplication
    // before the call and runs its event loop (QApplication::exec) afterwards. The widget has a box
    // layout without margins or spacing: the app adds its root widget to that layout
    // (view->layout()->addWidget(root)), which keeps the root filling the view; the app never
    // replaces the layout.
    ZELMO_APP_VIEW_QT_WIDGET = 1,
    // A native window handle: the HWND of the host's child view window on Windows, an X11 window
    // id (cast through std::uintptr_t) on Linux. The host creates no Qt object. When no
    // QCoreApplication exists yet the app creates the QApplication itself, during the call, with
    // the program name alone as its command line (Qt reads no host argument; the app gets them
    // here), and keeps it until the process ends. The app makes its root widget a native window,
    // makes that window a child of the view (QWindow::fromWinId as its parent) and shows it. The
    // host keeps every child window of its view filling the view: once the entry has returned,
    // and whenever the view's size changes (WM_SIZE, WM_DPICHANGED; ConfigureNotify), it resizes
    // them to the view's client area, and the app's root follows its own native window's
    // size and device pixel ratio as any Qt window does. The host runs its own event loop
    // (GetMessage/DispatchMessage on Windows; on Linux a GLib main loop on the default context,
    // which Qt's event dispatcher joins): Qt's timers, sockets and posted events run through it,
    // on Windows by way of Qt's own hidden window. Qt finds its platform plugin (platforms/)
    // and other plugins beside the host's executable.
    ZELMO_APP_VIEW_NATIVE_WINDOW = 2,
};

struct ZelmoAppStart {
    // sizeof(ZelmoAppStart) and kAppEntryVersion as the host was built with them.
    std::uint32_t size;
    std::uint32_t version;
    // The process's messenger, owned by the host, never null. It stays valid for as long as app
    // code can run, that is until the host's event loop has ended; channels may go away earlier
    // (their calls then give "no handler registered").
    bridge::Messenger *messenger;
    // The command-line arguments after the program name, as UTF-8 texts, in order. Valid only
    // during the call: the app copies what it keeps.
    int argc;
    const char *const *argv;
    // A ZelmoAppViewKind: what view is.
    std::uint32_t viewKind;
    // The host's view: the native parent that the app draws its whole user interface into, owned
    // by the host and filling the main window's client area, never null; viewKind says whether
    // it is a QWidget or a native window handle. On both kinds the app reports its first frame on
    // kViewChannel (view_channel.h) once its root has been laid out and drawn.
    void *view;
};

// Called once, on the UI thread, after the host has registered every channel it offers (and, for
// a ZELMO_APP_VIEW_QT_WIDGET view, after it has created the QApplication). The app sets itself
// up, starts its work and returns without running the event loop itself; the host runs it
// afterwards. 0: the app has started; any other value: it could not start (2: a start record
// of another contract; 3: a view it cannot draw into).
typedef int (*ZelmoAppMain)(const ZelmoAppStart *start);

// Defined by the app library, exported under exactly this name.
ZELMO_APP_EXPORT int zelmo_app_main(const ZelmoAppStart *start);
}

static_assert(std::is_same_v<decltype(&zelmo_app_main), ZelmoAppMain>);
static_assert(std::is_standard_layout_v<ZelmoAppStart>);

namespace bridge {

inline constexpr char kAppMainSymbol[] = "zelmo_app_main";
inline constexpr std::uint32_t kAppEntryVersion = 3;
// Relative to the folder of the host's executable; each platform's own library suffix.
#if defined(_WIN32)
inline constexpr char kAppLibraryPath[] = "data/app.dll";
#else
inline constexpr char kAppLibraryPath[] = "data/app.so";
#endif

// The start record the host passes for these arguments.
inline ZelmoAppStart makeAppStart(Messenger *messenger, int argc, const char *const *argv,
                                  ZelmoAppViewKind viewKind, void *view) {
    return ZelmoAppStart{sizeof(ZelmoAppStart), kAppEntryVersion, messenger, argc, argv, viewKind, view};
}

// What the app checks first: a record of this contract's version with a messenger, an argument
// list it can read and a view of a known kind to draw into.
inline bool isUsableAppStart(const ZelmoAppStart *start) {
    return start != nullptr && start->size >= sizeof(ZelmoAppStart) && start->version == kAppEntryVersion &&
           start->messenger != nullptr && start->argc >= 0 && (start->argc == 0 || start->argv != nullptr) &&
           (start->viewKind == ZELMO_APP_VIEW_QT_WIDGET || start->viewKind == ZELMO_APP_VIEW_NATIVE_WINDOW) &&
           start->view != nullptr;
}

} // namespace bridge
