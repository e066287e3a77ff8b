#include "app/zelmo_vpn_app.h"

#include "app/splash_page.h"
#include "core/common/detached_task.h"
#include "core/common/lifetime_guard.h"
#include "core/storage/token_storage.h"
#include "features/app_pages.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/app_style.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/window_chrome.h"

#include <QApplication>
#include <QEvent>
#include <QToolTip>

namespace {

// The frame's layers: pages, then dialogs and panels, then the message bar on top.
class AppFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!qobject_cast<SnackBarHost *>(child))
                child->setGeometry(rect());
        }
    }
};

QPalette blendPalettes(const AppThemeData &from, const AppThemeData &to, double t) {
    const QPalette a = from.palette();
    const QPalette b = to.palette();
    QPalette result = b;
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        result.setColor(r, blend(a.color(r), b.color(r), t));
    }
    return result;
}

// Tooltips are top-level windows of their own: they take the theme's colours and the active
// font directly (an application style sheet would re-polish every widget and drop their fonts).
void styleToolTips(const AppThemeData &data) {
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, data.tooltipBackground);
    palette.setColor(QPalette::ToolTipText, data.tooltipText);
    palette.setColor(QPalette::Window, data.tooltipBackground);
    palette.setColor(QPalette::WindowText, data.tooltipText);
    QToolTip::setPalette(palette);
    QToolTip::setFont(AppFonts::font(data.tooltipFontSize));
}

void sendLanguageChange(QWidget *root) {
    QEvent event(QEvent::LanguageChange);
    QCoreApplication::sendEvent(root, &event);
    for (QWidget *child : root->findChildren<QWidget *>()) {
        QEvent childEvent(QEvent::LanguageChange);
        QCoreApplication::sendEvent(child, &childEvent);
    }
}

} // namespace

ZelmoVpnApp::ZelmoVpnApp(QWidget *parent)
    : ThemeScope(&_themeController, &_localeController, parent), _animationClock(this), _frame(new AppFrame),
      _navigator(new AppNavigator(_frame)), _overlays(new OverlayHost(_frame)),
      _messages(new SnackBarHost(_frame)), _applied(themeFor(AppColors::isDark())) {
    setObjectName(QStringLiteral("zelmo-vpn-app"));
    AppStyle::install();
    // The window's layout runs left to right in both languages; single texts that need right to
    // left set it themselves. Set for the whole application too: Qt's Persian translation would
    // otherwise turn it right to left, and with it every widget made before it has a parent.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    setLayoutDirection(Qt::LeftToRight);
    _frame->setObjectName(QStringLiteral("app-frame"));
    _chrome = new WindowChrome(_frame, this);
    _navigator->replace(new SplashPage);
    _applyTheme(_applied);
    _applyLocale();

    _themeAnimation.setDuration(kThemeAnimationMs);
    _themeAnimation.setStartValue(0.0);
    _themeAnimation.setEndValue(1.0);

    connect(&_localeController, &LocaleController::changed, this, &ZelmoVpnApp::_onLocaleChanged);
    connect(&_themeController, &ThemeController::changed, this, &ZelmoVpnApp::_onThemeChanged);
    detached::start(_init());
}

QCoro::Task<void> ZelmoVpnApp::_init() {
    const LifetimeGuard self(this);
    co_await _localeController.load();
    if (!self)
        co_return;
    co_await _themeController.load();
    if (!self)
        co_return;
    // The theme was read without telling anyone: the splash is the only page so far.
    _applyTheme(themeFor(AppColors::isDark()));
    const std::optional<QString> token = co_await TokenStorage::getAccessToken();
    if (!self)
        co_return;
    QWidget *page = token ? createHomePage(&_localeController) : createLoginPage(&_localeController);
    _navigator->replace(page);
    _loaded = true;
    emit firstPageShown(page);
}

void ZelmoVpnApp::resizeEvent(QResizeEvent *event) {
    ThemeScope::resizeEvent(event);
    _chrome->setGeometry(rect());
}

void ZelmoVpnApp::_onLocaleChanged() {
    _applyLocale();
    sendLanguageChange(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->update();
}

void ZelmoVpnApp::_applyLocale() {
    _toolkitTexts.apply(_localeController.locale());
    setFont(AppFonts::font(14));
    styleToolTips(_applied);
}

void ZelmoVpnApp::_onThemeChanged() {
    const AppThemeData from = _applied;
    const AppThemeData to = themeFor(AppColors::isDark());
    _themeAnimation.stop();
    disconnect(&_themeAnimation, nullptr, this, nullptr);
    connect(&_themeAnimation, &QVariantAnimation::valueChanged, this,
            [this, from, to](const QVariant &v) { setPalette(blendPalettes(from, to, v.toDouble())); });
    connect(&_themeAnimation, &QVariantAnimation::finished, this, [this, to] { _applyTheme(to); });
    _applied = to;
    _themeAnimation.start();
    // Views that paint from the colour functions change at once.
    for (QWidget *w : findChildren<QWidget *>())
        w->update();
    update();
}

void ZelmoVpnApp::_applyTheme(const AppThemeData &data) {
    _applied = data;
    setPalette(data.palette());
    styleToolTips(data);
    update();
}
