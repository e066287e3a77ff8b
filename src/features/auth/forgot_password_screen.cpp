/*
 * Runs a password reset as one page whose sections take turns being visible. The constructor
 * builds them all once, and _setStep decides which ones show and refreshes the texts. _sendCode
 * and _reset are coroutines started by the buttons and submit handlers: both return at once while
 * _busy is set, check the entries locally, post to the backend and move the step on only when
 * there is no failure to show. The address stays in _email, hidden after the first step, and is
 * read again for the resend, the subtitle and the reset.
 */
#include "features/auth/forgot_password_screen.h"

#include "core/api/api_client.h"
#include "core/common/bidi_text.h"
#include "core/common/detached_task.h"
#include "core/common/json.h"
#include "core/common/lifetime_guard.h"
#include "features/auth/auth_failure.h"
#include "features/auth/auth_input_checks.h"
#include "features/auth/auth_input_field.h"
#include "features/auth/auth_page_header.h"
#include "features/auth/auth_page_route.h"
#include "features/auth/auth_pages.h"
#include "features/auth/auth_palette.h"
#include "features/auth/auth_password_field.h"
#include "features/auth/auth_primary_button.h"
#include "features/auth/auth_text_button.h"
#include "features/auth/auth_text_label.h"
#include "features/auth/auth_visibility_button.h"
#include "features/auth/password_reset_confirmation.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/auth_form_texts.h"
#include "ui/l10n/gen/login_texts.h"
#include "ui/l10n/gen/password_reset_texts.h"

#include <QRegularExpression>
#include <QVBoxLayout>

QWidget *createForgotPasswordPage(LocaleController *locale, const QString &initialEmail) {
    return new ForgotPasswordScreen(locale, initialEmail);
}

namespace {

constexpr double kResendSize = 12.5;

// The column adds no margins or spacing of its own, so gaps inside a section come from explicit
// addSpacing calls. Hiding a section therefore takes its gaps away with it.
QWidget *section(QWidget *parent) {
    auto *widget = new QWidget(parent);
    widget->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return widget;
}

// The unchecked cast holds only for widgets made by section(), which installs a QVBoxLayout. Do
// not pass a widget with another layout or none.
QVBoxLayout *columnOf(QWidget *section) {
    return static_cast<QVBoxLayout *>(section->layout());
}

// Exactly six ASCII digits: Persian digits and letters are not a code.
bool isCode(const QString &code) {
    // The anchored pattern must cover the whole text: "1234567" fails instead of matching on its
    // first six digits, and so does "12 456". Being static, the expression is built once.
    static const QRegularExpression kCode(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6}")));
    return kCode.match(code).hasMatch();
}

// The reset reply's own confirmation: the text "message" of its "data" object. A reply without
// one (no "data", "data" of another kind, no or an empty "message") still reports a changed
// password, so it gets the page's own confirmation.
std::optional<QString> confirmationOf(const Json &reply) {
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_object())
        return std::nullopt;
    const auto message = data->find("message");
    // The type is tested before get_ref, which throws on a value that is not a string. Such a
    // throw would land in the catch of _reset and show an error although the backend had already
    // accepted the reset.
    if (message == data->end() || !message->is_string() || message->get_ref<const std::string &>().empty())
        return std::nullopt;
    // The backend's words: shown cleaned and isolated.
    return BidiText::paragraphs(json::fromStd(message->get<std::string>()));
}

} // namespace

// All four sections are built here and then only shown or hidden, so the entries outlive a change
// of step and _retranslate can reach every widget at any step.
ForgotPasswordScreen::ForgotPasswordScreen(LocaleController *locale, const QString &initialEmail,
                                           QWidget *parent)
    : AuthPage(locale, parent) {
    setObjectName(QStringLiteral("forgot-password-screen"));
    QWidget *form = this->form();
    QVBoxLayout *column = formColumn();
    header()->heading()->setObjectName(QStringLiteral("auth-reset-heading"));
    header()->subtitle()->setObjectName(QStringLiteral("auth-reset-subtitle"));

    _requestSection = section(form);
    _email = new AuthInputField(QStringLiteral("email-outline"), false, nullptr,
                                AuthInputField::Keyboard::email, _requestSection);
    _email->setObjectName(QStringLiteral("auth-email-field"));
    // May be empty: the login page passes on its identifier only when that contains an "@".
    _email->setText(initialEmail);
    _email->setSubmit([this] { detached::start(_sendCode()); });
    columnOf(_requestSection)->addWidget(_email);
    columnOf(_requestSection)->addSpacing(20);
    _sendButton = new AuthPrimaryButton([this] { detached::start(_sendCode()); }, true, _requestSection);
    _sendButton->setObjectName(QStringLiteral("auth-send-code-button"));
    columnOf(_requestSection)->addWidget(_sendButton);
    column->addWidget(_requestSection);

    _codeSection = section(form);
    _code = new AuthInputField(QStringLiteral("form-textbox-password"), false, nullptr,
                               AuthInputField::Keyboard::number, _codeSection);
    _code->setObjectName(QStringLiteral("auth-code-field"));
    columnOf(_codeSection)->addWidget(_code);
    columnOf(_codeSection)->addSpacing(12);
    _newPassword = new AuthPasswordField(_codeSection);
    _newPassword->setObjectName(QStringLiteral("auth-new-password-field"));
    _newPassword->setSubmit([this] { detached::start(_reset()); });
    columnOf(_codeSection)->addWidget(_newPassword);
    columnOf(_codeSection)->addSpacing(20);
    _changeButton = new AuthPrimaryButton([this] { detached::start(_reset()); }, true, _codeSection);
    _changeButton->setObjectName(QStringLiteral("auth-change-password-button"));
    columnOf(_codeSection)->addWidget(_changeButton);
    columnOf(_codeSection)->addSpacing(14);
    _resend = new AuthTextButton(Qt::AlignHCenter, _codeSection);
    _resend->setObjectName(QStringLiteral("auth-resend-code-button"));
    _resend->setTextStyle(kResendSize, QFont::Bold);
    // The resend runs the same coroutine as the first request. It reads the address from _email,
    // which still holds its text while its section is hidden.
    connect(_resend, &QAbstractButton::clicked, this, [this] { detached::start(_sendCode()); });
    columnOf(_codeSection)->addWidget(_resend, 0, Qt::AlignHCenter);
    column->addWidget(_codeSection);

    _doneSection = section(form);
    _confirmation = new PasswordResetConfirmation(_doneSection);
    columnOf(_doneSection)->addWidget(_confirmation);
    columnOf(_doneSection)->addSpacing(24);
    _doneButton = new AuthPrimaryButton([this] { AuthPageRoute::pop(this); }, false, _doneSection);
    _doneButton->setObjectName(QStringLiteral("auth-reset-done-button"));
    columnOf(_doneSection)->addWidget(_doneButton);
    column->addWidget(_doneSection);

    _backSection = section(form);
    columnOf(_backSection)->addSpacing(16);
    _back = new AuthTextButton(Qt::AlignHCenter, _backSection);
    _back->setObjectName(QStringLiteral("auth-back-to-sign-in"));
    connect(_back, &QAbstractButton::clicked, this, [this] { AuthPageRoute::pop(this); });
    columnOf(_backSection)->addWidget(_back, 0, Qt::AlignHCenter);
    column->addWidget(_backSection);

    _finishForm(true);
    // Has to come after all widgets are created: it shows or hides each section and calls
    // _retranslate, which uses the fields, buttons and confirmation. Those pointers have no
    // initial value in the class.
    _setStep(Step::requestCode);
}

// Also runs on each change of step, because the subtitle depends on _step as well as on the
// language.
void ForgotPasswordScreen::_retranslate() {
    const AppLocalizations &texts = AppLocalizations::of(this);
    const bool rtl = auth::isPersian(this);
    // Stays empty in the done step. In enterCode the address is put between two translated halves,
    // so each language can place it where its sentence needs it.
    QString subtitle;
    if (_step == Step::requestCode)
        subtitle = texts.pick(kRequestCodeSubtitle);
    else if (_step == Step::enterCode)
        subtitle = texts.pick(kCodeSentBefore) + _email->text().trimmed() + texts.pick(kCodeSentAfter);
    header()->setTexts(texts.pick(kResetHeading), subtitle);
    _email->setHint(texts.pick(kEmailHint));
    _sendButton->setLabel(texts.pick(kSendCode));
    _code->setHint(texts.pick(kCodeHint));
    _newPassword->setHint(texts.pick(kNewPasswordHint));
    passwordVisibility()->setToolTip(texts.pick(kPasswordHint));
    // The element type is spelled out because the list mixes AuthInputField and AuthPasswordField
    // pointers, from which a plain braced list could not deduce one type.
    for (AuthInputField *field : std::initializer_list<AuthInputField *>{_email, _code, _newPassword})
        field->setRightToLeft(rtl);
    _changeButton->setLabel(texts.pick(kChangePassword));
    _resend->setLabel(texts.pick(kResendCode));
    _doneButton->setLabel(texts.pick(kBackToSignIn));
    _back->setLabel(texts.pick(kBackToSignIn));
    // The confirmation keeps the words it was given; its direction and the icon's colour follow.
    _confirmation->setMessage(_confirmationMessage);
    _confirmation->update();
    update();
}

bool ForgotPasswordScreen::showPassword() const {
    return _newPassword->shown();
}

AuthVisibilityButton *ForgotPasswordScreen::passwordVisibility() const {
    return _newPassword->visibility();
}

// Visibility follows from the step alone: requestCode and enterCode each show their own section
// plus the back link, while done shows only its section, whose button replaces that link. _step is
// assigned first because _retranslate reads it.
void ForgotPasswordScreen::_setStep(Step step) {
    _step = step;
    _requestSection->setVisible(step == Step::requestCode);
    _codeSection->setVisible(step == Step::enterCode);
    _doneSection->setVisible(step == Step::done);
    _backSection->setVisible(step != Step::done);
    _retranslate();
}

// One flag covers both requests, so a resend cannot overlap a running reset or the other way
// round. The controls only mirror it; the test at the top of each coroutine is what enforces it.
void ForgotPasswordScreen::_setBusy(bool busy) {
    _busy = busy;
    _sendButton->setBusy(busy);
    _changeButton->setBusy(busy);
    _resend->setEnabled(!busy);
}

// A failure leaves the step as it was, so a failed resend stays on the code entry and a failed
// first request on the address. requestFinished is emitted on every path past the busy test on
// which the page still exists.
QCoro::Task<void> ForgotPasswordScreen::_sendCode() {
    // No co_await stands between this test and _setBusy(true), so a second click cannot slip in
    // between them.
    if (_busy)
        co_return;
    const QString email = _email->text().trimmed();
    if (!auth_checks::looksLikeEmail(email)) {
        _setError(AppLocalizations::of(this).pick(kInvalidEmail));
        emit requestFinished();
        co_return;
    }
    _setBusy(true);
    _setError(std::nullopt);
    // The page can be closed while the request is awaited, which would leave "this" dangling. The
    // guard is taken before the await and tested before a member is touched again.
    const LifetimeGuard self(this);

    std::optional<AuthFailure> failure;
    try {
        // Named first: GCC 12 may destroy temporaries in an awaited expression twice.
        const QString path = QString::fromLatin1(kForgotPasswordPath);
        // The list of one name and value pair becomes a JSON object with the single key "email".
        const std::optional<Json> body = Json{{"email", json::toStd(email)}};
        co_await ApiClient::post(path, body, false);
    } catch (const std::exception &error) {
        // Only recorded here: whether the page still exists is not known until the guard is tested
        // below.
        failure = AuthFailure::of(error);
    }
    if (!self)
        co_return;
    if (!_showFailure(failure))
        _setStep(Step::enterCode);
    // Step and busy state are both settled before the signal, so a slot connected to
    // requestFinished sees the final state.
    _setBusy(false);
    emit requestFinished();
}

QCoro::Task<void> ForgotPasswordScreen::_reset() {
    if (_busy)
        co_return;
    const QString code = _code->text().trimmed();
    // Not trimmed, unlike the code and the address: spaces at either end are part of the password.
    const QString newPassword = _newPassword->text();
    const AppLocalizations &checkTexts = AppLocalizations::of(this);
    // Holds the first failed check only. The code "12345" with a password that is too short
    // reports the code; the password is judged once the code has six digits.
    std::optional<QString> invalid;
    if (!isCode(code))
        invalid = checkTexts.pick(kInvalidCode);
    else if (!auth_checks::isLongEnoughPassword(newPassword))
        invalid = checkTexts.pick(kPasswordTooShort);
    if (invalid) {
        _setError(invalid);
        emit requestFinished();
        co_return;
    }
    _setBusy(true);
    _setError(std::nullopt);
    // Trimmed in the same way as in _sendCode. The field is hidden during this step, so the user
    // cannot change the address between receiving the code and using it.
    const QString email = _email->text().trimmed();
    const LifetimeGuard self(this);

    std::optional<AuthFailure> failure;
    std::optional<QString> confirmation;
    try {
        const QString path = QString::fromLatin1(kResetPasswordPath);
        Json fields = Json::object();
        fields["email"] = json::toStd(email);
        fields["code"] = json::toStd(code);
        fields["newPassword"] = json::toStd(newPassword);
        const std::optional<Json> body = std::move(fields);
        const Json reply = co_await ApiClient::post(path, body, false);
        confirmation = confirmationOf(reply);
    } catch (const std::exception &error) {
        failure = AuthFailure::of(error);
    }
    if (!self)
        co_return;
    if (!_showFailure(failure)) {
        // Stored before _setStep, because the _retranslate it triggers hands this member to the
        // confirmation widget. The fallback is picked in the language in use now and kept as plain
        // text.
        _confirmationMessage =
            confirmation.value_or(AppLocalizations::of(this).pick(kPasswordChangedConfirmation));
        _setStep(Step::done);
    }
    _setBusy(false);
    emit requestFinished();
}
