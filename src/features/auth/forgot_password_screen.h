#pragma once

#include "features/auth/auth_page.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AuthInputField;
class AuthPasswordField;
class AuthPrimaryButton;
class AuthTextButton;
class AuthVisibilityButton;
class LocaleController;
class PasswordResetConfirmation;

// Sets a new password with a code sent by e-mail, in three steps on one page: ask for a code for
// an address, enter the six-digit code with the new password, and a confirmation. It never signs
// the user in: the way on is back to the sign-in page. The code's expiry is the backend's
// business; the page only names it.
class ForgotPasswordScreen : public AuthPage {
    Q_OBJECT
public:
    enum class Step { requestCode, enterCode, done };

    ForgotPasswordScreen(LocaleController *locale, const QString &initialEmail, QWidget *parent = nullptr);

    static constexpr const char *kForgotPasswordPath = "/api/auth/forgot-password";
    static constexpr const char *kResetPasswordPath = "/api/auth/reset-password";

    // Requests a code for the e-mail field's address (also the resend); nothing while busy.
    QCoro::Task<void> _sendCode();
    // Sends the code and the new password; nothing while busy.
    QCoro::Task<void> _reset();

    Step step() const { return _step; }
    bool busy() const { return _busy; }
    bool showPassword() const;
    const QString &confirmationMessage() const { return _confirmationMessage; }

    AuthInputField *emailField() const { return _email; }
    AuthPrimaryButton *sendCodeButton() const { return _sendButton; }
    AuthInputField *codeField() const { return _code; }
    AuthPasswordField *newPasswordField() const { return _newPassword; }
    AuthVisibilityButton *passwordVisibility() const;
    AuthPrimaryButton *changePasswordButton() const { return _changeButton; }
    AuthTextButton *resendButton() const { return _resend; }
    PasswordResetConfirmation *confirmation() const { return _confirmation; }
    AuthPrimaryButton *doneButton() const { return _doneButton; }
    AuthTextButton *backLink() const { return _back; }

signals:
    // A code request or a reset has ended, either way (for tests and screenshots).
    void requestFinished();

protected:
    void _retranslate() override;

private:
    void _setStep(Step step);
    void _setBusy(bool busy);

    QWidget *_requestSection;
    AuthInputField *_email;
    AuthPrimaryButton *_sendButton;
    QWidget *_codeSection;
    AuthInputField *_code;
    AuthPasswordField *_newPassword;
    AuthPrimaryButton *_changeButton;
    AuthTextButton *_resend;
    QWidget *_doneSection;
    PasswordResetConfirmation *_confirmation;
    AuthPrimaryButton *_doneButton;
    QWidget *_backSection;
    AuthTextButton *_back;

    Step _step = Step::requestCode;
    bool _busy = false;
    QString _confirmationMessage;
};
