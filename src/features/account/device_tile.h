#pragma once

#include "core/models/account_device.h"

#include <QWidget>

class AccountButton;

// One device of the devices dialog: a bordered box with a computer icon (green while active,
// grey once revoked), the name over its state, and "Revoke" at the end while active.
class DeviceTile : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString unnamed;
        QString active;
        QString revoked;
        QString revoke;
    };

    DeviceTile(AccountDevice device, const Texts &texts, QWidget *parent = nullptr);

    const AccountDevice &device() const { return _device; }
    bool active() const { return !_device.revokedAt; }
    QString name() const;
    QString stateText() const { return active() ? _texts.active : _texts.revoked; }
    QColor iconColour() const;
    // Null for a revoked device.
    AccountButton *revokeButton() const { return _revoke; }

    QSize sizeHint() const override { return {380, 64}; }

signals:
    void revokeRequested(qint64 id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AccountDevice _device;
    Texts _texts;
    AccountButton *_revoke = nullptr;
};
