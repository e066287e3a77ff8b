/*
 * Joins a password field to its eye button: a click inverts the obscured state, and setShown
 * changes the field and the icon together.
 */
#include "features/auth/auth_password_field.h"

#include "features/auth/auth_visibility_button.h"

AuthPasswordField::AuthPasswordField(QWidget *parent)
    : AuthInputField(QStringLiteral("lock-outline"), true, new AuthVisibilityButton, Keyboard::text, parent),
      _eye(static_cast<AuthVisibilityButton *>(trailing())) {
    connect(_eye, &QAbstractButton::clicked, this, [this] { setShown(!shown()); });
}

void AuthPasswordField::setShown(bool shown) {
    setObscure(!shown);
    _eye->setVisibleText(shown);
}
