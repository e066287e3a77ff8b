#pragma once

// The app's own typefaces: Inter for English and the brand, Vazirmatn for Persian, JetBrains Mono
// for addresses, clocks and metrics, all shipped inside the app library.
class AppFonts {
public:
    // Adds the bundled fonts to the application's font database. Only the first call does the
    // work; every call returns whether all of them loaded. Needs a QGuiApplication.
    static bool registerBundledFonts();
};
