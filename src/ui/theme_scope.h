#pragma once

#include "ui/locale_controller.h"
#include "ui/theme_controller.h"

#include <QPointer>
#include <QWidget>

// The outermost element of the root view: it carries the process's ThemeController and
// LocaleController, so every page reaches them through of() / localeOf(). Pages connect to
// the controllers' changed() when they need more than a repaint.
class ThemeScope : public QWidget {
    Q_OBJECT
public:
    ThemeScope(ThemeController *theme, LocaleController *locale, QWidget *parent = nullptr);
    ~ThemeScope() override;

    ThemeController *theme() const { return _theme; }
    LocaleController *locale() const { return _locale; }

    // The controller of the nearest scope above the widget; a widget not yet placed in the tree
    // (a dialog's content being built) gets the root's.
    static ThemeController *of(const QWidget *context);
    static LocaleController *localeOf(const QWidget *context);

private:
    static ThemeScope *_nearest(const QWidget *context);

    // Owned by whoever made the scope (the root view holds both as members).
    ThemeController *_theme;
    LocaleController *_locale;
};
