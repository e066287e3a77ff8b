#pragma once

#include "app/toolkit_translations.h"
#include "ui/animation_clock.h"
#include "ui/app_theme.h"
#include "ui/theme_scope.h"

#include <QPointer>
#include <QVariantAnimation>

#include <qcoro/qcorotask.h>

class AppNavigator;
class OverlayHost;
class SnackBarHost;
class WindowChrome;

// The root of the app's widgets, filling the host's view: it owns the language and theme
// controllers for the whole process, shows the splash until the saved language, theme and
// session are read, then the first page (sign-in without a stored token, home with one). Around
// every page: the window chrome, the dialog layer and the message bar; a language or theme
// change repaints everything in place, so no page loses its state.
class ZelmoVpnApp : public ThemeScope {
    Q_OBJECT
public:
    explicit ZelmoVpnApp(QWidget *parent = nullptr);

    AppNavigator *navigator() const { return _navigator; }
    OverlayHost *overlays() const { return _overlays; }
    SnackBarHost *messages() const { return _messages; }
    WindowChrome *chrome() const { return _chrome; }
    // What moves every animation of the app, while its window can be seen.
    const AnimationClock &animationClock() const { return _animationClock; }
    // Whether the first page has replaced the splash.
    bool loaded() const { return _loaded; }

    static constexpr int kThemeAnimationMs = 200;

signals:
    // The first page is shown (for tests and the start-up benchmark).
    void firstPageShown(QWidget *page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> _init();
    void _onLocaleChanged();
    void _onThemeChanged();
    void _applyTheme(const AppThemeData &data);
    void _applyLocale();

    // First of all: every animation below runs on it.
    AnimationClock _animationClock;
    ThemeController _themeController;
    LocaleController _localeController;
    WindowChrome *_chrome;
    QWidget *_frame;
    AppNavigator *_navigator;
    OverlayHost *_overlays;
    SnackBarHost *_messages;
    AppThemeData _applied;
    QVariantAnimation _themeAnimation;
    ToolkitTranslations _toolkitTexts;
    bool _loaded = false;
};
