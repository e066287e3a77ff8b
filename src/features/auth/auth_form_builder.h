#pragma once

#include "features/auth/auth_input_field.h"

#include <QString>

#include <functional>
#include <initializer_list>

class AuthFooterLink;
class AuthPasswordField;
class AuthPrimaryButton;
class QVBoxLayout;
class QWidget;

// Fills a sign-in page's form from the top down: each control is made a child of the form, named
// for the page's tests and screenshots, and followed in the column by the gap given for it.
class AuthFormBuilder {
public:
    AuthFormBuilder(QWidget *form, QVBoxLayout *column);

    QWidget *form() const { return _form; }

    AuthInputField *field(const char *name, const QString &icon, AuthInputField::Keyboard keyboard,
                          int gapBelow);
    AuthPasswordField *passwordField(const char *name, int gapBelow);
    // The page's main action, with its arrow.
    AuthPrimaryButton *primaryButton(const char *name, std::function<void()> press, int gapBelow);
    // The question and link under the form, the last control.
    AuthFooterLink *footer(std::function<void()> follow);
    // Any other control already made on the form; a null name leaves it unnamed.
    template <typename Control> Control *add(Control *control, int gapBelow, const char *name = nullptr) {
        _add(control, gapBelow, name);
        return control;
    }
    // Controls side by side, sharing the width equally.
    void row(std::initializer_list<QWidget *> controls, int gapBelow);

private:
    void _add(QWidget *control, int gapBelow, const char *name);

    QWidget *_form;
    QVBoxLayout *_column;
};
