#pragma once

#include <memory>

class ZelmoVpnApp;

namespace test {

// The app's root as the host shows it: at the window's first size, shown, with its first page
// loaded. Null when it did not load within ten seconds.
std::unique_ptr<ZelmoVpnApp> showLoadedApp();

// The window chrome's process-wide switch, on for as long as this lives (as under the real host).
class WindowChromeOn {
public:
    WindowChromeOn();
    ~WindowChromeOn();
    WindowChromeOn(const WindowChromeOn &) = delete;
    WindowChromeOn &operator=(const WindowChromeOn &) = delete;
};

} // namespace test
