// The app library that the Windows host's tests load as data\app.dll in place of the real app
// (which needs Qt for Windows). It draws a red canvas into the host's view, reports its first
// frame, makes the channel calls a test asks for and writes what it saw to a report file.
//
// Environment:
//   ZELMO_TEST_APP_REPORT          where the report (JSON) goes, written whole once the calls ran
//   ZELMO_TEST_APP_CALLS           a JSON array of {"channel", "method", "argument"} (tagged
//                                  values, channel_value_json.h), made after the first frame;
//                                  an entry {"dpiChange": DPI, "suggested": [l, t, r, b]} instead
//                                  sends the main window the system's WM_DPICHANGED for that DPI
//                                  and rectangle, and its outcome describes the window afterwards
//   ZELMO_TEST_APP_NO_FIRST_FRAME  "1": never reports a first frame (the window stays hidden);
//                                  the report is then written at start
//   ZELMO_TEST_APP_CALL_LOG        records the host's notification-area and window-attribute
//                                  calls and its window events (system_call_log.h)
//   ZELMO_TEST_APP_FAIL_ICONS      "1": with the call log, every icon the host loads from then on
//                                  fails to load
//   ZELMO_TEST_APP_EXIT_CODE       what the entry point returns (0 when absent)
//   ZELMO_TEST_APP_LOAD_LIBRARIES  library names, comma-separated, loaded by name at start; the
//                                  report's "libraryLoads" gives the file each one came from (null:
//                                  not found)
//   ZELMO_TEST_APP_VARIABLES       variable names, comma-separated; the report's "variables" gives
//                                  each one's value as the C runtime and as Windows hold it (null:
//                                  not set)
//
// The calls the host makes on the lifecycle channel go into the report ("hostLifecycle"), which
// is written again at each. kPressCaptionButtonMessage (caption_buttons.h) presses the app's own
// minimise or close button.
#include "caption_buttons.h"
#include "channel_value_json.h"
#include "system_call_log.h"

#include "bridge/app_entry.h"
#include "bridge/host_lifecycle_channel.h"
#include "bridge/messenger.h"
#include "bridge/plugin_channels.h"
#include "bridge/view_channel.h"
#include "bridge/window_manager_channel.h"

#include "wide_text.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::ordered_json;

namespace {

constexpr UINT kDrawFirstFrameMessage = WM_APP + 40;

std::string variable(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> commaSeparated(const std::string &text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ','))
        if (!item.empty())
            items.push_back(item);
    return items;
}

ordered_json libraryLoads(const std::string &names) {
    ordered_json loads = ordered_json::object();
    for (const std::string &name : commaSeparated(names)) {
        HMODULE library = LoadLibraryA(name.c_str());
        if (library == nullptr) {
            loads[name] = nullptr;
            continue;
        }
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(library, path, MAX_PATH);
        loads[name] = Utf8Of(path);
    }
    return loads;
}

ordered_json variableValues(const std::string &names) {
    ordered_json values = ordered_json::object();
    for (const std::string &name : commaSeparated(names)) {
        const char *runtime = std::getenv(name.c_str());
        char system[1024] = {};
        const DWORD length = GetEnvironmentVariableA(name.c_str(), system, sizeof system);
        values[name] = {
            {"runtime", runtime ? ordered_json(runtime) : ordered_json(nullptr)},
            {"system", length > 0 && length < sizeof system ? ordered_json(system) : ordered_json(nullptr)}};
    }
    return values;
}

ordered_json rectJson(const RECT &rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

int linesIn(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    int lines = 0;
    std::string line;
    while (std::getline(file, line))
        ++lines;
    return lines;
}

// What the host's main window looks like from inside.
ordered_json describeWindow(HWND view) {
    HWND window = GetAncestor(view, GA_ROOT);
    wchar_t className[256] = {};
    GetClassNameW(window, className, 256);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    RECT bounds{};
    GetWindowRect(window, &bounds);
    RECT client{};
    GetClientRect(window, &client);
    RECT viewBounds{};
    GetWindowRect(view, &viewBounds);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&viewBounds), 2);
    MINMAXINFO limits{};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // The app's own window inside the view (none before the app made it) and whether it covers
    // the whole view, as the host keeps it.
    HWND appWindow = GetWindow(view, GW_CHILD);
    RECT viewArea{};
    GetClientRect(view, &viewArea);
    RECT appArea{};
    if (appWindow != nullptr) {
        GetWindowRect(appWindow, &appArea);
        MapWindowPoints(nullptr, view, reinterpret_cast<POINT *>(&appArea), 2);
    }
    const bool appFillsView = appWindow != nullptr && EqualRect(&appArea, &viewArea) != FALSE;
    return {{"class", Utf8Of(className)},
            {"title", Utf8Of(title)},
            {"bounds", rectJson(bounds)},
            {"client", rectJson(client)},
            {"viewInClient", rectJson(viewBounds)},
            {"viewParentIsWindow", GetParent(view) == window},
            {"appWindowFillsView", appFillsView},
            {"minimumTrackSize", {limits.ptMinTrackSize.x, limits.ptMinTrackSize.y}},
            {"maximumTrackSize", {limits.ptMaxTrackSize.x, limits.ptMaxTrackSize.y}},
            {"dpi", GetDpiForWindow(window)},
            {"visible", IsWindowVisible(window) != FALSE}};
}

struct App {
    bridge::Messenger *messenger = nullptr;
    HWND view = nullptr;
    HWND canvas = nullptr;
    ordered_json report;

    void writeReport() const {
        const std::string path = variable("ZELMO_TEST_APP_REPORT");
        if (path.empty())
            return;
        const std::string partial = path + ".partial";
        {
            std::ofstream file(partial, std::ios::binary | std::ios::trunc);
            file << report.dump(2);
        }
        MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    }

    void makeCalls() {
        const std::string path = variable("ZELMO_TEST_APP_CALLS");
        ordered_json outcomes = ordered_json::array();
        if (!path.empty()) {
            std::ifstream file(path, std::ios::binary);
            const ordered_json calls = ordered_json::parse(file);
            std::vector<bridge::MethodOutcome> earlier;
            for (const auto &call : calls) {
                if (call.contains("dpiChange")) {
                    const UINT dpi = call.at("dpiChange").get<UINT>();
                    const auto &r = call.at("suggested");
                    RECT suggested{r.at(0).get<LONG>(), r.at(1).get<LONG>(), r.at(2).get<LONG>(),
                                   r.at(3).get<LONG>()};
                    SendMessageW(GetAncestor(view, GA_ROOT), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                                 reinterpret_cast<LPARAM>(&suggested));
                    outcomes.push_back(describeWindow(view));
                    earlier.push_back(bridge::MethodOutcome::noHandler());
                    continue;
                }
                bridge::MethodOutcome outcome = bridge::MethodOutcome::noHandler();
                bool answered = false;
                messenger->invokeMethod(
                    call.at("channel").get<std::string>(),
                    bridge::MethodCall{
                        call.at("method").get<std::string>(),
                        DecodeValue(call.value("argument", ordered_json{{"none", nullptr}}), earlier)},
                    [&](bridge::MethodOutcome given) {
                        outcome = std::move(given);
                        answered = true;
                    });
                ordered_json described = EncodeOutcome(outcome);
                described["answeredInCall"] = answered;
                outcomes.push_back(described);
                earlier.push_back(outcome);
            }
        }
        report["outcomes"] = outcomes;
    }

    void firstFrame() {
        RedrawWindow(canvas, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        bridge::MethodOutcome shown;
        messenger->invokeMethod(bridge::kViewChannel, bridge::MethodCall{bridge::kViewFirstFrameMethod, {}},
                                [&](bridge::MethodOutcome outcome) { shown = std::move(outcome); });
        report["firstFrameOutcome"] = EncodeOutcome(shown);
        report["afterFirstFrame"] = describeWindow(view);
        // A call list the app cannot follow is the test's mistake: said in the report, not a crash.
        try {
            makeCalls();
        } catch (const std::exception &failure) {
            report["callsFailed"] = failure.what();
        }
        report["afterCalls"] = describeWindow(view);
        writeReport();
    }

    // As the app's caption buttons do: the host answers, and the outcome is not looked at.
    void pressCaptionButton(WPARAM button) const {
        const char *method =
            button == kCaptionButtonClose ? bridge::kWindowCloseMethod : bridge::kWindowMinimizeMethod;
        messenger->invokeMethod(bridge::kWindowManagerChannel, bridge::MethodCall{method, {}},
                                [](bridge::MethodOutcome) {});
    }
};

// The host's main window as the app sees it when an event reaches it.
ordered_json windowState(HWND view) {
    HWND window = GetAncestor(view, GA_ROOT);
    RECT bounds{};
    GetWindowRect(window, &bounds);
    return {{"visible", IsWindowVisible(window) != FALSE},
            {"iconic", IsIconic(window) != FALSE},
            {"bounds", rectJson(bounds)}};
}

LRESULT CALLBACK canvasProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto *app = reinterpret_cast<App *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area{};
        GetClientRect(window, &area);
        HBRUSH red = CreateSolidBrush(RGB(226, 58, 63));
        FillRect(dc, &area, red);
        DeleteObject(red);
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, L"Zelmo VPN test app", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(window, &paint);
        return 0;
    }
    case kDrawFirstFrameMessage:
        if (app != nullptr)
            app->firstFrame();
        return 0;
    case kPressCaptionButtonMessage:
        if (app != nullptr)
            app->pressCaptionButton(wparam);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace

extern "C" int zelmo_app_main(const ZelmoAppStart *start) {
    if (!bridge::isUsableAppStart(start))
        return 2;
    if (start->viewKind != ZELMO_APP_VIEW_NATIVE_WINDOW)
        return 3;
    // Lives as long as the process, as the real app does.
    auto *app = new App;
    app->messenger = start->messenger;
    app->view = static_cast<HWND>(start->view);

    const std::string callLog = variable("ZELMO_TEST_APP_CALL_LOG");
    if (!callLog.empty())
        app->report["systemCallsRecorded"] = RecordSystemCalls(callLog);
    if (!callLog.empty() && variable("ZELMO_TEST_APP_FAIL_ICONS") == "1")
        app->report["iconLoadsFail"] = FailIconLoads();
    // The host's window events, as the real app listens for them, each with the state the host's
    // window is in as it comes: whether the app hears of a change before or after it happens.
    app->messenger->setMethodCallHandler(
        bridge::kWindowManagerEventsChannel,
        [callLog, view = app->view](const bridge::MethodCall &call, bridge::PendingResult result) {
            if (!callLog.empty())
                RecordHostEvent(bridge::kWindowManagerEventsChannel, call.method,
                                call.argument.isBoolean() ? std::optional<bool>(call.argument.asBoolean())
                                                          : std::nullopt,
                                windowState(view));
            result.success();
        });

    // The news of the host's end, with how many PowerShell runs (the engine clean-ups) came
    // before it; the report is written again with it.
    app->messenger->setMethodCallHandler(
        bridge::kHostLifecycleChannel, [app](const bridge::MethodCall &call, bridge::PendingResult result) {
            app->report["hostLifecycle"].push_back(
                {{"method", call.method}, {"standInCalls", linesIn(variable("ZELMO_STANDIN_LOG"))}});
            app->writeReport();
            result.success();
        });

    ordered_json arguments = ordered_json::array();
    for (int i = 0; i < start->argc; ++i)
        arguments.push_back(start->argv[i]);
    app->report["arguments"] = arguments;
    app->report["standInCallsAtStart"] = linesIn(variable("ZELMO_STANDIN_LOG"));
    app->report["atStart"] = describeWindow(app->view);
    app->report["libraryLoads"] = libraryLoads(variable("ZELMO_TEST_APP_LOAD_LIBRARIES"));
    app->report["variables"] = variableValues(variable("ZELMO_TEST_APP_VARIABLES"));

    WNDCLASSW canvasClass{};
    canvasClass.lpfnWndProc = canvasProc;
    canvasClass.hInstance = GetModuleHandleW(nullptr);
    canvasClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    canvasClass.lpszClassName = kTestAppCanvasClass;
    RegisterClassW(&canvasClass);
    RECT area{};
    GetClientRect(app->view, &area);
    app->canvas = CreateWindowExW(0, kTestAppCanvasClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, area.right,
                                  area.bottom, app->view, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(app->canvas, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));

    if (variable("ZELMO_TEST_APP_NO_FIRST_FRAME") == "1")
        app->writeReport();
    else
        PostMessageW(app->canvas, kDrawFirstFrameMessage, 0, 0);

    const std::string exitCode = variable("ZELMO_TEST_APP_EXIT_CODE");
    return exitCode.empty() ? 0 : std::atoi(exitCode.c_str());
}
