// The window base on its own, in this process.
#include "win32_window.h"

#include "host_messages.h"

#include <gtest/gtest.h>

namespace {

// Counts the two hooks that the base class calls. windowExistedAtFirstBeforeDestroy starts as
// true, so the first test also fails if the hook never runs.
class RecordingWindow : public Win32Window {
public:
    int afterCreateCalls = 0;
    int beforeDestroyCalls = 0;
    bool windowExistedAtFirstBeforeDestroy = true;

protected:
    bool AfterCreate() override {
        ++afterCreateCalls;
        return true;
    }
    void BeforeDestroy() override {
        // The increment yields the old count, so the handle is looked at on the first call alone
        // and later teardowns leave the answer as it was.
        if (beforeDestroyCalls++ == 0)
            windowExistedAtFirstBeforeDestroy = NativeHandle() != nullptr;
    }
};

bool classRegistered() {
    WNDCLASSEXW found{};
    found.cbSize = sizeof found;
    return GetClassInfoExW(GetModuleHandleW(nullptr), kMainWindowClassName, &found) != FALSE;
}

TEST(Win32Window, OpensHiddenAfterATeardownThatRunsBeforeAnyWindowExists) {
    RecordingWindow window;
    ASSERT_TRUE(window.Open(L"Zelmo VPN", {80, 40}, {1200, 720}));
    // Open runs BeforeDestroy once before it creates the window, so an override must cope with a
    // null NativeHandle().
    EXPECT_EQ(window.beforeDestroyCalls, 1);
    EXPECT_FALSE(window.windowExistedAtFirstBeforeDestroy);
    EXPECT_EQ(window.afterCreateCalls, 1);
    EXPECT_FALSE(IsWindowVisible(window.NativeHandle()));
    RECT bounds{};
    GetWindowRect(window.NativeHandle(), &bounds);
    EXPECT_EQ(bounds.left, 80);
    EXPECT_EQ(bounds.top, 40);
    EXPECT_EQ(bounds.right - bounds.left, 1200);
    EXPECT_EQ(bounds.bottom - bounds.top, 720);
    // The result tells whether the window was visible before the call: false the first time, true
    // the second.
    EXPECT_FALSE(window.ShowNormal()) << "not visible before";
    EXPECT_TRUE(window.ShowNormal());
}

TEST(Win32Window, TheLastWindowObjectGivesTheClassBackAndALaterOpenRegistersItAgain) {
    {
        RecordingWindow window;
        ASSERT_TRUE(window.Open(L"first", {0, 0}, {1200, 720}));
        EXPECT_TRUE(classRegistered());
    }
    EXPECT_FALSE(classRegistered());
    // Declared after the check above, because no window object may be alive when the class is
    // expected to be gone.
    RecordingWindow again;
    ASSERT_TRUE(again.Open(L"second", {0, 0}, {1200, 720}));
    EXPECT_TRUE(classRegistered());
}

TEST(Win32Window, ContentFillsTheClientAreaAndFollowsItsSize) {
    RecordingWindow window;
    ASSERT_TRUE(window.Open(L"Zelmo VPN", {0, 0}, {1200, 720}));
    // The child starts at 10 by 10, so the first check passes only if EmbedContent resizes it.
    HWND content = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                   window.NativeHandle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    window.EmbedContent(content);
    const auto expectFilled = [&] {
        RECT client = window.ClientBounds();
        RECT inside{};
        GetWindowRect(content, &inside);
        // GetWindowRect answers in screen coordinates and ClientBounds in client ones. A null
        // source window means the screen, and the count is 2 because a RECT is mapped as two
        // points.
        MapWindowPoints(nullptr, window.NativeHandle(), reinterpret_cast<POINT *>(&inside), 2);
        EXPECT_TRUE(EqualRect(&client, &inside));
    };
    expectFilled();
    SetWindowPos(window.NativeHandle(), nullptr, 0, 0, 1400, 900, SWP_NOMOVE | SWP_NOZORDER);
    expectFilled();
}

TEST(Win32Window, KeepsTheMinimumSizeAndMovesToTheRectangleSuggestedForANewDpi) {
    RecordingWindow window;
    ASSERT_TRUE(window.Open(L"Zelmo VPN", {0, 0}, {1200, 720}));
    MINMAXINFO limits{};
    SendMessageW(window.NativeHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 1100);
    EXPECT_EQ(limits.ptMinTrackSize.y, 700);

    // The window was opened at 1200 by 720; 144 dpi is 1.5 times 96, which gives 1800 by 1080. The
    // origin moves too, so position and size are both checked.
    RECT suggested{200, 100, 200 + 1800, 100 + 1080};
    SendMessageW(window.NativeHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT bounds{};
    GetWindowRect(window.NativeHandle(), &bounds);
    EXPECT_TRUE(EqualRect(&bounds, &suggested));
}

TEST(Win32Window, DestroyingTheWindowEndsTheMessageLoopOnlyWhenAsked) {
    for (const bool quit : {false, true}) {
        RecordingWindow window;
        ASSERT_TRUE(window.Open(L"Zelmo VPN", {0, 0}, {1200, 720}));
        window.SetQuitOnDestroy(quit);
        // Open has already run the hook once, so the destroy is measured as a difference from
        // here.
        const int before = window.beforeDestroyCalls;
        DestroyWindow(window.NativeHandle());
        EXPECT_EQ(window.NativeHandle(), nullptr);
        EXPECT_EQ(window.beforeDestroyCalls, before + 1);
        MSG message{};
        // PM_REMOVE takes the quit message off this thread's queue, so it cannot reach a later
        // test in the same process.
        EXPECT_EQ(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, quit) << quit;
    }
}

} // namespace
