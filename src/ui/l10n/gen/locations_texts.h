/*
 * Words the server list, its two refresh actions and their progress in English and Persian.
 * Updating services and checking ping are kept apart throughout, with a label, a tip and a "last"
 * line for both, so a change to one action touches three entries. kOf and kServers are pieces to
 * put around numbers and carry their own spaces.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The locations drawer.
namespace locations_texts {
inline constexpr L10nText kTitle{u"Locations", u"موقعیت‌ها"};
inline constexpr L10nText kClose{u"Close", u"بستن"};
inline constexpr L10nText kSearchHint{u"Search location...", u"جستجوی موقعیت..."};
inline constexpr L10nText kClear{u"Clear", u"پاک کردن"};
inline constexpr L10nText kUpdateServices{u"Update Services", u"بروزرسانی سرویس‌ها"};
// Says outright that ping is not checked, which is what tells this action from kCheckPing; the
// text holds as long as the two stay separate.
inline constexpr L10nText kUpdateServicesTip{
    u"Refresh your account, server list, and subscription without checking ping",
    u"بروزرسانی حساب، فهرست سرورها و اشتراک بدون بررسی پینگ"};
inline constexpr L10nText kCheckPing{u"Check Ping", u"بررسی پینگ"};
inline constexpr L10nText kCheckPingTip{
    u"Measure the real delay of the available services",
    u"اندازه‌گیری تأخیر واقعی سرویس‌های موجود"};
inline constexpr L10nText kStopping{u"Stopping...", u"در حال توقف..."};
// With kServers it frames two numbers: 3 and 12 read "3 of 12 servers". The spaces are inside the
// entries, so the numbers go in bare.
inline constexpr L10nText kOf{u" of ", u" از "};
inline constexpr L10nText kServers{u" servers", u" سرور"};
inline constexpr L10nText kPreparing{u"Preparing ping test...",
                                     u"در حال آماده‌سازی بررسی پینگ..."};
inline constexpr L10nText kCancel{u"Cancel", u"انصراف"};
inline constexpr L10nText kLastServicesUpdate{u"Last services update",
                                              u"آخرین بروزرسانی سرویس‌ها"};
inline constexpr L10nText kLastPingCheck{u"Last ping check", u"آخرین بررسی پینگ"};
// Fits where a time would stand beside kLastServicesUpdate or kLastPingCheck. The Persian means
// "not done yet", so it does not suit other uses of "never".
inline constexpr L10nText kNever{u"Never", u"هنوز انجام نشده"};
inline constexpr L10nText kAllLocations{u"All Locations", u"همه موقعیت‌ها"};
inline constexpr L10nText kFavorites{u"Favorites", u"موردعلاقه‌ها"};
inline constexpr L10nText kFastestFirst{u"Fastest first", u"سریع‌ترین‌ها اول"};
// Distinct from kNoServers: this one says that nothing has been marked as a favourite, the other
// that no server was found.
inline constexpr L10nText kNoFavorites{u"No favorites yet",
                                       u"هنوز موردعلاقه‌ای وجود ندارد"};
inline constexpr L10nText kNoServers{u"No servers found", u"سروری یافت نشد"};
inline constexpr L10nText kQuickConnect{u"Quick Connect", u"اتصال سریع"};
// The star's name for a screen reader (it has no text of its own).
inline constexpr L10nText kFavourite{u"Favorite", u"موردعلاقه"};
} // namespace locations_texts
