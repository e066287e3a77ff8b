/*
 * Signs a user in and leads on to the home, registration or password reset page. The constructor
 * builds the form and then starts _loadRemembered, which may fill in the identifier later. _signIn
 * checks the entries, sends them through AuthSessionRequest, writes the remembered identifier and
 * opens the home route. _busy keeps sign-ins from overlapping, and each coroutine that awaits
 * tests that the page still exists before using it again.
 */
#include "features/auth/login_screen.h"

#include "core/common/detached_task.h"
#include "core/common/json.h"
#include "core/common/lifetime_guard.h"
#include "core/logging/app_log.h"
#include "core/storage/preferences.h"
#include "features/app_pages.h"
#include "features/auth/auth_check_box.h"
#include "features/auth/auth_coming_soon_dialog.h"
#include "features/auth/auth_divider.h"
#include "features/auth/auth_failure.h"
#include "features/auth/auth_footer_link.h"
#include "features/auth/auth_form_builder.h"
#include "features/auth/auth_home_route.h"
#include "features/auth/auth_input_field.h"
#include "features/auth/auth_page_header.h"
#include "features/auth/auth_page_route.h"
#include "features/auth/auth_pages.h"
#include "features/auth/auth_palette.h"
#include "features/auth/auth_password_field.h"
#include "features/auth/auth_primary_button.h"
#include "features/auth/auth_session_request.h"
#include "features/auth/auth_social_row.h"
#include "features/auth/auth_text_button.h"
#include "features/auth/auth_text_label.h"
#include "features/auth/auth_visibility_button.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/login_texts.h"
#include "ui/widgets/overlay_host.h"

QWidget *createLoginPage(LocaleController *locale) {
    return new LoginScreen(locale);
}

LoginScreen::LoginScreen(LocaleController *locale, QWidget *parent) : AuthPage(locale, parent) {
    setObjectName(QStringLiteral("login-screen"));
    header()->heading()->setObjectName(QStringLiteral("auth-login-heading"));
    header()->subtitle()->setObjectName(QStringLiteral("auth-login-subtitle"));
    AuthFormBuilder build(this->form(), formColumn());
    const auto signIn = [this] { detached::start(_signIn()); };

    _identifier = build.field("auth-identifier-field", QStringLiteral("account-outline"),
                              AuthInputField::Keyboard::text, 12);
    _password = build.passwordField("auth-password-field", 12);
    _password->setSubmit(signIn);

    _rememberBox = new AuthCheckBox(build.form());
    _rememberBox->setObjectName(QStringLiteral("remember-me"));
    _rememberBox->setChecked(_remember);
    // Connected after the box has taken its initial state from _remember. From then on the handler
    // carries the user's choice into the member that _signIn reads.
    connect(_rememberBox, &QAbstractButton::toggled, this, [this](bool on) { _remember = on; });
    _forgot = new AuthTextButton(Qt::AlignRight, build.form());
    _forgot->setObjectName(QStringLiteral("forgot-password-button"));
    connect(_forgot, &QAbstractButton::clicked, this, [this] { _forgotPassword(); });
    build.row({_rememberBox, _forgot}, 20);

    _button = build.primaryButton("auth-login-button", signIn, 20);
    _divider = build.add(new AuthDivider(build.form()), 14);
    _social = build.add(new AuthSocialRow([this] { _comingSoon(); }, build.form()), 18);
    _footer = build.footer([this] { _openRegistration(); });

    _finishForm(false);
    // Started last because its result is written to _identifier and _rememberBox, which must exist
    // by then.
    detached::start(_loadRemembered());
}

// Uses the widgets the constructor assigns, so it must not run before all of them are set.
void LoginScreen::_retranslate() {
    const AppLocalizations &texts = AppLocalizations::of(this);
    const bool rtl = auth::isPersian(this);
    header()->setTexts(texts.pick(kLoginHeading), texts.pick(kLoginSubtitle));
    _identifier->setHint(texts.pick(kIdentifierHint));
    _password->setHint(texts.pick(kPasswordHint));
    passwordVisibility()->setToolTip(texts.pick(kPasswordHint));
    for (AuthInputField *field : std::initializer_list<AuthInputField *>{_identifier, _password})
        field->setRightToLeft(rtl);
    _rememberBox->setLabel(texts.pick(kRememberMe));
    _forgot->setLabel(texts.pick(kForgotPassword));
    _button->setLabel(texts.pick(kLogIn));
    _divider->setLabel(texts.pick(kOrContinueWith));
    _footer->setTexts(texts.pick(kNoAccountQuestion), texts.pick(kSignUp));
    update();
}

bool LoginScreen::showPassword() const {
    return _password->shown();
}

AuthVisibilityButton *LoginScreen::passwordVisibility() const {
    return _password->visibility();
}

void LoginScreen::_setBusy(bool busy) {
    _busy = busy;
    _button->setBusy(busy);
}

// Changing the box also fires toggled, whose handler writes the same value to _remember, so the
// two agree and no loop arises.
void LoginScreen::_setRemember(bool remember) {
    _remember = remember;
    _rememberBox->setChecked(remember);
}

// Every path past the busy test ends with signInFinished, unless the page is destroyed during the
// request.
QCoro::Task<void> LoginScreen::_signIn() {
    if (_busy)
        co_return;
    const QString identifier = _identifier->text().trimmed();
    // Taken exactly as typed. An identifier of blanks only is trimmed to nothing and rejected
    // below, while a password of blanks counts as filled in.
    const QString password = _password->text();
    if (identifier.isEmpty() || password.isEmpty()) {
        _setError(AppLocalizations::of(this).pick(kFillAllFields));
        emit signInFinished();
        co_return;
    }
    _setBusy(true);
    _setError(std::nullopt);
    // Copied before the await: toggling the box during the request then has no effect on it, and
    // the value stays readable if the page is gone.
    const bool remember = _remember;
    // A QPointer turns null if the controller is destroyed during the request, where a raw pointer
    // would dangle.
    QPointer<LocaleController> locale = _locale;
    const LifetimeGuard self(this);

    std::optional<AuthFailure> failure;
    try {
        Json fields = Json::object();
        fields["identifier"] = json::toStd(identifier);
        fields["password"] = json::toStd(password);
        // Arguments of an awaited call are named first: GCC 12 may destroy temporaries in an
        // awaited expression twice.
        const QString path = QString::fromLatin1(kLoginPath);
        co_await AuthSessionRequest::send(path, std::move(fields));
        // The session is stored: a failed write of the remembered identifier must not turn a
        // successful sign-in into an error, so it is only logged.
        std::optional<QString> rememberedValue;
        // The write below is made either way; with the box unticked it passes nullopt instead of a
        // name.
        if (remember)
            rememberedValue = identifier;
        // From the reply to the guard test below only locals are used, so the identifier is stored
        // even if the page was closed meanwhile.
        try {
            co_await Preferences::setRememberedEmail(rememberedValue);
        } catch (const std::exception &error) {
            detached::start(AppLog::warn(QStringLiteral("Remembered sign-in name not stored: %1")
                                             .arg(QString::fromStdString(error.what()))));
        }
    } catch (const std::exception &error) {
        failure = AuthFailure::of(error);
    }
    if (!self)
        co_return;
    // The lines after open() still use this page, so it has to stay alive until the coroutine
    // ends.
    if (!_showFailure(failure))
        AuthHomeRoute::open(this, locale);
    _setBusy(false);
    emit signInFinished();
}

QCoro::Task<void> LoginScreen::_loadRemembered() {
    const LifetimeGuard self(this);
    const std::optional<QString> remembered = co_await Preferences::getRememberedEmail();
    // The guard is tested first, as the page may have closed during the read. With nothing stored,
    // or an empty name, the field and the box keep their state.
    if (!self || !remembered || remembered->isEmpty())
        co_return;
    _identifier->setText(*remembered);
    _setRemember(true);
}

void LoginScreen::_forgotPassword() {
    const QString identifier = _identifier->text().trimmed();
    AuthPageRoute::push(this, createForgotPasswordPage(
                                  _locale, identifier.contains(QLatin1Char('@')) ? identifier : QString()));
}

void LoginScreen::_openRegistration() {
    AuthPageRoute::push(this, createRegisterPage(_locale));
}

void LoginScreen::_comingSoon() {
    auto *dialog = new AuthComingSoonDialog(auth::isPersian(this));
    // The page and dialog are passed as parameters, not captured. Parameters are copied into the
    // coroutine's frame, whereas captures would die with this temporary lambda at the end of the
    // statement, while the coroutine may still be suspended.
    detached::start([](QPointer<LoginScreen> self, AuthComingSoonDialog *content) -> QCoro::Task<void> {
        // The dialog was created without a parent, so if the page is gone nothing else would free
        // it.
        if (self)
            co_await AppDialog::show(self, content);
        else
            delete content;
    }(this, dialog));
}
