/*
 * Swaps the signed-in page for a new home screen, which is built only after a navigator to receive
 * it is found.
 */
#include "features/auth/auth_home_route.h"

#include "features/app_pages.h"
#include "ui/widgets/app_navigator.h"

void AuthHomeRoute::open(QWidget *page, LocaleController *locale) {
    AppNavigator *navigator = AppNavigator::of(page);
    if (navigator == nullptr)
        return;
    QWidget *home = createHomePage(locale);
    if (navigator->top() == page)
        navigator->replaceTop(home);
    else
        navigator->replace(home);
}
