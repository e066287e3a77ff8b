// The account page and its dialogs, as the home screen will show them: in the content area right
// of the 212-pixel sidebar and below the status line (both stand as empty strips here).
#include "app/zelmo_vpn_app.h"
#include "core/common/detached_task.h"
#include "features/account/account_button.h"
#include "features/account/account_screen.h"
#include "features/account/change_password_dialog.h"
#include "features/account/devices_dialog.h"
#include "features/account/dialog_field.h"
#include "screen_catalogue.h"
#include "ui/app_colors.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/overlay_host.h"

#include <QLineEdit>
#include <QPainter>

namespace {

// In microseconds, for addMicroseconds(). The LL suffix is needed: 3600 * 1000 * 1000 is
// 3,600,000,000, past the range of a 32-bit int.
constexpr qint64 kHour = 3600LL * 1000 * 1000;
constexpr qint64 kDay = 24 * kHour;

// The home screen's frame around its content area: the sidebar's column and the status line.
class ContentAreaFrame : public QWidget {
public:
    // The frame becomes the content's parent and so deletes it. A content width of 0 means all the
    // room right of the sidebar.
    ContentAreaFrame(QWidget *content, int contentWidth) : _content(content), _contentWidth(contentWidth) {
        content->setParent(this);
    }

protected:
    // There is no layout, so the content is placed by hand at each resize. A frame of 1000 by 700
    // gives it 788 by 656 at (212, 44); with a fixed width of 640 the remaining 148 pixels show
    // the window background.
    void resizeEvent(QResizeEvent *) override {
        const int left = 212;
        const int width = _contentWidth > 0 ? _contentWidth : this->width() - left;
        _content->setGeometry(left, 44, width, height() - 44);
    }
    // The background goes first, as the rest is painted over it. The outlines take column 211 and
    // row 43, just outside the content, which would cover them if they lay one pixel further in.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const AppPalette &palette = AppPalette::current();
        painter.fillRect(rect(), palette.windowBackground);
        painter.fillRect(QRect(0, 0, 212, height()), palette.surface);
        painter.fillRect(QRect(211, 0, 1, height()), palette.outline);
        painter.fillRect(QRect(212, 43, width() - 212, 1), palette.outline);
    }

private:
    QWidget *_content;
    int _contentWidth;
};

// The base that the other profiles alter. The expiry is relative to now, so the time left does not
// depend on the day the scene is made; the extra hour keeps it above 23 whole days while the scene
// is built.
UserProfile proProfile() {
    UserProfile profile;
    profile.email = QStringLiteral("sara.rahimi@zelmo.test");
    profile.username = QStringLiteral("sara_rahimi");
    profile.plan = UserPlan{QStringLiteral("Pro Plan"), QStringLiteral("pro"), 3};
    profile.planExpiresAt = DateTime::now().addMicroseconds(23 * kDay + kHour);
    profile.createdAt = DateTime::parse(QStringLiteral("2025-03-14T10:00:00Z"));
    profile.trafficUsedGb = 42.37;
    profile.trafficTotalGb = 100;
    return profile;
}

// 46.8 of 50 GB is 93.6 percent used, with just over two days left, the account inactive and the
// username in Persian script.
UserProfile nearLimitProfile() {
    UserProfile profile = proProfile();
    profile.username = QString::fromUtf16(u"سارا");
    profile.trafficUsedGb = 46.8;
    profile.trafficTotalGb = 50;
    profile.planExpiresAt = DateTime::now().addMicroseconds(2 * kDay + kHour);
    profile.isActive = false;
    return profile;
}

// Expired 25 hours ago, so a full day has passed. The 42.37 GB used stay from proProfile() while
// the total is 0, so the share used has no divisor here.
UserProfile expiredProfile() {
    UserProfile profile = proProfile();
    profile.username.clear();
    profile.plan.reset();
    profile.trafficTotalGb = 0;
    profile.planExpiresAt = DateTime::now().addMicroseconds(-25 * kHour);
    return profile;
}

// Pushes the page onto the navigator's stack and returns the screen, so that a scene can open a
// dialog over it. Its two callbacks do nothing.
AccountScreen *showAccount(ZelmoVpnApp &root, std::optional<UserProfile> profile, int contentWidth = 0) {
    auto *screen = new AccountScreen(
        std::move(profile), [] {}, [] {});
    root.navigator()->push(new ContentAreaFrame(screen, contentWidth));
    return screen;
}

// Covers a name without a time, neither of them, and both.
QList<AccountDevice> sampleDevices() {
    return {
        {11, QStringLiteral("Office Laptop"), std::nullopt},
        {12, QString(), std::nullopt},
        {13, QStringLiteral("Home Desktop"), DateTime::parse(QStringLiteral("2026-11-02T08:00:00Z"))},
    };
}

// The page comes first because the dialog takes its texts from it and opens over it. The state is
// set before the dialog is shown, and the task is detached so the scene can return while the
// dialog stays open.
void showDevicesIn(ZelmoVpnApp &root, const std::function<void(DevicesDialog *)> &state) {
    AccountScreen *screen = showAccount(root, proProfile());
    auto *dialog = new DevicesDialog(AppLocalizations::of(screen));
    state(dialog);
    detached::start(AppDialog::show(screen, dialog));
}

const ScreenSceneRegistrar accountScenes{{
    {QStringLiteral("account-wide"), [](ZelmoVpnApp &root) { showAccount(root, proProfile()); }},
    {QStringLiteral("account-narrow"), [](ZelmoVpnApp &root) { showAccount(root, proProfile(), 640); }},
    {QStringLiteral("account-near-limit"), [](ZelmoVpnApp &root) { showAccount(root, nearLimitProfile()); }},
    {QStringLiteral("account-expired"), [](ZelmoVpnApp &root) { showAccount(root, expiredProfile(), 660); }},
    {QStringLiteral("account-no-profile"), [](ZelmoVpnApp &root) { showAccount(root, std::nullopt); }},
    {QStringLiteral("account-dialog-change-password"),
     [](ZelmoVpnApp &root) {
         AccountScreen *screen = showAccount(root, proProfile());
         auto *dialog = new ChangePasswordDialog(AppLocalizations::of(screen), [] {});
         dialog->currentField()->input()->setText(QStringLiteral("zelmo-demo-pass"));
         dialog->newField()->input()->setText(QStringLiteral("short"));
         dialog->confirmField()->input()->setText(QStringLiteral("shorter"));
         detached::start(AppDialog::show(screen, dialog));
         // Emitting the signal runs the button's connected handlers as a click would, without a
         // mouse event. It comes after the fields are filled, with a new password and a
         // confirmation that differ.
         emit dialog->saveButton()->clicked();
     }},
    {QStringLiteral("account-dialog-change-password-empty"),
     [](ZelmoVpnApp &root) {
         AccountScreen *screen = showAccount(root, proProfile());
         // Goes through the page's own method, so the dialog is the one the page makes, with
         // nothing typed in.
         detached::start(screen->_showChangePassword());
     }},
    {QStringLiteral("account-dialog-devices"),
     [](ZelmoVpnApp &root) {
         showDevicesIn(root, [](DevicesDialog *d) { d->showDevices(sampleDevices()); });
     }},
    {QStringLiteral("account-dialog-devices-loading"),
     [](ZelmoVpnApp &root) { showDevicesIn(root, [](DevicesDialog *d) { d->showLoading(); }); }},
    {QStringLiteral("account-dialog-devices-failed"),
     [](ZelmoVpnApp &root) { showDevicesIn(root, [](DevicesDialog *d) { d->showFailed(); }); }},
    {QStringLiteral("account-dialog-devices-empty"),
     [](ZelmoVpnApp &root) { showDevicesIn(root, [](DevicesDialog *d) { d->showDevices({}); }); }},
    {QStringLiteral("account-dialog-delete"),
     [](ZelmoVpnApp &root) { detached::start(showAccount(root, proProfile())->_confirmDeleteAccount()); }},
    {QStringLiteral("account-dialog-coming-soon"),
     [](ZelmoVpnApp &root) { detached::start(showAccount(root, proProfile())->_comingSoon()); }},
}};

} // namespace
