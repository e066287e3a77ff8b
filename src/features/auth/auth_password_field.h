#pragma once

#include "features/auth/auth_input_field.h"

class AuthVisibilityButton;

// A password field of the sign-in pages: obscured, with a padlock, and an eye button at its end
// that flips between hiding and showing what was typed (the eye while hidden, a crossed-out eye
// while shown). The eye's tooltip is the page's to set.
class AuthPasswordField : public AuthInputField {
    Q_OBJECT
public:
    explicit AuthPasswordField(QWidget *parent = nullptr);

    AuthVisibilityButton *visibility() const { return _eye; }
    bool shown() const { return !obscure(); }
    void setShown(bool shown);

private:
    AuthVisibilityButton *_eye;
};
