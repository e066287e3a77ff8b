// A host that creates no Qt object, as the Windows host: a native window as the app's view, the
// real app library loaded by name and started through its entry with a native-window start
// record, and the host's own event loop (a GLib main loop, which Qt's event dispatcher on Linux
// joins, as it joins the message loop on Windows). It keeps the view's child windows filling the
// view as the Windows host does on WM_SIZE, answers the window-management and screen channels,
// and writes what it saw to a report (key=value lines).
//
//   native_view_host APP_LIBRARY REPORT_FILE STOP_FILE [ARGUMENT...]
//
// The arguments after the third go to the app. The host resizes its window once the first frame
// has come and ends its loop when STOP_FILE exists (or after a minute and a half). Pictures of the
// view before and after the resize go beside the report (REPORT_FILE.first.ppm, .grown.ppm).
// With NATIVE_VIEW_HOST_EVENT_ERRORS naming the library built from event_handler_errors.cpp, the
// host loads it at the first frame and has it make two of the app's event handlers throw.
#include "glib_main_loop.h"

#include "bridge/app_entry.h"
#include "bridge/local_messenger.h"
#include "bridge/plugin_channels.h"
#include "bridge/screen_channel.h"
#include "bridge/view_channel.h"
#include "bridge/window_manager_channel.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr unsigned long kMagenta = 0xFF00FF;
constexpr int kFirstWidth = 1200;
constexpr int kFirstHeight = 720;
constexpr int kGrownWidth = 1320;
constexpr int kGrownHeight = 800;

struct Host {
    Display *display = nullptr;
    Window frame = 0;
    Window view = 0;
    GMainLoop *loop = nullptr;
    std::string stopFile;
    std::string reportPath;
    std::string eventErrorsLibrary;
    std::map<std::string, std::string> report;
    std::vector<std::string> windowCalls;
    bool firstFrame = false;
    enum class Phase { waitingForFirstFrame, settling, grown, running } phase = Phase::waitingForFirstFrame;
    Clock::time_point phaseStart = Clock::now();
    Clock::time_point started = Clock::now();
};

bool exists(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::pair<int, int> sizeOf(Display *display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return {attributes.width, attributes.height};
}

std::vector<Window> childrenOf(Display *display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        result.assign(children, children + count);
        if (children != nullptr)
            XFree(children);
    }
    return result;
}

// What the Windows host does on WM_SIZE of its view: every child takes the view's whole area.
void fillWithChildren(Display *display, Window view) {
    const auto [width, height] = sizeOf(display, view);
    for (Window child : childrenOf(display, view))
        XMoveResizeWindow(display, child, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

std::string sizeText(std::pair<int, int> size) {
    return std::to_string(size.first) + "x" + std::to_string(size.second);
}

// Whether the app has drawn over the view's own background near each corner.
bool paintedToTheCorners(Display *display, Window view) {
    const auto [width, height] = sizeOf(display, view);
    const std::pair<int, int> points[] = {{3, 3}, {width - 4, 3}, {3, height - 4}, {width - 4, height - 4}};
    for (const auto &[x, y] : points) {
        XImage *image = XGetImage(display, view, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        if (pixel == kMagenta)
            return false;
    }
    return true;
}

// The view as it is on the screen, for a person to look at (binary PPM).
void savePicture(Display *display, Window view, const std::string &path) {
    const auto [width, height] = sizeOf(display, view);
    XImage *image = XGetImage(display, view, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const char rgb[] = {static_cast<char>((pixel >> 16) & 0xFF),
                                static_cast<char>((pixel >> 8) & 0xFF), static_cast<char>(pixel & 0xFF)};
            out.write(rgb, 3);
        }
    XDestroyImage(image);
}

void describeChildren(Host &host, const std::string &prefix) {
    const std::vector<Window> children = childrenOf(host.display, host.view);
    host.report[prefix + "ChildCount"] = std::to_string(children.size());
    if (!children.empty()) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(host.display, children.front(), &attributes);
        host.report[prefix + "Child"] = std::to_string(attributes.x) + "," + std::to_string(attributes.y) +
                                        " " + sizeText({attributes.width, attributes.height});
        host.report[prefix + "ChildMapped"] = attributes.map_state == IsViewable ? "1" : "0";
        host.report[prefix + "ChildDepth"] = std::to_string(attributes.depth);
    }
    host.report[prefix + "View"] = sizeText(sizeOf(host.display, host.view));
    host.report[prefix + "Painted"] = paintedToTheCorners(host.display, host.view) ? "1" : "0";
    savePicture(host.display, host.view, host.reportPath + "." + prefix + ".ppm");
}

void handleEvents(Host &host) {
    while (XPending(host.display) > 0) {
        XEvent event{};
        XNextEvent(host.display, &event);
        if (event.type != ConfigureNotify)
            continue;
        if (event.xconfigure.window == host.frame)
            XMoveResizeWindow(host.display, host.view, 0, 0, static_cast<unsigned>(event.xconfigure.width),
                              static_cast<unsigned>(event.xconfigure.height));
        else if (event.xconfigure.window == host.view)
            fillWithChildren(host.display, host.view);
    }
    XFlush(host.display);
}

// The app's event loop delivers the two throwing events in a later turn of this loop.
void throwInEventHandlers(Host &host) {
    void *library = dlopen(host.eventErrorsLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto post = library == nullptr
                          ? nullptr
                          : reinterpret_cast<int (*)()>(dlsym(library, "zelmo_test_throw_in_event_handlers"));
    host.report["eventErrorsPosted"] = post == nullptr ? "no library" : std::to_string(post());
}

gboolean tick(gpointer data) {
    Host &host = *static_cast<Host *>(data);
    handleEvents(host);
    const auto inPhase = Clock::now() - host.phaseStart;
    const auto next = [&host](Host::Phase phase) {
        host.phase = phase;
        host.phaseStart = Clock::now();
    };
    switch (host.phase) {
    case Host::Phase::waitingForFirstFrame:
        if (host.firstFrame) {
            if (!host.eventErrorsLibrary.empty())
                throwInEventHandlers(host);
            next(Host::Phase::settling);
        }
        break;
    case Host::Phase::settling:
        if (inPhase >= 1500ms) {
            describeChildren(host, "first");
            XResizeWindow(host.display, host.frame, kGrownWidth, kGrownHeight);
            XFlush(host.display);
            next(Host::Phase::grown);
        }
        break;
    case Host::Phase::grown:
        if (inPhase >= 2000ms) {
            describeChildren(host, "grown");
            next(Host::Phase::running);
        }
        break;
    case Host::Phase::running:
        break;
    }
    if (exists(host.stopFile) || Clock::now() - host.started > 90s) {
        g_main_loop_quit(host.loop);
        return 0;
    }
    return 1;
}

double numberIn(const bridge::ValueMap &map, const char *key, double fallback) {
    const auto found = map.find(key);
    if (found == map.end())
        return fallback;
    if (found->second.isReal())
        return found->second.asReal();
    if (found->second.isInteger())
        return static_cast<double>(found->second.asInteger());
    return fallback;
}

void answerWindowManager(Host &host, const bridge::MethodCall &call, bridge::PendingResult result) {
    host.windowCalls.push_back(call.method);
    const auto [width, height] = sizeOf(host.display, host.frame);
    if (call.method == bridge::kWindowIsFullScreenMethod || call.method == bridge::kWindowIsMaximizedMethod ||
        call.method == bridge::kWindowIsMinimizedMethod) {
        result.success(bridge::ChannelValue(false));
    } else if (call.method == bridge::kWindowGetSizeMethod) {
        result.success(bridge::ValueMap{{bridge::kWindowWidthKey, double(width)},
                                        {bridge::kWindowHeightKey, double(height)}});
    } else if (call.method == bridge::kWindowGetPositionMethod) {
        result.success(bridge::ValueMap{{bridge::kWindowXKey, 0.0}, {bridge::kWindowYKey, 0.0}});
    } else if (call.method == bridge::kWindowSetSizeMethod) {
        // The app asks for the size it was designed for; the host's window takes it.
        if (call.argument.isMap()) {
            const bridge::ValueMap &size = call.argument.asMap();
            const double w = numberIn(size, bridge::kWindowWidthKey, width);
            const double h = numberIn(size, bridge::kWindowHeightKey, height);
            XResizeWindow(host.display, host.frame, static_cast<unsigned>(w), static_cast<unsigned>(h));
            XFlush(host.display);
        }
        result.success();
    } else {
        result.success();
    }
}

bridge::ValueMap display(Host &host) {
    const int screen = DefaultScreen(host.display);
    const double width = DisplayWidth(host.display, screen);
    const double height = DisplayHeight(host.display, screen);
    return bridge::ValueMap{{bridge::kDisplayIdKey, "0"},
                            {bridge::kDisplayNameKey, "virtual"},
                            {bridge::kDisplaySizeKey, bridge::ValueMap{{bridge::kScreenWidthKey, width},
                                                                       {bridge::kScreenHeightKey, height}}},
                            {bridge::kDisplayScaleFactorKey, 1.0}};
}

void answerScreen(Host &host, const bridge::MethodCall &call, bridge::PendingResult result) {
    if (call.method == bridge::kScreenGetPrimaryDisplayMethod)
        result.success(display(host));
    else if (call.method == bridge::kScreenGetAllDisplaysMethod)
        result.success(bridge::ValueList{display(host)});
    else if (call.method == bridge::kScreenGetCursorScreenPointMethod)
        result.success(bridge::ValueMap{{bridge::kScreenXKey, 0.0}, {bridge::kScreenYKey, 0.0}});
    else
        result.notImplemented();
}

void writeReport(const Host &host, const std::string &path) {
    std::ofstream out(path, std::ios::trunc);
    for (const auto &[key, value] : host.report)
        out << key << "=" << value << "\n";
    std::string calls;
    for (const std::string &call : host.windowCalls)
        calls += (calls.empty() ? "" : ",") + call;
    out << "windowCalls=" << calls << "\n";
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s APP_LIBRARY REPORT_FILE STOP_FILE [ARGUMENT...]\n", argv[0]);
        return 64;
    }
    Host host;
    host.stopFile = argv[3];
    if (const char *library = std::getenv("NATIVE_VIEW_HOST_EVENT_ERRORS"))
        host.eventErrorsLibrary = library;
    const std::string reportPath = argv[2];
    host.reportPath = reportPath;

    host.display = XOpenDisplay(nullptr);
    if (host.display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 65;
    }
    const int screen = DefaultScreen(host.display);
    const Window root = RootWindow(host.display, screen);
    host.frame =
        XCreateSimpleWindow(host.display, root, 0, 0, 900, 600, 0, 0, BlackPixel(host.display, screen));
    host.view = XCreateSimpleWindow(host.display, host.frame, 0, 0, 900, 600, 0, 0, kMagenta);
    XSelectInput(host.display, host.frame, StructureNotifyMask);
    XSelectInput(host.display, host.view, StructureNotifyMask);
    XMapWindow(host.display, host.view);
    XMapWindow(host.display, host.frame);
    XSync(host.display, False);

    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 66;
    }
    const auto entry = reinterpret_cast<ZelmoAppMain>(dlsym(library, bridge::kAppMainSymbol));
    if (entry == nullptr) {
        std::fprintf(stderr, "no entry point\n");
        return 67;
    }

    bridge::LocalMessenger messenger;
    messenger.setMethodCallHandler(bridge::kViewChannel,
                                   [&host](const bridge::MethodCall &call, bridge::PendingResult result) {
                                       if (call.method != bridge::kViewFirstFrameMethod) {
                                           result.notImplemented();
                                           return;
                                       }
                                       if (!host.firstFrame)
                                           host.report["firstFrame"] = "1";
                                       host.firstFrame = true;
                                       result.success();
                                   });
    messenger.setMethodCallHandler(bridge::kWindowManagerChannel,
                                   [&host](const bridge::MethodCall &call, bridge::PendingResult result) {
                                       answerWindowManager(host, call, std::move(result));
                                   });
    messenger.setMethodCallHandler(bridge::kScreenChannel,
                                   [&host](const bridge::MethodCall &call, bridge::PendingResult result) {
                                       answerScreen(host, call, std::move(result));
                                   });

    std::vector<const char *> arguments(argv + 4, argv + argc);
    const ZelmoAppStart start = bridge::makeAppStart(
        &messenger, static_cast<int>(arguments.size()), arguments.data(), ZELMO_APP_VIEW_NATIVE_WINDOW,
        reinterpret_cast<void *>(static_cast<std::uintptr_t>(host.view)));
    const int answer = entry(&start);
    host.report["entry"] = std::to_string(answer);
    if (answer != 0) {
        writeReport(host, reportPath);
        return 0;
    }
    // As the Windows host after the entry: the app's root takes the view's size at once.
    fillWithChildren(host.display, host.view);
    XFlush(host.display);

    host.loop = g_main_loop_new(nullptr, 0);
    g_timeout_add(20, tick, &host);
    g_main_loop_run(host.loop);
    writeReport(host, reportPath);
    std::fflush(nullptr);
    // The app's Qt objects live until the process ends, as under the Windows host.
    std::_Exit(0);
}
