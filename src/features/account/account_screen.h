#pragma once

#include "core/models/user_profile.h"
#include "features/account/account_summary.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AccountHeader;
class ManageItem;
class ManageList;
class ProfileCard;
class QScrollArea;
class SubscriptionCard;
class TextLabel;
class TrafficCard;

// "Account Details", shown by the home screen in its content area: the profile, traffic and
// subscription as the home screen last loaded them, and the account actions. It loads nothing
// by itself; the dialogs behind the actions call the backend.
class AccountScreen : public QWidget {
    Q_OBJECT
public:
    // profile: none until the home screen has loaded it. close leaves the page; signOut is the
    // home screen's sign-out, also called once the account has been deleted.
    AccountScreen(std::optional<UserProfile> profile, std::function<void()> close,
                  std::function<void()> signOut, QWidget *parent = nullptr);

    // A newer profile shows at once.
    void setProfile(std::optional<UserProfile> profile);
    const std::optional<UserProfile> &profile() const { return _profile; }
    // The moment the page derives days left from (the clock, unless a test sets another).
    void setClock(std::function<DateTime()> clock);

    AccountHeader *header() const { return _header; }
    ProfileCard *profileCard() const { return _profileCard; }
    TrafficCard *trafficCard() const { return _trafficCard; }
    SubscriptionCard *subscriptionCard() const { return _subscriptionCard; }
    const QList<ManageItem *> &manageItems() const;
    // The width of the centred column, and whether the two cards stand side by side in it.
    int columnWidth() const { return _columnWidth; }
    bool cardsSideBySide() const { return _sideBySide; }

    static constexpr int kMaxColumnWidth = 940;
    static constexpr int kSideBySideWidth = 680;

    // The dialogs of the actions; each runs until its dialog has closed.
    QCoro::Task<void> _showChangePassword();
    QCoro::Task<void> _showDevices();
    QCoro::Task<void> _confirmDeleteAccount();
    QCoro::Task<void> _showMessageDialog(QString title, QString message);
    QCoro::Task<void> _comingSoon();
    QCoro::Task<void> _openManagePlan();
    // The date as the current language writes a year, a short month and a day, in local time.
    QString _fmtDate(const DateTime &time) const;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _refresh();
    void _layOutBody();

    std::optional<UserProfile> _profile;
    std::function<void()> _close;
    std::function<void()> _signOut;
    std::function<DateTime()> _clock;

    AccountHeader *_header;
    QScrollArea *_scroll;
    QWidget *_body;
    ProfileCard *_profileCard;
    TrafficCard *_trafficCard;
    SubscriptionCard *_subscriptionCard;
    TextLabel *_sectionTitle;
    ManageList *_manageList;
    int _columnWidth = 0;
    bool _sideBySide = true;
};
