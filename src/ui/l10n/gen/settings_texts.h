/*
 * Gives the settings panel its fixed texts as compile-time pairs, English first and Persian
 * second. Being inline constexpr, a text is one object however many sources include the header.
 * The namespace is needed because short names such as kTitle, kCancel and kClose are used again by
 * the split-tunnel or update tables.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The settings panel.
namespace settings_texts {
inline constexpr L10nText kTitle{u"Settings", u"تنظیمات"};
inline constexpr L10nText kGeneral{u"General", u"عمومی"};
inline constexpr L10nText kAutostartTitle{u"Launch on system startup", u"اجرا هنگام روشن شدن ویندوز"};
// Adjacent literals join with nothing between them, so the blank that ends the first Persian piece
// is what separates the two words.
inline constexpr L10nText kAutostartDescription{
    u"Automatically start Zelmo VPN with administrator rights when Windows boots.",
    u"اجرای خودکار زلمو وی‌پی‌ان با دسترسی ادمین هنگام بوت "
    u"ویندوز."};
inline constexpr L10nText kNotificationsTitle{u"Desktop notifications", u"اعلان‌های دسکتاپ"};
inline constexpr L10nText kNotificationsDescription{
    u"Show a Windows notification when the VPN connects, disconnects, or fails.",
    u"هنگام اتصال، قطع، یا خطای VPN یک نوتیفیکیشن ویندوزی نمایش داده شود."};
inline constexpr L10nText kAdBlockTitle{u"Block ads & trackers", u"مسدودسازی تبلیغ و ردیاب"};
inline constexpr L10nText kAdBlockTooltip{
    u"Blocks known ad and tracker domains in the tunnel.",
    u"دامنه‌های تبلیغاتی و ردیاب را داخل تونل مسدود می‌کند."};
inline constexpr L10nText kAppearance{u"Appearance", u"ظاهر برنامه"};
inline constexpr L10nText kThemeMode{u"Theme mode", u"حالت نمایش"};
inline constexpr L10nText kLight{u"Light", u"روشن"};
inline constexpr L10nText kDark{u"Dark", u"تیره"};
inline constexpr L10nText kAccent{u"Accent color", u"رنگ اصلی برنامه"};
inline constexpr L10nText kLanguage{u"Language", u"زبان"};
inline constexpr L10nText kApp{u"App", u"برنامه"};
inline constexpr L10nText kCheckForUpdates{u"Check for updates", u"بررسی به‌روزرسانی"};
inline constexpr L10nText kAbout{u"About Zelmo VPN", u"درباره زلمو وی‌پی‌ان"};
inline constexpr L10nText kPrivacy{u"Privacy policy", u"حریم خصوصی"};
inline constexpr L10nText kTerms{u"Terms of service", u"شرایط استفاده"};
// A failure text of its own for launch on startup, apart from kNotStored below, which speaks of a
// setting that was not saved.
inline constexpr L10nText kAutostartFailed{
    u"Could not update launch on startup.",
    u"به‌روزرسانی اجرای خودکار ممکن نشد."};
inline constexpr L10nText kLinkFailed{u"Couldn't open that. Try again from a browser.",
                                      u"باز نشد. از مرورگر امتحان کن."};
// Opens a sentence that kUpToDateAfter closes, with the version between them: 2.1.0 reads "You're
// on the latest version (2.1.0)." Each half carries one bracket, and the Persian verb follows the
// number, so both halves must come from the same language.
inline constexpr L10nText kUpToDateBefore{u"You're on the latest version (", u"شما از آخرین نسخه ("};
inline constexpr L10nText kUpToDateAfter{u").", u") استفاده می‌کنید."};
inline constexpr L10nText kCheckFailed{
    u"Couldn't check for updates. Try again later.",
    u"بررسی به‌روزرسانی ممکن نشد. بعداً دوباره امتحان کنید."};
inline constexpr L10nText kCancel{u"Cancel", u"انصراف"};
inline constexpr L10nText kOk{u"OK", u"تأیید"};
inline constexpr L10nText kAboutTitle{u"Zelmo VPN", u"زلمو وی‌پی‌ان"};
inline constexpr L10nText kVersion{u"Version", u"نسخه"};
inline constexpr L10nText kTagline{u"Fast, secure VPN for everyone.",
                                   u"وی‌پی‌ان سریع و امن برای همه."};
inline constexpr L10nText kClose{u"Close", u"بستن"};
// A switch whose value could not be stored is put back with this message.
inline constexpr L10nText kNotStored{u"Couldn't save that setting. Try again.",
                                     u"این تنظیم ذخیره نشد. دوباره امتحان کنید."};
} // namespace settings_texts
