/*
 * Creates a form's controls and appends them to one column, so the order of the calls is the order
 * from top to bottom. The makers pass each new control through add to _add, which names, places
 * and spaces it, while row appends its own nested layout. The builder owns neither the form nor
 * the column, and both must exist for as long as it is used.
 */
#include "features/auth/auth_form_builder.h"

#include "features/auth/auth_footer_link.h"
#include "features/auth/auth_password_field.h"
#include "features/auth/auth_primary_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr int kRowSpacing = 12;
} // namespace

AuthFormBuilder::AuthFormBuilder(QWidget *form, QVBoxLayout *column) : _form(form), _column(column) {}

AuthInputField *AuthFormBuilder::field(const char *name, const QString &icon,
                                       AuthInputField::Keyboard keyboard, int gapBelow) {
    return add(new AuthInputField(icon, false, nullptr, keyboard, _form), gapBelow, name);
}

AuthPasswordField *AuthFormBuilder::passwordField(const char *name, int gapBelow) {
    return add(new AuthPasswordField(_form), gapBelow, name);
}

AuthPrimaryButton *AuthFormBuilder::primaryButton(const char *name, std::function<void()> press,
                                                  int gapBelow) {
    return add(new AuthPrimaryButton(std::move(press), true, _form), gapBelow, name);
}

AuthFooterLink *AuthFormBuilder::footer(std::function<void()> follow) {
    return add(new AuthFooterLink(std::move(follow), _form), 0);
}

void AuthFormBuilder::row(std::initializer_list<QWidget *> controls, int gapBelow) {
    auto *row = new QHBoxLayout;
    row->setSpacing(kRowSpacing);
    for (QWidget *control : controls) {
        row->addWidget(control, 1);
        // Ignored makes the layout disregard the width hints, so equal stretch gives equal widths:
        // two controls in 356 get (356 - 12) / 2 = 172 each. Otherwise a longer label could claim
        // more.
        control->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    _column->addLayout(row);
    if (gapBelow > 0)
        _column->addSpacing(gapBelow);
}

void AuthFormBuilder::_add(QWidget *control, int gapBelow, const char *name) {
    if (name)
        control->setObjectName(QString::fromLatin1(name));
    _column->addWidget(control);
    // A gap of zero adds no spacer, which leaves just the column's own spacing.
    if (gapBelow > 0)
        _column->addSpacing(gapBelow);
}
