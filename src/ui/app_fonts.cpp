/*
 * Loads the bundled fonts, picks the families and builds each QFont from the active family's
 * rules. The active family is shared state: it also decides the text scale, letter spacing and
 * line height, so fonts made before a language change keep their old size and spacing.
 */
#include "ui/app_fonts.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QWidget>

#include <cmath>

namespace {

bool addBundledFonts() {
    bool all = true;
    const QDir folder(QStringLiteral(":/assets/fonts"));
    for (const QString &sub : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir family(folder.filePath(sub));
        // The load stands to the left of "&& all", so one failed file does not keep the later ones
        // from being tried.
        for (const QString &file :
             family.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files))
            all = QFontDatabase::addApplicationFont(family.filePath(file)) >= 0 && all;
    }
    return all;
}

QString &activeFamily() {
    static QString family = AppFonts::inter;
    return family;
}

} // namespace

const QString &AppFonts::monospace() {
    // Runs once, on the first call. The bundled fonts are registered first so that the family list
    // can contain them; the first candidate found wins, else the system's fixed font.
    static const QString family = [] {
        registerBundledFonts();
        const QStringList known = QFontDatabase::families();
        for (const QString &candidate :
             {QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono")}) {
            if (known.contains(candidate))
                return candidate;
        }
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

const QString &AppFonts::active() {
    return activeFamily();
}

void AppFonts::setActive(const QString &family) {
    activeFamily() = family;
}

QString AppFonts::familyFor(const QString &languageCode) {
    return languageCode == QLatin1String("fa") ? vazirmatn : inter;
}

QFont AppFonts::font(double size, QFont::Weight weight, double letterSpacing) {
    return fontOf(active(), size, weight, letterSpacing);
}

QFont AppFonts::fontOf(const QString &family, double size, QFont::Weight weight, double letterSpacing) {
    QFont font(family);
    // Rounded to whole pixels after scaling: 14 stays 14 in English, and 14 × 1.07 = 14.98 gives
    // 15 in Persian. The floor of 1 is there because Qt rejects a pixel size of 0.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * textScale()))));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    const double spacing = tracking(letterSpacing);
    if (spacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

bool AppFonts::registerBundledFonts() {
    static const bool loaded = addBundledFonts();
    return loaded;
}

void AppFonts::reloadSystemFonts() {
    // Qt reads the system's font list once; dropping the application fonts is the public way to
    // make it read the list again, so the bundled ones are added back right after.
    QFontDatabase::removeAllApplicationFonts();
    // Called directly because registerBundledFonts runs its load only once and would add nothing
    // here.
    addBundledFonts();
    QEvent changed(QEvent::ApplicationFontChange);
    for (QWidget *widget : QApplication::allWidgets()) {
        QCoreApplication::sendEvent(widget, &changed);
        widget->updateGeometry();
        widget->update();
    }
}

double leading(double h) {
    return AppFonts::isPersian() ? h + 0.12 : h;
}

double tracking(double s) {
    return AppFonts::isPersian() ? 0 : s;
}
