/*
 * Gives a window its dark frame through the Desktop Window Manager and one call looked up in
 * user32. ApplySystemTheme reads the theme value from the registry, sets dark mode to match and
 * then goes on to ApplyWindowFrameStyle, which can also be called alone. The results of the
 * attribute calls are not examined, so one that the system refuses does not stop the next. Nothing
 * is remembered between calls; each one applies the style again.
 */
#include "window_frame_style.h"

#include <dwmapi.h>

#include <cstdint>

namespace {

// Attribute numbers of newer Windows 10 and 11 releases; older headers lack some of them.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr DWORD kWindowCornerPreference = 33;
constexpr DWORD kBorderColor = 34;
constexpr DWORD kCaptionColor = 35;
constexpr DWORD kSystemBackdropType = 38;
constexpr DWORD kCornerRound = 2;
constexpr DWORD kBackdropNone = 1;

constexpr COLORREF kFrameBorderColor = 0x002E2A2A;
constexpr COLORREF kFrameCaptionColor = 0x000B0A0A;

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// The undocumented composition call that Explorer uses for accents; looked up by name because
// it is not in any import library.
constexpr int kAccentPolicyAttribute = 19;

struct AccentPolicy {
    std::uint32_t accentState;
    std::uint32_t accentFlags;
    std::uint32_t gradientColor;
    std::uint32_t animationId;
};
// The system gets this structure by address and size, so its four 32-bit fields must stay 4 x 4 =
// 16 bytes without padding.
static_assert(sizeof(AccentPolicy) == 16);

struct CompositionAttributeData {
    int attribute;
    void *data;
    SIZE_T size;
};

using SetWindowCompositionAttributeFunction = BOOL(WINAPI *)(HWND, CompositionAttributeData *);

void disableAccent(HWND window) {
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (user32 == nullptr)
        return;
    const auto setAttribute = reinterpret_cast<SetWindowCompositionAttributeFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetWindowCompositionAttribute")));
    if (setAttribute != nullptr) {
        // All fields zero asks for no accent.
        AccentPolicy accent{};
        CompositionAttributeData data{kAccentPolicyAttribute, &accent, sizeof accent};
        setAttribute(window, &data);
    }
    FreeLibrary(user32);
}

// The size passed is that of Value, so the argument's type must be the one the attribute expects:
// BOOL, COLORREF or DWORD here.
template <typename Value> void setAttribute(HWND window, DWORD attribute, Value value) {
    DwmSetWindowAttribute(window, attribute, &value, sizeof value);
}

} // namespace

void ApplySystemTheme(HWND window) {
    DWORD light = 0;
    DWORD size = sizeof light;
    // A value that is missing or not a DWORD leaves the dark mode attribute as it was; the frame
    // style follows all the same.
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &light,
                     &size) == ERROR_SUCCESS) {
        const BOOL dark = light == 0 ? TRUE : FALSE;
        setAttribute(window, kUseImmersiveDarkMode, dark);
    }
    ApplyWindowFrameStyle(window);
}

void ApplyWindowFrameStyle(HWND window) {
    const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (extended & WS_EX_LAYERED) {
        // A new style needs SWP_FRAMECHANGED to take effect. The bit is cleared first, so when the
        // resulting WM_WINDOWPOSCHANGED leads back here, this branch is skipped and the recursion
        // ends.
        SetWindowLongPtrW(window, GWL_EXSTYLE, extended & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    disableAccent(window);
    setAttribute(window, kBorderColor, kFrameBorderColor);
    setAttribute(window, kCaptionColor, kFrameCaptionColor);
    setAttribute(window, kWindowCornerPreference, kCornerRound);
    setAttribute(window, kSystemBackdropType, kBackdropNone);
    const MARGINS margins{0, 0, 0, 0};
    DwmExtendFrameIntoClientArea(window, &margins);
}
