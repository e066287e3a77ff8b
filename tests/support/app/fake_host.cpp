/*
 * Stands in for the host side of the plugin channels, so that app code sending method calls gets
 * plausible answers without a real window. Construction points the channel client at one shared
 * messenger and installs a handler per channel. Each handler first records the call, then answers
 * from the public state fields, which tests can change between calls and some window methods
 * change themselves. The query methods filter that one record by channel.
 */
#include "support/app/fake_host.h"

#include "bridge/framework_errors_channel.h"
#include "bridge/plugin_channels.h"
#include "bridge/screen_channel.h"
#include "bridge/view_channel.h"
#include "bridge/window_manager_channel.h"
#include "core/common/method_channel_client.h"

#include <algorithm>

using bridge::ChannelValue;
using bridge::MethodCall;
using bridge::PendingResult;
using bridge::ValueMap;

bridge::LocalMessenger &appTestMessenger() {
    // The object is allocated once and never deleted, so static destruction at exit can't take it
    // away from code that still holds the reference.
    static bridge::LocalMessenger *const messenger = new bridge::LocalMessenger;
    return *messenger;
}

// A QWidget needs a living QApplication, so the application object must exist before a host is
// constructed.
FakeHost::FakeHost() : _view(std::make_unique<QWidget>()) {
    _view->resize(1200, 720);
    displays = {display(0, 0, 1920, 1080)};
    MethodChannelClient::setProcessMessenger(&appTestMessenger());
    _install();
}

// The handlers capture this, so they must be off the longer-lived messenger before the members
// they use are destroyed.
FakeHost::~FakeHost() {
    _remove();
}

// The inset comes off the height only and the origin stays, so the reserved strip is at the
// bottom: display(0, 0, 1920, 1080) has id "0,0", size 1920x1080 and visible size 1920x1040.
// Without a visible area both visible keys are absent. The id drops fractions, so displays need
// origins that differ in whole units.
ChannelValue FakeHost::display(double x, double y, double w, double h, bool withVisibleArea,
                               double workInset) {
    ValueMap map{{"id", std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y))},
                 {"name", "display"},
                 {"size", ValueMap{{"width", w}, {"height", h}}},
                 {"scaleFactor", 1.0}};
    if (withVisibleArea) {
        map["visiblePosition"] = ValueMap{{"x", x}, {"y", y}};
        map["visibleSize"] = ValueMap{{"width", w}, {"height", h - workInset}};
    }
    return map;
}

std::vector<std::string> FakeHost::methodsOn(const std::string &channel) const {
    std::vector<std::string> result;
    for (const Call &c : _calls) {
        if (c.channel == channel)
            result.push_back(c.call.method);
    }
    return result;
}

std::vector<MethodCall> FakeHost::callsOn(const std::string &channel) const {
    std::vector<MethodCall> result;
    for (const Call &c : _calls) {
        if (c.channel == channel)
            result.push_back(c.call);
    }
    return result;
}

// Counts every call on the view channel, whatever its method name.
int FakeHost::firstFrames() const {
    return static_cast<int>(methodsOn(bridge::kViewChannel).size());
}

void FakeHost::_install() {
    bridge::LocalMessenger &m = appTestMessenger();
    m.setMethodCallHandler(bridge::kWindowManagerChannel,
                           [this](const MethodCall &call, PendingResult result) {
                               // Recording comes before the failure check, so refused calls also
                               // show up in the record.
                               _calls.push_back({bridge::kWindowManagerChannel, call});
                               // A method listed here returns before the state code below, so a
                               // refused resize leaves width and height as they were. The list is
                               // read on each call and can change during a test.
                               if (std::find(failingWindowMethods.begin(), failingWindowMethods.end(),
                                             call.method) != failingWindowMethods.end()) {
                                   result.error("failed", "The window refused");
                                   return;
                               }
                               // Queries read the fields at the time of the call. A method that
                               // matches no branch still succeeds, with no value and no change of
                               // state.
                               const std::string &m = call.method;
                               if (m == bridge::kWindowIsFullScreenMethod)
                                   result.success(fullScreen);
                               else if (m == bridge::kWindowIsMaximizedMethod)
                                   result.success(maximized);
                               else if (m == bridge::kWindowIsMinimizedMethod)
                                   result.success(minimized);
                               else if (m == bridge::kWindowGetSizeMethod)
                                   result.success(ValueMap{{"width", width}, {"height", height}});
                               else if (m == bridge::kWindowSetSizeMethod) {
                                   // Only the reported size changes; the view widget keeps its own
                                   // size.
                                   width = call.argument.asMap().at("width").asReal();
                                   height = call.argument.asMap().at("height").asReal();
                                   result.success();
                               } else if (m == bridge::kWindowSetFullScreenMethod) {
                                   fullScreen = call.argument.asBoolean();
                                   result.success();
                               } else if (m == bridge::kWindowUnmaximizeMethod) {
                                   maximized = false;
                                   result.success();
                               } else if (m == bridge::kWindowRestoreMethod) {
                                   minimized = false;
                                   result.success();
                               } else
                                   result.success();
                           });
    m.setMethodCallHandler(bridge::kScreenChannel, [this](const MethodCall &call, PendingResult result) {
        _calls.push_back({bridge::kScreenChannel, call});
        // The primary display is the first entry, so displays must not be empty when this is
        // asked. Unlike the window channel, unknown methods here are answered as not implemented.
        if (call.method == bridge::kScreenGetPrimaryDisplayMethod)
            result.success(displays.front());
        else if (call.method == bridge::kScreenGetAllDisplaysMethod)
            result.success(displays);
        else if (call.method == bridge::kScreenGetCursorScreenPointMethod)
            result.success(cursor);
        else
            result.notImplemented();
    });
    if (offerNotifications) {
        m.setMethodCallHandler(bridge::kNotificationsChannel,
                               [this](const MethodCall &call, PendingResult result) {
                                   _calls.push_back({bridge::kNotificationsChannel, call});
                                   result.success();
                               });
    }
    m.setMethodCallHandler(bridge::kViewChannel, [this](const MethodCall &call, PendingResult result) {
        _calls.push_back({bridge::kViewChannel, call});
        result.success();
    });
}

void FakeHost::_remove() {
    bridge::LocalMessenger &m = appTestMessenger();
    for (const char *channel :
         {bridge::kWindowManagerChannel, bridge::kScreenChannel, bridge::kNotificationsChannel,
          bridge::kViewChannel, bridge::kFrameworkErrorsChannel})
        m.setMethodCallHandler(channel, nullptr);
}
