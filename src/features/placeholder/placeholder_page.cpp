/*
 * Fills its whole area with the window background and writes its name in the middle; a factory
 * returns it as the login page.
 */
#include "features/placeholder/placeholder_page.h"

#include "app/app_colors.h"
#include "app/app_fonts.h"
#include "app/app_pages.h"

#include <QPainter>

PlaceholderPage::PlaceholderPage(QString name, QWidget *parent) : QWidget(parent), _name(std::move(name)) {
    setObjectName(_name);
}

void PlaceholderPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const AppPalette &palette = AppPalette::current();
    painter.fillRect(rect(), palette.windowBackground);
    painter.setPen(palette.secondaryText);
    painter.setFont(AppFonts::font(16, QFont::Medium));
    painter.drawText(rect(), Qt::AlignCenter, _name);
}

// PLACEHOLDER: replaced by the sign-in page.
QWidget *createLoginPage(LocaleController *) {
    // Made without a parent, so its ownership falls to the caller.
    return new PlaceholderPage(QStringLiteral("login-placeholder"));
}
