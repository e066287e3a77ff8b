/*
 * Looks up the accent and the language anew on each call; without a locale the answer is not
 * Persian.
 */
#include "features/auth/auth_palette.h"

#include "ui/app_colors.h"
#include "ui/theme_scope.h"

QColor auth_palette::accentRed() {
    return accentColor(AppColors::accent(), true);
}

bool auth::isPersian(const QWidget *context) {
    const LocaleController *locale = ThemeScope::localeOf(context);
    return locale != nullptr && locale->isPersian();
}
