/*
 * Supplies the words for connecting, for the connection card and for the sidebar, as pairs from
 * which AppLocalizations::pick takes one language. Several entries are fragments: download
 * progress, plan usage and the connected notice read correctly just when values are put between
 * them in the right order, so spaces count as much as words. The namespace lets kOf, kUsed and
 * kConnect exist beside entries of the same name in other tables, whose wording or spacing
 * differs.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The home screen, its connection card and its sidebar.
namespace home_texts {
// Status reactions and connect actions.
inline constexpr L10nText kErrorTitle{u"Connection Error", u"خطای اتصال"};
inline constexpr L10nText kOk{u"OK", u"تأیید"};
inline constexpr L10nText kCancel{u"Cancel", u"انصراف"};
inline constexpr L10nText kSelectServerFirst{u"Please select a server first",
                                             u"لطفاً ابتدا یک سرور انتخاب کنید"};
inline constexpr L10nText kEngineDownloadFailed{
    u"Couldn't download the VPN engine. Check your internet connection and try again.",
    u"دانلود هسته VPN ممکن نشد. اتصال اینترنت را بررسی و دوباره تلاش کنید."};
inline constexpr L10nText kAdminTitle{u"Administrator Required", u"نیاز به دسترسی ادمین"};
// The text quotes the button's label, so in both languages it has to match kRestartAsAdmin word
// for word. The \n splits the message into two lines, and the space that ends a literal piece is
// what separates it from the next one.
inline constexpr L10nText kAdminContent{
    u"Zelmo VPN needs administrator privileges to create a VPN tunnel.\nClick \"Restart as Admin\" to "
    u"continue.",
    u"زلمو وی‌پی‌ان برای ساخت تونل VPN به دسترسی ادمین نیاز دارد.\nبرای ادامه روی «اجرای مجدد "
    u"به‌عنوان "
    u"ادمین» کلیک کنید."};
inline constexpr L10nText kRestartAsAdmin{u"Restart as Admin",
                                          u"اجرای مجدد به‌عنوان ادمین"};
inline constexpr L10nText kKillSwitchTitle{u"Kill Switch enabled", u"Kill Switch فعال شد"};
// Tells the user about a change outside the app, to the Windows firewall's outbound policy, so it
// needs updating if the kill switch comes to work another way.
inline constexpr L10nText kKillSwitchContent{
    u"Kill Switch blocks all internet if the VPN drops. Your Windows firewall outbound policy is changed "
    u"while it is on.",
    u"Kill Switch در صورت قطع VPN کل اینترنت را مسدود می‌کند و سیاست فایروال ویندوز را "
    u"تغییر "
    u"می‌دهد."};
// Reads the same as kKillSwitchTitle, but that one heads kKillSwitchContent while this one is the
// counterpart of kKillSwitchDisabled, so they can be reworded separately.
inline constexpr L10nText kKillSwitchEnabled{u"Kill Switch enabled", u"Kill Switch فعال شد"};
inline constexpr L10nText kKillSwitchDisabled{u"Kill Switch disabled", u"Kill Switch غیرفعال شد"};
inline constexpr L10nText kNotifyConnectedTitle{u"Zelmo VPN connected",
                                                u"زلمو وی‌پی‌ان متصل شد"};
// What the user is connected through goes between this and kNotifyConnectedAfter: "Berlin" gives
// "You're now protected via Berlin." In Persian the verb comes after the name, so the second entry
// carries words there and not just the full stop.
inline constexpr L10nText kNotifyConnectedBefore{u"You're now protected via ", u"اکنون از طریق "};
inline constexpr L10nText kNotifyConnectedAfter{u".", u" محافظت می‌شوید."};
inline constexpr L10nText kNotifyDisconnectedTitle{u"Zelmo VPN disconnected",
                                                   u"زلمو وی‌پی‌ان قطع شد"};
inline constexpr L10nText kNotifyDisconnectedBody{u"Your VPN connection has ended.",
                                                  u"اتصال VPN شما پایان یافت."};
inline constexpr L10nText kNotifyFailedTitle{u"Zelmo VPN connection failed",
                                             u"اتصال زلمو وی‌پی‌ان ناموفق بود"};
inline constexpr L10nText kNotifyFailedBody{u"Could not establish the VPN connection.",
                                            u"برقراری اتصال VPN ممکن نشد."};
inline constexpr L10nText kStatusConnecting{u"Connecting...", u"در حال اتصال..."};
inline constexpr L10nText kStatusConnected{u"Connected", u"متصل"};
inline constexpr L10nText kStatusNotConnected{u"Not connected", u"متصل نیست"};

// Connection card.
inline constexpr L10nText kNoServer{u"No server selected", u"سروری انتخاب نشده"};
inline constexpr L10nText kProtected{u"Protected", u"محافظت‌شده"};
inline constexpr L10nText kNotSecure{u"Not secure", u"ناامن"};
inline constexpr L10nText kDownloadingEngine{u"Downloading VPN engine… ", u"در حال دانلود هسته VPN… "};
// Paired because Persian has a percent sign of its own. After kDownloadingEngine, whose trailing
// space makes the gap, 40 reads "Downloading VPN engine… 40%".
inline constexpr L10nText kPercent{u"%", u"٪"};
// Complete by itself, so it has no trailing space for a number as kDownloadingEngine does.
inline constexpr L10nText kExtractingEngine{u"Extracting VPN engine…", u"در حال استخراج هسته VPN…"};
inline constexpr L10nText kPreparingEngine{u"Preparing VPN engine", u"آماده‌سازی هسته VPN"};
inline constexpr L10nText kYourIp{u"Your IP address", u"آدرس آی‌پی شما"};
inline constexpr L10nText kProtocol{u"Protocol", u"پروتکل"};
inline constexpr L10nText kCity{u"City", u"شهر"};
inline constexpr L10nText kConnect{u"Connect", u"اتصال"};
inline constexpr L10nText kDisconnect{u"Disconnect", u"قطع اتصال"};
inline constexpr L10nText kConnectionOptions{u"Connection options", u"گزینه‌های اتصال"};
inline constexpr L10nText kLocations{u"Locations", u"موقعیت‌ها"};
inline constexpr L10nText kCopyIp{u"Copy IP address", u"کپی آدرس آی‌پی"};

// Sidebar.
inline constexpr L10nText kDashboard{u"Dashboard", u"داشبورد"};
inline constexpr L10nText kSplitTunnel{u"Split Tunnel", u"تونل تفکیکی"};
// The Persian here is a translated name, as on the dashboard, while the kill switch messages above
// keep the English name in their Persian text.
inline constexpr L10nText kKillSwitch{u"Kill Switch", u"قطع اضطراری"};
inline constexpr L10nText kTools{u"Tools", u"ابزارها"};
inline constexpr L10nText kNotifications{u"Notifications", u"اعلان‌ها"};
inline constexpr L10nText kSettings{u"Settings", u"تنظیمات"};
inline constexpr L10nText kProPlan{u"Pro Plan", u"پلن حرفه‌ای"};
inline constexpr L10nText kFreePlan{u"Free Plan", u"پلن رایگان"};
inline constexpr L10nText kUnlimited{u"Unlimited", u"نامحدود"};
// Needs the number before it, and its leading space makes the gap: 5 gives "5 days left".
inline constexpr L10nText kDaysLeft{u" days left", u" روز باقی مانده"};
inline constexpr L10nText kExpired{u"Expired", u"منقضی شده"};
// Goes between the percentage and the total, with kUsed closing the line: 40 and 50 GB give "40%
// of 50 GB used". The percent sign is already included, so adding kPercent as well would show it
// twice.
inline constexpr L10nText kOf{u"% of ", u"٪ از "};
inline constexpr L10nText kUsed{u" used", u" مصرف شده"};
inline constexpr L10nText kLogOut{u"Log out", u"خروج"};
} // namespace home_texts
