/*
 * Takes the current password and a new one typed twice, tests the new one locally and sends both
 * to the backend. _onSave, reached from the Save button or Return in a field, shows a local
 * problem at once; otherwise it marks the dialog as saving and starts savePassword as a detached
 * coroutine. That coroutine can outlive the dialog, so it works on a QPointer and its own copies.
 * It ends by closing the dialog and calling changed, by handing a message back to the open dialog,
 * or by rethrowing when the dialog is gone.
 */
#include "features/account/change_password_dialog.h"

#include "core/api/api_exception.h"
#include "core/api/user_api.h"
#include "core/common/detached_task.h"
#include "features/account/account_button.h"
#include "features/account/dialog_field.h"
#include "features/account/text_label.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/account_texts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/overlay_host.h"

#include <QLineEdit>
#include <QPointer>

namespace t = account_texts;

namespace {

constexpr qsizetype kMinimumPasswordLength = 8;

// The parameters are taken by value so that the coroutine frame owns them; references to the
// locals of _onSave would dangle after the first suspension.
QCoro::Task<void> savePassword(QPointer<ChangePasswordDialog> dialog, QString current, QString next,
                               QString connectionFailed, std::function<void()> changed,
                               std::function<void(QPointer<ChangePasswordDialog>, QString)> failed) {
    std::optional<QString> failure;
    try {
        co_await UserApi::changePassword(current, next);
    } catch (const ApiException &error) {
        // A failure the user can no longer see goes where every unseen failure goes.
        if (!dialog || !AppDialog::isOpen(dialog))
            throw;
        failure = error.shownMessage();
    } catch (...) {
        // The pointer turns null when the dialog is deleted, while isOpen covers an object that
        // still exists but has been closed. The null test must come first.
        if (!dialog || !AppDialog::isOpen(dialog))
            throw;
        failure = connectionFailed;
    }
    if (failure) {
        failed(dialog, *failure);
        co_return;
    }
    if (dialog && AppDialog::isOpen(dialog))
        AppDialog::close(dialog);
    // Outside the open test above, because the password has changed whether or not the dialog is
    // still there.
    if (changed)
        changed();
}

} // namespace

std::optional<L10nText> newPasswordProblem(const QString &newPassword, const QString &confirmation) {
    // For "abc" and "abd" both rules fail and the mismatch is reported; "abc" typed twice gets as
    // far as the length rule, where 3 is below 8.
    if (newPassword != confirmation)
        return t::kPasswordsDiffer;
    if (newPassword.size() < kMinimumPasswordLength)
        return t::kPasswordTooShort;
    return std::nullopt;
}

ChangePasswordDialog::ChangePasswordDialog(const AppLocalizations &l10n, std::function<void()> changed,
                                           QWidget *parent)
    : DialogCard(l10n.pick(t::kChangePassword), 440, parent), _changed(std::move(changed)) {
    setObjectName(QStringLiteral("change-password-dialog"));
    _error = new TextLabel([] { return AppFonts::font(13, QFont::Medium); }, [] { return accentRed(); }, 3);
    _error->setObjectName(QStringLiteral("change-password-error"));
    _error->hide();
    addContent(_error);
    _current = new DialogField(l10n.pick(t::kCurrentPassword));
    _new = new DialogField(l10n.pick(t::kNewPassword));
    _confirm = new DialogField(l10n.pick(t::kConfirmPassword));
    for (DialogField *field : {_current, _new, _confirm}) {
        addContent(field);
        connect(field->input(), &QLineEdit::returnPressed, this, &ChangePasswordDialog::_onSave);
    }
    _cancel = addAction(new AccountButton(AccountButton::Kind::text, l10n.pick(t::kCancel),
                                          [] { return AppPalette::current().secondaryText; }));
    _save = addAction(
        new AccountButton(AccountButton::Kind::filled, l10n.pick(t::kSave), [] { return accentRed(); }));
    _save->setMinimumWidth(96);
    connect(_cancel, &AccountButton::clicked, this, [this] { AppDialog::close(this); });
    connect(_save, &AccountButton::clicked, this, &ChangePasswordDialog::_onSave);
    setFocusProxy(_current);
}

std::optional<QString> ChangePasswordDialog::error() const {
    // isHidden reads the label's own flag, so an error is still returned while the dialog itself
    // is not on screen; isVisible would be false then.
    if (_error->isHidden())
        return std::nullopt;
    return _error->text();
}

void ChangePasswordDialog::_setError(const std::optional<QString> &error) {
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value());
}

void ChangePasswordDialog::_setSaving(bool saving) {
    _saving = saving;
    _save->setBusy(saving);
}

void ChangePasswordDialog::_onSave() {
    // Return in a field gets here without the Save button, so the button's busy state alone would
    // not stop a second request.
    if (_saving)
        return;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString next = _new->text();
    if (const std::optional<L10nText> problem = newPasswordProblem(next, _confirm->text())) {
        _setError(l10n.pick(*problem));
        return;
    }
    // Must come before the start: if the coroutine failed without suspending, a later call here
    // would overwrite its reset and leave the dialog saving for good.
    _setSaving(true);
    _setError(std::nullopt);
    detached::start(savePassword(QPointer<ChangePasswordDialog>(this), _current->text(), next,
                                 l10n.pick(t::kConnectionFailed), _changed,
                                 [](QPointer<ChangePasswordDialog> dialog, QString message) {
                                     if (!dialog)
                                         return;
                                     // Allows another attempt. The success path leaves saving set,
                                     // as the dialog closes.
                                     dialog->_setSaving(false);
                                     dialog->_setError(message);
                                 }));
}
