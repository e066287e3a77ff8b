#pragma once

#include "core/models/account_device.h"
#include "features/account/dialog_card.h"

#include <QColor>
#include <QList>

#include <functional>

class AppLocalizations;
class DeviceTile;
class QScrollArea;
class QVBoxLayout;
class Spinner;
class TextLabel;

// "Your devices": the account's devices as the backend lists them, each with its state and, while
// active, "Revoke". A revocation that succeeds loads the list again; one that fails changes
// nothing here and reaches the uncaught-error hook.
class DevicesDialog : public DialogCard {
    Q_OBJECT
public:
    enum class State { loading, failed, list };

    DevicesDialog(const AppLocalizations &l10n, QWidget *parent = nullptr);

    // Asks the backend for the list; an answer to an earlier request is dropped.
    void reload();

    State state() const { return _state; }
    // What the dialog shows; reload() sets them as its request ends.
    void showLoading();
    void showFailed();
    void showDevices(const QList<AccountDevice> &devices);
    const QList<AccountDevice> &devices() const { return _devices; }
    QList<DeviceTile *> tiles() const;
    // The text shown for a failed or empty list; empty while neither.
    QString message() const;

private:
    void _revoke(qint64 id);
    void _clearBody();
    void _showMessage(const QString &text, std::function<QColor()> colour, const QString &icon);

    QScrollArea *_scroll;
    QWidget *_body;
    QVBoxLayout *_rows;
    QList<AccountDevice> _devices;
    State _state = State::loading;
    quint64 _request = 0;
    QString _failedText, _emptyText, _unnamedText, _activeText, _revokedText, _revokeText;
};
