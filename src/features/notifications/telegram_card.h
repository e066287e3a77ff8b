#pragma once

#include "core/models/telegram_link_status.h"

#include <QWidget>

class ActionButton;

// Whether the account's Telegram is linked, and the button that links or unlinks it.
class TelegramCard : public QWidget {
    Q_OBJECT
public:
    explicit TelegramCard(TelegramLinkStatus status, QWidget *parent = nullptr);

    static constexpr int kWidth = 320;
    const TelegramLinkStatus &status() const { return _status; }
    ActionButton *button() const { return _button; }
    void setBusy(bool busy);
    // "@" and the username, else the first name; empty when not linked or neither is known.
    QString handleLine() const;
    QString statusLine() const;
    void retranslate();

signals:
    void connectRequested();
    void disconnectRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int _contentHeight() const;

    TelegramLinkStatus _status;
    ActionButton *_button;
};

// A centred message with an icon and an optional action.
class EmptyMessage : public QWidget {
    Q_OBJECT
public:
    EmptyMessage(QString icon, QString message, QString actionLabel = {}, QWidget *parent = nullptr);
    QString message() const { return _message; }
    ActionButton *action() const { return _action; }
    // New texts (after a change of language); an action label adds the action when there was none.
    void setTexts(QString message, QString actionLabel = {});

signals:
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _icon;
    QString _message;
    ActionButton *_action = nullptr;
};
