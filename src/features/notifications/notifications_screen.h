#pragma once

#include "core/models/notification_inbox.h"
#include "core/models/telegram_link_status.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ActionButton;
class EmptyMessage;
class NotificationCard;
class NotificationRows;
class Spinner;
class TelegramCard;
class VirtualList;

// The inbox in the home screen's content pane: the account's messages in the backend's order and
// the Telegram card. Each time it is shown it is made anew, so every visit loads afresh.
class NotificationsScreen : public QWidget {
    Q_OBJECT
public:
    enum class LoadState { loading, failed, loaded };

    explicit NotificationsScreen(QWidget *parent = nullptr);
    ~NotificationsScreen() override;

    LoadState loadState() const { return _state; }
    ActionButton *markAllButton() const { return _markAll; }
    TelegramCard *telegramCard() const;
    EmptyMessage *emptyMessage() const;
    // The cards in the backend's order, painted in one list that measures and paints only what
    // comes into view; none while the area shows anything else.
    QList<NotificationCard> cards() const;
    VirtualList *list() const { return _list; }
    NotificationRows &rows() const { return *_rows; }

    void _reload();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Loaded {
        NotificationInbox inbox;
        TelegramLinkStatus status;
    };
    QCoro::Task<Loaded> _load();
    QCoro::Task<void> _run(int generation);
    void _show(const std::optional<Loaded> &loaded);
    void _holdFocus();
    void _clearArea();
    void _applyTexts();
    QCoro::Task<void> _markRead(qint64 id);
    QCoro::Task<void> _markAllRead();
    QCoro::Task<void> _createLinkCode();
    QCoro::Task<void> _unlinkTelegram();
    void _layoutArea();

    ActionButton *_markAll;
    Spinner *_spinner;
    QPointer<TelegramCard> _telegram;
    QPointer<EmptyMessage> _empty;
    NotificationRows *_rows = nullptr;
    VirtualList *_list = nullptr;
    // What the message in the area says, so that it follows the language.
    enum class Message { none, empty, failed };
    Message _message = Message::none;
    LoadState _state = LoadState::loading;
    int _generation = 0;
    bool _telegramBusy = false;
    // The list had the keyboard focus when the area began to load, on this card.
    bool _returnFocus = false;
    qint64 _focusedCard = -1;
};
