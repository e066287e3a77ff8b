#pragma once

#include <windows.h>

#include <string>

// The base of the host's top-level window: one window class for the process, a window created
// at the DPI of the monitor it opens on, a child content window that fills the client area, a
// minimum size and the dark frame. Derived windows add their behaviour through the three hooks.
class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the (hidden) window; origin and size are logical pixels. False when the window
    // cannot be created or AfterCreate refuses.
    bool Open(const std::wstring &title, Point origin, Size size);

    // Runs BeforeDestroy, destroys the window when there is one, and gives the window class
    // back once no window object is left.
    void Teardown();

    RECT ClientBounds() const;
    HWND NativeHandle() const { return _window; }

    // Makes the child part of this window, filling its client area, with the keyboard focus.
    void EmbedContent(HWND content);

    // When set, the destruction of the window ends the thread's message loop.
    void SetQuitOnDestroy(bool quitOnDestroy) { _quitOnDestroy = quitOnDestroy; }

    // Shows the window in its normal state, activated; true when it was visible before.
    bool ShowNormal();

    static LRESULT CALLBACK RoutingWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

protected:
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool AfterCreate() { return true; }
    virtual void BeforeDestroy() {}

private:
    bool _quitOnDestroy = false;
    HWND _window = nullptr;
    HWND _childContent = nullptr;
};
