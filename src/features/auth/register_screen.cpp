/*
 * Creates an account and, on success, goes straight to the home page. _register normalises the
 * entries, lets firstFailedCheck name the first problem, and sends the rest through
 * AuthSessionRequest. A failed check or request leaves the user on the form with an error. _busy
 * blocks a second submission while one is running, and the footer link returns to the page that
 * opened this one.
 */
#include "features/auth/register_screen.h"

#include "core/common/detached_task.h"
#include "core/common/json.h"
#include "core/common/lifetime_guard.h"
#include "features/auth/auth_failure.h"
#include "features/auth/auth_footer_link.h"
#include "features/auth/auth_form_builder.h"
#include "features/auth/auth_home_route.h"
#include "features/auth/auth_input_checks.h"
#include "features/auth/auth_input_field.h"
#include "features/auth/auth_page_header.h"
#include "features/auth/auth_page_route.h"
#include "features/auth/auth_pages.h"
#include "features/auth/auth_palette.h"
#include "features/auth/auth_password_field.h"
#include "features/auth/auth_primary_button.h"
#include "features/auth/auth_session_request.h"
#include "features/auth/auth_text_label.h"
#include "features/auth/auth_visibility_button.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/auth_form_texts.h"
#include "ui/l10n/gen/login_texts.h"
#include "ui/l10n/gen/register_texts.h"

#include <QRegularExpression>

QWidget *createRegisterPage(LocaleController *locale) {
    return new RegisterScreen(locale);
}

namespace {

// The message of the first check the entries fail, in the page's order; none when all pass.
// The username is already trimmed and lower-cased.
std::optional<L10nText> firstFailedCheck(const QString &username, const QString &email,
                                         const QString &password, const QString &confirmation) {
    // Anchored, so the whole name must fit: "ab" is too short, "ab-c" has a character outside the
    // set, and "ab_1" passes.
    static const QRegularExpression kUsername(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9_]{3,24}")));
    // Emptiness comes first, so a blank field asks for all fields to be filled instead of being
    // reported as a malformed address or username.
    if (username.isEmpty() || email.isEmpty() || password.isEmpty() || confirmation.isEmpty())
        return kFillAllFields;
    if (!auth_checks::looksLikeEmail(email))
        return kInvalidEmail;
    if (!kUsername.match(username).hasMatch())
        return kInvalidUsername;
    // Compared before the length is judged: two different short entries report the mismatch, and
    // two equal short ones go on to the length message.
    if (password != confirmation)
        return kPasswordMismatch;
    if (!auth_checks::isLongEnoughPassword(password))
        return kPasswordTooShort;
    return std::nullopt;
}

} // namespace

RegisterScreen::RegisterScreen(LocaleController *locale, QWidget *parent) : AuthPage(locale, parent) {
    setObjectName(QStringLiteral("register-screen"));
    header()->heading()->setObjectName(QStringLiteral("auth-register-heading"));
    header()->subtitle()->setObjectName(QStringLiteral("auth-register-subtitle"));
    AuthFormBuilder build(this->form(), formColumn());
    const auto signUp = [this] { detached::start(_register()); };

    _username = build.field("auth-username-field", QStringLiteral("at"), AuthInputField::Keyboard::text, 6);
    _rule = build.add(new AuthTextLabel(auth_palette::mutedText, build.form()), 12, "auth-username-rule");
    _rule->setMaxLines(2);
    _email =
        build.field("auth-email-field", QStringLiteral("email-outline"), AuthInputField::Keyboard::email, 12);
    _password = build.passwordField("auth-password-field", 12);
    _confirmation = build.passwordField("auth-confirmation-field", 20);
    // Only the last field submits the form; the earlier ones get no submit handler here.
    _confirmation->setSubmit(signUp);

    _button = build.primaryButton("auth-register-button", signUp, 18);
    _footer = build.footer([this] { AuthPageRoute::pop(this); });

    _finishForm(true);
}

// Needs every field, label and button from the constructor, so it must not be called until all of
// them are assigned.
void RegisterScreen::_retranslate() {
    const AppLocalizations &texts = AppLocalizations::of(this);
    const bool rtl = auth::isPersian(this);
    header()->setTexts(texts.pick(kRegisterHeading), texts.pick(kRegisterSubtitle));
    _username->setHint(texts.pick(kUsernameHint));
    _rule->setTextFont(AppFonts::font(12.5));
    _rule->setLineHeight(leading(1.35));
    _rule->setRightToLeft(rtl);
    _rule->setText(texts.pick(kUsernameRule));
    _email->setHint(texts.pick(kEmailHint));
    _password->setHint(texts.pick(kPasswordHint));
    // Each password field has its own visibility button, and its tooltip repeats that field's hint
    // so the two can be told apart.
    passwordVisibility()->setToolTip(texts.pick(kPasswordHint));
    _confirmation->setHint(texts.pick(kConfirmPasswordHint));
    confirmationVisibility()->setToolTip(texts.pick(kConfirmPasswordHint));
    for (AuthInputField *field :
         std::initializer_list<AuthInputField *>{_username, _email, _password, _confirmation})
        field->setRightToLeft(rtl);
    _button->setLabel(texts.pick(kSignUp));
    _footer->setTexts(texts.pick(kHaveAccountQuestion), texts.pick(kBackToSignIn));
    update();
}

bool RegisterScreen::showPassword() const {
    return _password->shown();
}

bool RegisterScreen::showConfirmation() const {
    return _confirmation->shown();
}

AuthVisibilityButton *RegisterScreen::passwordVisibility() const {
    return _password->visibility();
}

AuthVisibilityButton *RegisterScreen::confirmationVisibility() const {
    return _confirmation->visibility();
}

void RegisterScreen::_setBusy(bool busy) {
    _busy = busy;
    _button->setBusy(busy);
}

// Emits registerFinished after a failed check as well as after a request, but not when the call is
// turned away as busy or the page has gone.
QCoro::Task<void> RegisterScreen::_register() {
    // The flag is set further down without a co_await in between, so two quick submissions cannot
    // both pass.
    if (_busy)
        co_return;
    const QString email = _email->text().trimmed();
    // Lowered before the check and the request: "User_99" is tested and sent as "user_99".
    const QString username = _username->text().trimmed().toLower();
    // Neither password entry is trimmed, so a trailing space in just one of them counts as a
    // mismatch.
    const QString password = _password->text();
    const QString confirmation = _confirmation->text();
    // The check returns a text key, not a finished string; the key is resolved here in the page's
    // current language.
    if (const std::optional<L10nText> failed = firstFailedCheck(username, email, password, confirmation)) {
        _setError(AppLocalizations::of(this).pick(*failed));
        emit registerFinished();
        co_return;
    }
    _setBusy(true);
    _setError(std::nullopt);
    // Held in a local because it is needed after the await; it reads as null if the controller has
    // been destroyed by then.
    QPointer<LocaleController> locale = _locale;
    // Tells after the await whether the page still exists. Until it is tested, only the local
    // copies of the entries may be used.
    const LifetimeGuard self(this);

    std::optional<AuthFailure> failure;
    try {
        Json fields = Json::object();
        fields["username"] = json::toStd(username);
        fields["email"] = json::toStd(email);
        // The confirmation is not sent; its only use is the local comparison.
        fields["password"] = json::toStd(password);
        // Named first: GCC 12 may destroy temporaries in an awaited expression twice.
        const QString path = QString::fromLatin1(kRegisterPath);
        co_await AuthSessionRequest::send(path, std::move(fields));
    } catch (const std::exception &error) {
        failure = AuthFailure::of(error);
    }
    if (!self)
        co_return;
    // Registration uses the same session request as sign-in, so success opens the home page
    // without a separate login.
    if (!_showFailure(failure))
        AuthHomeRoute::open(this, locale);
    // The page is used once more after the route has opened, so it has to outlive that call.
    _setBusy(false);
    emit registerFinished();
}
