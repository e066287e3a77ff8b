/*
 * Loads the font files embedded as Qt resources into the application's font database, once per
 * process, and remembers whether all of them loaded.
 */
#include "app_fonts.h"

#include <QFontDatabase>
#include <QString>

namespace {

constexpr const char *bundledFonts[] = {
    ":/assets/fonts/inter/Inter-Regular.otf",
    ":/assets/fonts/inter/Inter-Medium.otf",
    ":/assets/fonts/inter/Inter-SemiBold.otf",
    ":/assets/fonts/inter/Inter-Bold.otf",
    ":/assets/fonts/inter/Inter-ExtraBold.otf",
    ":/assets/fonts/vazirmatn/Vazirmatn-Regular.ttf",
    ":/assets/fonts/vazirmatn/Vazirmatn-Medium.ttf",
    ":/assets/fonts/vazirmatn/Vazirmatn-SemiBold.ttf",
    ":/assets/fonts/vazirmatn/Vazirmatn-Bold.ttf",
    ":/assets/fonts/jetbrains-mono/JetBrainsMono-Regular.ttf",
    ":/assets/fonts/jetbrains-mono/JetBrainsMono-Medium.ttf",
    ":/assets/fonts/jetbrains-mono/JetBrainsMono-Bold.ttf",
};

bool addAll() {
    bool all = true;
    // addApplicationFont gives -1 on failure. It stands left of the &&, so one failed font does
    // not stop the later ones from being tried.
    for (const char *path : bundledFonts)
        all = QFontDatabase::addApplicationFont(QString::fromLatin1(path)) >= 0 && all;
    return all;
}

} // namespace

// The first result stays for the life of the process: a failed load is not tried again.
bool AppFonts::registerBundledFonts() {
    // A second registration would add every face again; the database keeps duplicates.
    static const bool loaded = addAll();
    return loaded;
}
