#include "features/auth/auth_palette.h"

#include "app/app_colors.h"
#include "app/theme_scope.h"

QColor auth_palette::accentRed() {
    return accentColor(AppColors::accent(), true);
}

bool auth::isPersian(const QWidget *context) {
    const LocaleController *locale = ThemeScope::localeOf(context);
    return locale != nullptr && locale->isPersian();
}
