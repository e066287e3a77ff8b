#pragma once

#include "bridge/channel_value.h"
#include "bridge/local_messenger.h"
#include "bridge/method_call.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

// The messenger of an app test process, created before its application object (the guarded
// application reports handler errors through it).
bridge::LocalMessenger &appTestMessenger();

// What the host offers the app in tests: its view and the plugin channels of a window that does
// what it is told. Every call is recorded in order; the answers follow the state below.
class FakeHost {
public:
    struct Call {
        std::string channel;
        bridge::MethodCall call;
    };

    FakeHost();
    ~FakeHost();

    QWidget *view() const { return _view.get(); }
    const std::vector<Call> &calls() const { return _calls; }
    // The method names called on one channel, in order.
    std::vector<std::string> methodsOn(const std::string &channel) const;
    std::vector<bridge::MethodCall> callsOn(const std::string &channel) const;
    int firstFrames() const;

    // Window state the queries answer.
    bool fullScreen = false;
    bool maximized = false;
    bool minimized = false;
    double width = 1200;
    double height = 720;
    // Displays: each a display map of the screen channel; the primary is the first.
    bridge::ValueList displays;
    bridge::ChannelValue cursor = bridge::ValueMap{{"x", 100.0}, {"y", 100.0}};
    // Methods of the window channel that answer an error instead.
    std::vector<std::string> failingWindowMethods;
    // Whether the notifications channel exists.
    bool offerNotifications = true;

    static bridge::ChannelValue display(double x, double y, double w, double h, bool withVisibleArea = true,
                                        double workInset = 40);

private:
    void _install();
    void _remove();

    std::unique_ptr<QWidget> _view;
    std::vector<Call> _calls;
};
