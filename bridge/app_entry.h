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
    // The host's view: the native parent that the app draws its whole user interface into, owned
    // by the host and filling the main window's client area, never null. On the Linux host it is
    // the window's content QWidget (both sides run on the same Qt libraries in one process). It
    // has a box layout without margins or spacing: the app adds its root widget to that layout
    // (view->layout()->addWidget(root)), which keeps the root filling the view; the app never
    // replaces the layout. On Windows it is the HWND of the child view window. The app reports its
    // first frame on kViewChannel (view_channel.h).
    void *view;
};

// Called once, on the UI thread, after the host has created the event loop's application object
// and registered every channel it offers. The app sets itself up, starts its work and returns
// without running the event loop itself; the host runs it afterwards. 0: the app has started;
// any other value: it could not start.
typedef int (*ZelmoAppMain)(const ZelmoAppStart *start);

// Defined by the app library, exported under exactly this name.
ZELMO_APP_EXPORT int zelmo_app_main(const ZelmoAppStart *start);
}

static_assert(std::is_same_v<decltype(&zelmo_app_main), ZelmoAppMain>);
static_assert(std::is_standard_layout_v<ZelmoAppStart>);

namespace bridge {

inline constexpr char kAppMainSymbol[] = "zelmo_app_main";
inline constexpr std::uint32_t kAppEntryVersion = 2;
// Relative to the folder of the host's executable; each platform's own library suffix.
#if defined(_WIN32)
inline constexpr char kAppLibraryPath[] = "data/app.dll";
#else
inline constexpr char kAppLibraryPath[] = "data/app.so";
#endif

// The start record the host passes for these arguments.
inline ZelmoAppStart makeAppStart(Messenger *messenger, int argc, const char *const *argv, void *view) {
    return ZelmoAppStart{sizeof(ZelmoAppStart), kAppEntryVersion, messenger, argc, argv, view};
}

// What the app checks first: a record of this contract's version with a messenger, an argument
// list it can read and a view to draw into.
inline bool isUsableAppStart(const ZelmoAppStart *start) {
    return start != nullptr && start->size >= sizeof(ZelmoAppStart) && start->version == kAppEntryVersion &&
           start->messenger != nullptr && start->argc >= 0 && (start->argc == 0 || start->argv != nullptr) &&
           start->view != nullptr;
}

} // namespace bridge
