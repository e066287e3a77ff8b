#pragma once

#include "features/auth/auth_page.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AuthCheckBox;
class AuthDivider;
class AuthFooterLink;
class AuthInputField;
class AuthPasswordField;
class AuthPrimaryButton;
class AuthSocialRow;
class AuthTextButton;
class AuthVisibilityButton;
class LocaleController;

// The page of a user who is not signed in: e-mail or username and password, sent with the
// device description; the returned tokens are stored, the identifier remembered on request, and
// the page gives way to the home screen. It also opens registration and password reset and
// announces the social sign-in tiles as coming.
class LoginScreen : public AuthPage {
    Q_OBJECT
public:
    explicit LoginScreen(LocaleController *locale, QWidget *parent = nullptr);

    static constexpr const char *kLoginPath = "/api/auth/login";

    // Validates, sends, stores and opens the home screen; does nothing while a request runs.
    QCoro::Task<void> _signIn();
    // Fills the identifier from the preferences (started with the page, not awaited).
    QCoro::Task<void> _loadRemembered();
    void _forgotPassword();
    void _openRegistration();
    void _comingSoon();

    bool busy() const { return _busy; }
    bool showPassword() const;
    bool remember() const { return _remember; }

    AuthInputField *identifierField() const { return _identifier; }
    AuthPasswordField *passwordField() const { return _password; }
    AuthVisibilityButton *passwordVisibility() const;
    AuthCheckBox *rememberBox() const { return _rememberBox; }
    AuthTextButton *forgotPasswordButton() const { return _forgot; }
    AuthPrimaryButton *signInButton() const { return _button; }
    AuthDivider *divider() const { return _divider; }
    AuthSocialRow *socialRow() const { return _social; }
    AuthFooterLink *footer() const { return _footer; }

signals:
    // A sign-in attempt has ended, either way (for tests and screenshots).
    void signInFinished();

protected:
    void _retranslate() override;

private:
    void _setBusy(bool busy);
    void _setRemember(bool remember);

    AuthInputField *_identifier;
    AuthPasswordField *_password;
    AuthCheckBox *_rememberBox;
    AuthTextButton *_forgot;
    AuthPrimaryButton *_button;
    AuthDivider *_divider;
    AuthSocialRow *_social;
    AuthFooterLink *_footer;

    bool _remember = true;
    bool _busy = false;
};
