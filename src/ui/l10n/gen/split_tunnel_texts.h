/*
 * Supplies the wording of the split-tunnel editor as compile-time pairs, English first and Persian
 * second. Much of it comes in twos, one text for the mode where only chosen apps use the VPN and
 * one for the mode where chosen apps are left out, so a change to one usually needs a look at its
 * partner. A second group covers domains and IPs, which have a forced list and a bypass list.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The split-tunnel editor.
namespace split_tunnel_texts {
inline constexpr L10nText kTitle{u"Split Tunnel", u"تونل تفکیکی"};
// The Persian text is cut into pieces that the compiler joins as they stand; each piece but the
// last must keep its closing blank or two words run together.
inline constexpr L10nText kSubtitle{u"Choose which apps, domains, and IPs use the VPN.",
                                    u"انتخاب کنید کدام برنامه‌ها، دامنه‌ها و آی‌پی‌ها از VPN "
                                    u"استفاده "
                                    u"کنند."};
// Says that edits do not reach a session already running: they take effect with the next
// connection, which kReconnect offers.
inline constexpr L10nText kReconnectMessage{u"Reconnect to apply these changes to your active session.",
                                            u"برای اعمال این تغییرات روی نشست فعال، دوباره وصل شوید."};
inline constexpr L10nText kReconnect{u"Reconnect", u"اتصال مجدد"};
inline constexpr L10nText kSaveError{u"Could not save split tunnel settings.",
                                     u"ذخیره تنظیمات تونل تفکیکی ممکن نشد."};
inline constexpr L10nText kRoutingTitle{u"HOW TRAFFIC IS ROUTED", u"ترافیک چطور مسیردهی شود"};
inline constexpr L10nText kEverythingTitle{u"VPN for everything", u"VPN برای همه برنامه‌ها"};
// A lead-in rather than a full sentence: the apps named after it are the exceptions.
// kChosenSubtitle is its counterpart, where the apps named are the only ones included.
inline constexpr L10nText kEverythingSubtitle{u"All apps except", u"همه، به‌جز این‌ها"};
inline constexpr L10nText kChosenTitle{u"VPN for chosen apps",
                                       u"VPN فقط برای برنامه‌های انتخابی"};
inline constexpr L10nText kChosenSubtitle{u"Only these apps", u"فقط این‌ها"};
// Explains the chosen-apps mode, where an app that is not picked stays on the normal connection.
// kExplainBypass states the reverse, so swapping the two would tell users the opposite of what
// their picks do.
inline constexpr L10nText kExplainOnly{
    u"Your apps keep using your normal internet. Only the apps you pick below go through the VPN.",
    u"برنامه‌های شما از اینترنت معمولی استفاده می‌کنند. فقط برنامه‌هایی که پایین انتخاب می‌کنید "
    u"از "
    u"VPN عبور می‌کنند."};
inline constexpr L10nText kExplainBypass{
    u"All your apps go through the VPN. The apps you pick below are the exceptions and keep using your "
    u"normal internet.",
    u"همه برنامه‌ها از VPN عبور می‌کنند. برنامه‌هایی که پایین انتخاب می‌کنید استثنا هستند و "
    u"از "
    u"اینترنت معمولی استفاده می‌کنند."};
// These two group names and the two routes after them cover both modes. With chosen apps only,
// "Selected apps" belongs with "Through VPN"; with the VPN for everything, it belongs with "Normal
// internet".
inline constexpr L10nText kSelectedApps{u"Selected apps", u"برنامه‌های انتخابی"};
inline constexpr L10nText kEverythingElse{u"Everything else", u"بقیه برنامه‌ها"};
inline constexpr L10nText kThroughVpn{u"Through VPN", u"از طریق VPN"};
inline constexpr L10nText kNormalInternet{u"Normal internet", u"اینترنت معمولی"};
// Fits only the chosen-apps mode, where an empty list sends nothing through the VPN. In the other
// mode an empty list means full coverage.
inline constexpr L10nText kWarning{u"Pick at least one app, otherwise connecting will not protect anything.",
                                   u"حداقل یک برنامه انتخاب کنید، وگرنه اتصال هیچ چیزی را محافظت "
                                   u"نمی‌کند."};
inline constexpr L10nText kAppsOnly{u"Apps that use the VPN",
                                    u"برنامه‌هایی که از VPN رد می‌شوند"};
inline constexpr L10nText kAppsBypass{u"Apps that skip the VPN",
                                      u"برنامه‌هایی که از VPN رد نمی‌شوند"};
// Starts with a blank because it follows a number: 3 gives "3 selected". The Persian text needs
// the same blank.
inline constexpr L10nText kCountSuffix{u" selected", u" مورد انتخاب شده"};
inline constexpr L10nText kSearchHint{u"Search your apps...", u"جستجوی برنامه‌ها..."};
inline constexpr L10nText kRefreshTooltip{u"Refresh app list",
                                          u"به‌روزرسانی فهرست برنامه‌ها"};
// The empty list means opposite things in the two modes: here nothing uses the VPN, while in
// kNothingBypass everything does.
inline constexpr L10nText kNothingOnly{
    u"No apps chosen yet, so nothing is using the VPN.",
    u"هنوز برنامه‌ای انتخاب نشده، پس هیچ چیزی از VPN استفاده "
    u"نمی‌کند."};
inline constexpr L10nText kNothingBypass{
    u"No exceptions yet — everything goes through the VPN.",
    u"هنوز استثنایی نیست — همه چیز از VPN عبور می‌کند."};
inline constexpr L10nText kSelected{u"Selected", u"انتخاب‌شده"};
inline constexpr L10nText kClearAll{u"Clear all", u"پاک کردن همه"};
inline constexpr L10nText kChooseApps{u"Choose apps", u"انتخاب برنامه"};
inline constexpr L10nText kRunning{u"Running", u"در حال اجرا"};
inline constexpr L10nText kNoMatch{u"No apps match your search",
                                   u"برنامه‌ای با این جستجو پیدا نشد"};
inline constexpr L10nText kClearTitle{
    u"Remove all selected apps?", u"همه برنامه‌های انتخاب‌شده حذف شوند؟"};
inline constexpr L10nText kClearText{u"The list will be emptied. You can add apps again at any time.",
                                     u"لیست خالی می‌شود. هر وقت خواستید می‌توانید دوباره برنامه "
                                     u"اضافه "
                                     u"کنید."};
inline constexpr L10nText kCancel{u"Cancel", u"انصراف"};
inline constexpr L10nText kRemove{u"Remove", u"حذف"};
inline constexpr L10nText kAddManually{u"Add manually", u"افزودن دستی"};
inline constexpr L10nText kBrowse{u"Browse for .exe", u"انتخاب فایل exe"};
// States the matching rule users rely on: the process name decides, so one entry covers all
// windows of a program. The text has to change if the matching does.
inline constexpr L10nText kFooterNote{
    u"Apps are matched by process name, so every window of that program is affected.",
    u"تطبیق بر اساس نام پردازش است، پس همه پنجره‌های آن برنامه تحت تأثیر "
    u"قرار "
    u"می‌گیرند."};
inline constexpr L10nText kAddText{u"Type an executable name such as chrome.exe, or browse to it on disk.",
                                   u"نام فایل اجرایی مثل chrome.exe را بنویسید یا از روی دیسک انتخاب کنید."};
inline constexpr L10nText kAddHint{u"chrome.exe or full path...", u"chrome.exe یا مسیر کامل..."};
inline constexpr L10nText kAdd{u"Add", u"افزودن"};
inline constexpr L10nText kFileGroup{u"Select an application", u"انتخاب یک برنامه"};
inline constexpr L10nText kHostsTitle{u"DOMAINS & IPS", u"دامنه‌ها و آی‌پی‌ها"};
inline constexpr L10nText kForceTitle{u"Always through VPN", u"همیشه از VPN رد شوند"};
// Sets the precedence between the two kinds of rule: a forced domain or IP wins over an app that
// skips the VPN. For example, a bypassed browser still reaches a forced domain through the tunnel.
inline constexpr L10nText kForceDescription{
    u"These domains or IPs always use the VPN, even when the app itself is set to skip it.",
    u"این دامنه‌ها یا آی‌پی‌ها همیشه از VPN رد می‌شوند، حتی اگر خود برنامه برای رد نشدن انتخاب "
    u"شده "
    u"باشد."};
inline constexpr L10nText kForceEmpty{
    u"No domains or IPs forced through the VPN yet.",
    u"هنوز دامنه یا آی‌پی‌ای برای اجبار به VPN اضافه نشده."};
inline constexpr L10nText kBypassTitle{u"Never through VPN", u"از VPN رد نشوند"};
// The mirror of kForceDescription: the address stays on the normal connection. As the two promises
// contradict each other, one address cannot be on both lists, which is what kOtherList tells the
// user.
inline constexpr L10nText kBypassDescription{
    u"These domains or IPs always use your normal internet and skip the VPN.",
    u"این دامنه‌ها یا آی‌پی‌ها همیشه از اینترنت معمولی استفاده می‌کنند و از VPN "
    u"رد "
    u"نمی‌شوند."};
inline constexpr L10nText kBypassEmpty{
    u"No domains or IPs set to skip the VPN yet.",
    u"هنوز دامنه یا آی‌پی‌ای برای رد نشدن از VPN اضافه نشده."};
// Shows three accepted forms: a plain domain, a wildcard for subdomains and a single IP.
// kInvalidRule also names CIDR ranges, so keep both texts in step with what the input check
// accepts.
inline constexpr L10nText kHostHint{u"example.com, *.google.com, or 1.2.3.4",
                                    u"example.com، *.google.com یا 1.2.3.4"};
inline constexpr L10nText kInvalidRule{
    u"Enter a valid domain, IP, or CIDR (e.g. example.com or 1.2.3.4).",
    u"یک دامنه، آی‌پی یا CIDR معتبر وارد کنید (مثل example.com یا "
    u"1.2.3.4)."};
// Asks the user to remove the address from the other list first, so an entry is not moved across
// silently.
inline constexpr L10nText kOtherList{u"That address is already on the other list. Remove it there first.",
                                     u"این آدرس در لیست دیگر هست. اول از آنجا حذفش کنید."};
} // namespace split_tunnel_texts
