/*
 * Builds a page that shows a name, an optional e-mail and a Back link inside an AuthShell, and
 * provides two page factories that return it under different names. The constructor stacks the
 * labels in a form and hands that form to the shell, which resizeEvent() then keeps as large as
 * the page.
 */
#include "features/placeholder/auth_placeholder_page.h"

#include "app/app_fonts.h"
#include "features/auth/auth_footer_link.h"
#include "features/auth/auth_page_route.h"
#include "features/auth/auth_pages.h"
#include "features/auth/auth_palette.h"
#include "features/auth/auth_shell.h"
#include "features/auth/auth_text_label.h"

#include <QVBoxLayout>

AuthPlaceholderPage::AuthPlaceholderPage(QString name, QString initialEmail, QWidget *parent)
    : QWidget(parent), _initialEmail(std::move(initialEmail)) {
    setObjectName(name);
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = new AuthTextLabel(auth_palette::accentRed, form);
    title->setTextFont(AppFonts::brand(13, QFont::Bold, 1.5));
    title->setText(QStringLiteral("PLACEHOLDER"));
    auto *label = new AuthTextLabel(auth_palette::primaryText, form);
    label->setTextFont(AppFonts::brand(20, QFont::Bold));
    label->setMaxLines(2);
    label->setText(name);
    column->addWidget(title);
    column->addWidget(label);
    // Without an e-mail the label is not made at all, so the column keeps no empty row for it.
    if (!_initialEmail.isEmpty()) {
        auto *email = new AuthTextLabel(auth_palette::secondaryText, form);
        email->setTextFont(AppFonts::brand(14));
        email->setText(_initialEmail);
        column->addWidget(email);
    }
    column->addSpacing(12);
    auto *back = new AuthFooterLink([this] { AuthPageRoute::pop(this); }, form);
    back->setTexts(QString(), QStringLiteral("Back"));
    column->addWidget(back);
    _shell = new AuthShell(form, true, this);
}

void AuthPlaceholderPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // No layout manages the shell, so it has to be given the page's full area by hand.
    _shell->setGeometry(rect());
}

// PLACEHOLDER: replaced by the registration page.
QWidget *createRegisterPage(LocaleController *) {
    // The page is made without a parent, so the caller has to give it one or delete it.
    return new AuthPlaceholderPage(QStringLiteral("register-placeholder"), QString());
}

// PLACEHOLDER: replaced by the password-reset page.
QWidget *createForgotPasswordPage(LocaleController *, const QString &initialEmail) {
    return new AuthPlaceholderPage(QStringLiteral("forgot-password-placeholder"), initialEmail);
}
