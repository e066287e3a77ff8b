#pragma once

#include "features/account/account_panel.h"
#include "features/account/account_summary.h"

#include <QColor>

#include <functional>
#include <optional>

class AccountButton;

// "Subscription": a tile and the main line in the status colour (expired, expiring within three
// days, or fine), the renewal date under it, and the "Manage Plan" button across the card.
class SubscriptionCard : public AccountPanel {
    Q_OBJECT
public:
    struct Content {
        bool hasExpiry = false;
        std::optional<qint64> daysLeft;
        QString noExpiryText;
        QString expiredText;
        std::function<QString(qint64)> daysLeftText;
        std::optional<QString> renewalText;
        QString managePlanLabel;
    };

    explicit SubscriptionCard(QWidget *parent = nullptr);

    void setContent(Content content);
    SubscriptionTone tone() const { return subscriptionToneFor(_content.daysLeft); }
    QColor statusColour() const;
    QString mainLine() const;
    const std::optional<QString> &renewalLine() const { return _content.renewalText; }
    AccountButton *managePlanButton() const { return _managePlan; }

signals:
    void managePlanRequested();

protected:
    double contentHeight(double width) const override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Content _content;
    AccountButton *_managePlan;
};

// The colour of a tone in the current palette and accent.
QColor subscriptionToneColour(SubscriptionTone tone);
