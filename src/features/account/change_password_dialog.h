#pragma once

#include "features/account/dialog_card.h"
#include "ui/l10n/gen/l10n_text.h"

#include <QString>

#include <functional>
#include <optional>

class AccountButton;
class AppLocalizations;
class DialogField;
class TextLabel;

// The first failed rule of a new password, in the order the dialog tests them: a confirmation
// that differs, then fewer than 8 UTF-16 code units. Nothing is trimmed and the current
// password is not tested.
std::optional<L10nText> newPasswordProblem(const QString &newPassword, const QString &confirmation);

// "Change password": three password fields, the error line above them and Save. A save keeps
// running when the dialog is closed meanwhile; its success is still reported through changed,
// while a failure after the dialog has gone reaches the uncaught-error hook.
class ChangePasswordDialog : public DialogCard {
    Q_OBJECT
public:
    // changed runs once the backend took the new password (after this dialog has closed).
    ChangePasswordDialog(const AppLocalizations &l10n, std::function<void()> changed,
                         QWidget *parent = nullptr);

    DialogField *currentField() const { return _current; }
    DialogField *newField() const { return _new; }
    DialogField *confirmField() const { return _confirm; }
    AccountButton *saveButton() const { return _save; }
    AccountButton *cancelButton() const { return _cancel; }
    // The error shown above the fields; none while there is none.
    std::optional<QString> error() const;
    bool saving() const { return _saving; }

private:
    void _onSave();
    void _setError(const std::optional<QString> &error);
    void _setSaving(bool saving);

    std::function<void()> _changed;
    TextLabel *_error;
    DialogField *_current;
    DialogField *_new;
    DialogField *_confirm;
    AccountButton *_cancel;
    AccountButton *_save;
    bool _saving = false;
};
