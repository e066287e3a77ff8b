/*
 * Finds the theme and locale controllers for a widget by climbing its parents to the closest
 * ThemeScope. If there is none, it falls back to the first scope created, held in a QPointer that
 * starts out null.
 */
#include "ui/theme_scope.h"

namespace {
QPointer<ThemeScope> &rootScope() {
    static QPointer<ThemeScope> scope;
    return scope;
}
} // namespace

ThemeScope::ThemeScope(ThemeController *theme, LocaleController *locale, QWidget *parent)
    : QWidget(parent), _theme(theme), _locale(locale) {
    // A scope made later, while the first lives, leaves the fallback alone.
    if (!rootScope())
        rootScope() = this;
}

ThemeScope::~ThemeScope() {
    // Only the registered scope clears the entry, so destroying a nested one keeps the fallback.
    if (rootScope() == this)
        rootScope() = nullptr;
}

ThemeScope *ThemeScope::_nearest(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<ThemeScope *>(const_cast<QWidget *>(w)))
            return scope;
    }
    return rootScope();
}

ThemeController *ThemeScope::of(const QWidget *context) {
    ThemeScope *scope = _nearest(context);
    return scope ? scope->theme() : nullptr;
}

LocaleController *ThemeScope::localeOf(const QWidget *context) {
    ThemeScope *scope = _nearest(context);
    return scope ? scope->locale() : nullptr;
}
