/*
 * Puts a page on the navigator found from a widget, or deletes the page and returns false when
 * there is none, so the caller must not use it after that.
 */
#include "features/auth/auth_page_route.h"

#include "ui/widgets/app_navigator.h"

bool AuthPageRoute::push(const QWidget *context, QWidget *page) {
    AppNavigator *navigator = AppNavigator::of(context);
    if (navigator == nullptr) {
        delete page;
        return false;
    }
    navigator->push(page, RouteTransition::authPage);
    return true;
}

void AuthPageRoute::pop(const QWidget *context) {
    AppNavigator *navigator = AppNavigator::of(context);
    if (navigator == nullptr)
        return;
    // Climbs from the context to the navigator's direct child, so a button deep in a page closes
    // that whole page.
    for (const QWidget *w = context; w != nullptr; w = w->parentWidget()) {
        if (w->parentWidget() == navigator) {
            navigator->remove(const_cast<QWidget *>(w));
            return;
        }
    }
}
