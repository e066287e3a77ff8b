#pragma once

#include "features/auth/auth_page.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AuthFooterLink;
class AuthInputField;
class AuthPasswordField;
class AuthPrimaryButton;
class AuthTextLabel;
class AuthVisibilityButton;
class LocaleController;

// Creates an account: username, e-mail and the password twice, checked here in a fixed order,
// then sent with the device description. The returned tokens are stored and the home screen
// takes this page's place, so the new user is signed in at once and the sign-in page that opened
// this one stays beneath.
class RegisterScreen : public AuthPage {
    Q_OBJECT
public:
    explicit RegisterScreen(LocaleController *locale, QWidget *parent = nullptr);

    static constexpr const char *kRegisterPath = "/api/auth/register";

    // Checks, sends, stores and opens the home screen; does nothing while a request runs.
    QCoro::Task<void> _register();

    bool busy() const { return _busy; }
    bool showPassword() const;
    bool showConfirmation() const;

    AuthInputField *usernameField() const { return _username; }
    AuthTextLabel *usernameRule() const { return _rule; }
    AuthInputField *emailField() const { return _email; }
    AuthPasswordField *passwordField() const { return _password; }
    AuthVisibilityButton *passwordVisibility() const;
    AuthPasswordField *confirmationField() const { return _confirmation; }
    AuthVisibilityButton *confirmationVisibility() const;
    AuthPrimaryButton *signUpButton() const { return _button; }
    AuthFooterLink *footer() const { return _footer; }

signals:
    // A registration attempt has ended, either way (for tests and screenshots).
    void registerFinished();

protected:
    void _retranslate() override;

private:
    void _setBusy(bool busy);

    AuthInputField *_username;
    AuthTextLabel *_rule;
    AuthInputField *_email;
    AuthPasswordField *_password;
    AuthPasswordField *_confirmation;
    AuthPrimaryButton *_button;
    AuthFooterLink *_footer;

    bool _busy = false;
};
