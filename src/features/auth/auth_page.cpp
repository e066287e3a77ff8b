/*
 * Builds the shared form from the header down and fits the finished form to the page. A subclass
 * has to add its controls before it calls _finishForm(): that creates the shell and runs the first
 * _retranslate(), which sets the texts of those controls.
 */
#include "features/auth/auth_page.h"

#include "features/auth/auth_failure.h"
#include "features/auth/auth_page_header.h"
#include "features/auth/auth_shell.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/theme_scope.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {
constexpr int kHeaderGap = 20;
} // namespace

AuthPage::AuthPage(LocaleController *locale, QWidget *parent) : QWidget(parent), _locale(locale) {
    // Created without a parent; _finishForm() hands it to the shell.
    _form = new QWidget;
    _form->setAttribute(Qt::WA_TranslucentBackground);
    _column = new QVBoxLayout(_form);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _header = new AuthPageHeader(locale, _form);
    _column->addWidget(_header);
    _column->addSpacing(kHeaderGap);
}

void AuthPage::_finishForm(bool compact) {
    _shell = new AuthShell(_form, compact, this);
    if (ThemeController *theme = ThemeScope::of(this))
        connect(theme, &ThemeController::changed, this, [this] { _retranslate(); });
    _retranslate();
}

void AuthPage::_setError(std::optional<QString> message) {
    // Kept as finished text, so errorMessage() stays in the language it was set in.
    _error = std::move(message);
    _header->setError(_error);
}

bool AuthPage::_showFailure(const std::optional<AuthFailure> &failure) {
    if (failure)
        _setError(failure->text(AppLocalizations::of(this)));
    return failure.has_value();
}

void AuthPage::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Until _finishForm() has run, the controls may not exist, so a null shell holds the texts
    // back.
    if (event->type() == QEvent::LanguageChange && _shell != nullptr)
        _retranslate();
}

void AuthPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (_shell != nullptr)
        _shell->setGeometry(rect());
}
