#pragma once

#include <QFont>
#include <QString>

// The active font family and the one way views make fonts. Inter for English, Vazirmatn for
// Persian (set by LocaleController); the product name is always Inter; numbers that must line up
// (addresses, clocks, rates) use the monospace family. Every size passes through here, so the
// Persian text scale applies everywhere and nothing follows the system's text scale setting.
class AppFonts {
public:
    AppFonts() = delete;

    static inline const QString inter = QStringLiteral("Inter");
    static inline const QString vazirmatn = QStringLiteral("Vazirmatn");
    static const QString &monospace();

    static const QString &active();
    static void setActive(const QString &family);
    // "Vazirmatn" for "fa", "Inter" for anything else.
    static QString familyFor(const QString &languageCode);
    static bool isPersian() { return active() == vazirmatn; }

    // 1.07 while the language is Persian, else 1.0.
    static double textScale() { return isPersian() ? 1.07 : 1.0; }

    // A font of the active family at a logical size (before the text scale) and weight, with the
    // letter spacing passed through tracking().
    static QFont font(double size, QFont::Weight weight = QFont::Normal, double letterSpacing = 0);
    // The same in a given family (the brand in Inter, figures in the monospace family); the text
    // scale still applies.
    static QFont fontOf(const QString &family, double size, QFont::Weight weight = QFont::Normal,
                        double letterSpacing = 0);
    static QFont brand(double size, QFont::Weight weight = QFont::Bold, double letterSpacing = 0) {
        return fontOf(inter, size, weight, letterSpacing);
    }
    static QFont mono(double size, QFont::Weight weight = QFont::Normal) {
        return fontOf(monospace(), size, weight);
    }

    // Adds the bundled font files to the application's font database once; false when one of
    // them could not be loaded (the system's fallback font is used for it).
    static bool registerBundledFonts();
    // After fonts were installed on or removed from the system: reads the system's font list
    // again (with the bundled fonts added back) and lays every widget's text out again.
    static void reloadSystemFonts();
};

// Line height h, 0.12 higher while the Persian font is active.
double leading(double h);
// Letter spacing s, or 0 while the Persian font is active (Arabic script must stay joined).
double tracking(double s);
