#pragma once

#include "features/account/account_screen.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/locale_controller.h"
#include "ui/theme_controller.h"
#include "ui/theme_scope.h"
#include "ui/widgets/overlay_host.h"

#include <QFile>

#include <memory>

// The account page as the home screen holds it: inside a theme scope (language and theme) with
// the dialog layer over it, at the size of the home screen's content area.
class AccountPageHarness {
public:
    explicit AccountPageHarness(const QString &language = QStringLiteral("en")) {
        AppColors::setDark(true);
        AppColors::setAccent(AppAccent::ruby);
        test::waitFor(locale.setLocale(language));
        scope = std::make_unique<ThemeScope>(&theme, &locale);
        scope->resize(988, 676);
        overlays = new OverlayHost(scope.get());
    }
    ~AccountPageHarness() {
        scope.reset();
        AppFonts::setActive(AppFonts::inter);
        // The language choice was written there; the session stays.
        QFile::remove(qEnvironmentVariable("APPDATA") + QStringLiteral("/ZelmoVPN/prefs.json"));
    }

    AccountScreen *open(std::optional<UserProfile> profile) {
        screen = new AccountScreen(
            std::move(profile), [this] { ++closes; }, [this] { ++signOuts; }, scope.get());
        screen->setGeometry(scope->rect());
        overlays->setGeometry(scope->rect());
        overlays->raise();
        scope->show();
        return screen;
    }

    // The content of the dialog open on top, or null.
    template <typename T = QWidget> T *topDialog() const {
        const QList<QWidget *> layers = overlays->layers();
        for (auto it = layers.crbegin(); it != layers.crend(); ++it) {
            if (!(*it)->isVisible())
                continue;
            for (QWidget *child : (*it)->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (T *content = qobject_cast<T *>(child))
                    return content;
            }
            return nullptr;
        }
        return nullptr;
    }
    bool waitForDialog(const QString &objectName) const {
        return test::waitUntil([&] {
            QWidget *dialog = topDialog();
            return dialog && dialog->objectName() == objectName;
        });
    }
    bool waitForNoDialog() const {
        return test::waitUntil([&] { return topDialog() == nullptr; });
    }

    ThemeController theme;
    LocaleController locale;
    std::unique_ptr<ThemeScope> scope;
    OverlayHost *overlays = nullptr;
    AccountScreen *screen = nullptr;
    int closes = 0;
    int signOuts = 0;
};
