#include "features/auth/login_screen.h"

#include "app/app_pages.h"
#include "app/theme_scope.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/common/detached_task.h"
#include "core/device/device_id.h"
#include "core/logging/app_log.h"
#include "core/storage/preferences.h"
#include "core/storage/token_storage.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/overlay_host.h"
#include "features/auth/auth_check_box.h"
#include "features/auth/auth_coming_soon_dialog.h"
#include "features/auth/auth_divider.h"
#include "features/auth/auth_footer_link.h"
#include "features/auth/auth_input_field.h"
#include "features/auth/auth_page_header.h"
#include "features/auth/auth_page_route.h"
#include "features/auth/auth_pages.h"
#include "features/auth/auth_palette.h"
#include "features/auth/auth_primary_button.h"
#include "features/auth/auth_shell.h"
#include "features/auth/auth_social_row.h"
#include "features/auth/auth_text_button.h"
#include "features/auth/auth_text_label.h"
#include "features/auth/auth_visibility_button.h"
#include "features/auth/localized_auth_error.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/gen/auth_error_texts.h"
#include "l10n/gen/login_texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

QWidget *createLoginPage(LocaleController *locale) {
    return new LoginScreen(locale);
}

namespace {

// The sign-in reply's two tokens; AppError when "data" is not an object holding both texts.
std::pair<QString, QString> tokensOf(const Json &reply) {
    static const Json kAbsent;
    const Json &data = json::requireObject(reply.contains("data") ? reply.at("data") : kAbsent, "data");
    const std::optional<QString> access = json::optionalString(data, "accessToken");
    const std::optional<QString> refresh = json::optionalString(data, "refreshToken");
    if (!access || !refresh)
        throw AppError(QStringLiteral("The sign-in reply holds no tokens"));
    return {*access, *refresh};
}

} // namespace

LoginScreen::LoginScreen(LocaleController *locale, QWidget *parent) : QWidget(parent), _locale(locale) {
    setObjectName(QStringLiteral("login-screen"));
    auto *form = new QWidget;
    form->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new AuthPageHeader(locale, form);
    _header->heading()->setObjectName(QStringLiteral("auth-login-heading"));
    _header->subtitle()->setObjectName(QStringLiteral("auth-login-subtitle"));
    column->addWidget(_header);
    column->addSpacing(20);

    _identifier = new AuthInputField(QStringLiteral("account-outline"), false, nullptr,
                                     AuthInputField::Keyboard::text, form);
    _identifier->setObjectName(QStringLiteral("auth-identifier-field"));
    column->addWidget(_identifier);
    column->addSpacing(12);

    _eye = new AuthVisibilityButton;
    connect(_eye, &QAbstractButton::clicked, this, [this] { _setShowPassword(!_showPassword); });
    _password =
        new AuthInputField(QStringLiteral("lock-outline"), true, _eye, AuthInputField::Keyboard::text, form);
    _password->setObjectName(QStringLiteral("auth-password-field"));
    _password->setSubmit([this] { detached::start(_signIn()); });
    column->addWidget(_password);
    column->addSpacing(12);

    auto *options = new QHBoxLayout;
    options->setSpacing(12);
    _rememberBox = new AuthCheckBox(form);
    _rememberBox->setObjectName(QStringLiteral("remember-me"));
    _rememberBox->setChecked(_remember);
    connect(_rememberBox, &QAbstractButton::toggled, this, [this](bool on) { _remember = on; });
    _forgot = new AuthTextButton(Qt::AlignRight, form);
    _forgot->setObjectName(QStringLiteral("forgot-password-button"));
    connect(_forgot, &QAbstractButton::clicked, this, [this] { _forgotPassword(); });
    options->addWidget(_rememberBox, 1);
    options->addWidget(_forgot, 1);
    _rememberBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    _forgot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addLayout(options);
    column->addSpacing(20);

    _button = new AuthPrimaryButton([this] { detached::start(_signIn()); }, true, form);
    _button->setObjectName(QStringLiteral("auth-login-button"));
    column->addWidget(_button);
    column->addSpacing(20);

    _divider = new AuthDivider(form);
    column->addWidget(_divider);
    column->addSpacing(14);
    _social = new AuthSocialRow([this] { _comingSoon(); }, form);
    column->addWidget(_social);
    column->addSpacing(18);

    _footer = new AuthFooterLink([this] { _openRegistration(); }, form);
    column->addWidget(_footer);

    _shell = new AuthShell(form, false, this);
    if (ThemeController *theme = ThemeScope::of(this))
        connect(theme, &ThemeController::changed, this, [this] { _retranslate(); });
    _retranslate();
    detached::start(_loadRemembered());
}

void LoginScreen::_retranslate() {
    const AppLocalizations &texts = AppLocalizations::of(this);
    const bool rtl = auth::isPersian(this);
    _header->setTexts(texts.pick(kLoginHeading), texts.pick(kLoginSubtitle));
    _identifier->setHint(texts.pick(kIdentifierHint));
    _identifier->setRightToLeft(rtl);
    _password->setHint(texts.pick(kPasswordHint));
    _password->setRightToLeft(rtl);
    _eye->setToolTip(texts.pick(kPasswordHint));
    _rememberBox->setLabel(texts.pick(kRememberMe));
    _forgot->setLabel(texts.pick(kForgotPassword));
    _button->setLabel(texts.pick(kLogIn));
    _divider->setLabel(texts.pick(kOrContinueWith));
    _footer->setTexts(texts.pick(kNoAccountQuestion), texts.pick(kSignUp));
    update();
}

void LoginScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        _retranslate();
}

void LoginScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _shell->setGeometry(rect());
}

void LoginScreen::_setBusy(bool busy) {
    _busy = busy;
    _button->setBusy(busy);
}

void LoginScreen::_setError(std::optional<QString> message) {
    _error = std::move(message);
    _header->setError(_error);
}

void LoginScreen::_setShowPassword(bool show) {
    _showPassword = show;
    _password->setObscure(!show);
    _eye->setVisibleText(show);
}

void LoginScreen::_setRemember(bool remember) {
    _remember = remember;
    _rememberBox->setChecked(remember);
}

QCoro::Task<void> LoginScreen::_signIn() {
    if (_busy)
        co_return;
    const QString identifier = _identifier->text().trimmed();
    const QString password = _password->text();
    if (identifier.isEmpty() || password.isEmpty()) {
        _setError(AppLocalizations::of(this).pick(kFillAllFields));
        emit signInFinished();
        co_return;
    }
    _setBusy(true);
    _setError(std::nullopt);
    const bool remember = _remember;
    QPointer<LocaleController> locale = _locale;
    QPointer<LoginScreen> self(this);

    bool signedIn = false;
    std::optional<ApiException> apiFailure;
    bool otherFailure = false;
    try {
        const Json device = co_await DeviceId::apiPayload();
        Json body = Json::object();
        body["identifier"] = json::toStd(identifier);
        body["password"] = json::toStd(password);
        for (const auto &[key, value] : device.items())
            body[key] = value;
        // Arguments of an awaited call are named first: GCC 12 may destroy temporaries in an
        // awaited expression twice.
        const QString path = QString::fromLatin1(kLoginPath);
        const Json reply = co_await ApiClient::post(path, body, false);
        const auto [access, refresh] = tokensOf(reply);
        co_await TokenStorage::saveTokens(access, refresh);
        signedIn = true;
        // The session is stored: a failed write of the remembered identifier must not turn a
        // successful sign-in into an error, so it is only logged.
        std::optional<QString> rememberedValue;
        if (remember)
            rememberedValue = identifier;
        try {
            co_await Preferences::setRememberedEmail(rememberedValue);
        } catch (const std::exception &error) {
            detached::start(AppLog::warn(QStringLiteral("Remembered sign-in name not stored: %1")
                                             .arg(QString::fromStdString(error.what()))));
        }
    } catch (const ApiException &error) {
        apiFailure = error;
    } catch (const std::exception &) {
        otherFailure = true;
    }
    if (!self)
        co_return;
    if (signedIn) {
        AppNavigator *navigator = AppNavigator::of(this);
        QWidget *home = createHomePage(locale);
        if (navigator == nullptr) {
            delete home;
        } else if (navigator->top() == this) {
            navigator->replaceTop(home);
        } else {
            // A sign-in page opened from here covers this one: the signed-in user leaves them all.
            navigator->replace(home);
        }
    } else {
        const AppLocalizations &texts = AppLocalizations::of(this);
        if (apiFailure)
            _setError(localizedAuthError(*apiFailure, texts));
        else if (otherFailure)
            _setError(texts.pick(kConnectionFailed));
    }
    _setBusy(false);
    emit signInFinished();
}

QCoro::Task<void> LoginScreen::_loadRemembered() {
    QPointer<LoginScreen> self(this);
    const std::optional<QString> remembered = co_await Preferences::getRememberedEmail();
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
    detached::start([](QPointer<LoginScreen> self, AuthComingSoonDialog *content) -> QCoro::Task<void> {
        if (self)
            co_await AppDialog::show(self, content, DialogOptions{});
        else
            delete content;
    }(this, dialog));
}
