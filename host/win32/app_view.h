#pragma once

#include "host_project.h"

#include "bridge/app_entry.h"
#include "bridge/messenger.h"

#include <windows.h>

#include <memory>

// The app's part of the main window: the child view window that the app draws into, and the app
// library loaded from the project's data folder.
class AppView {
public:
    // The view inside the parent's client area and the library with its entry point; none when
    // the data folder, the library or the entry point is missing.
    static std::unique_ptr<AppView> Create(const HostProject &project, HWND parent, int width, int height);
    ~AppView();
    AppView(const AppView &) = delete;
    AppView &operator=(const AppView &) = delete;

    HWND NativeHandle() const { return _view; }

    // Calls the app's entry point; false when the app could not start.
    bool Start(bridge::Messenger &messenger, const std::vector<std::string> &arguments);

    void Redraw();

private:
    AppView(HWND view, ZelmoAppMain entry) : _view(view), _entry(entry) {}

    HWND _view;
    ZelmoAppMain _entry;
};
