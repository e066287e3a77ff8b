#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The names assistive technology reads for controls that show an icon and no text.
namespace accessibility_texts {
inline constexpr L10nText kMinimize{u"Minimize", u"کوچک‌کردن"};
inline constexpr L10nText kClose{u"Close", u"بستن"};
// %1: the code the chip shows, "EN" or "FA".
inline constexpr L10nText kLanguage{u"Language: %1", u"زبان: %1"};
inline constexpr L10nText kShowPassword{u"Show password", u"نمایش رمز عبور"};
inline constexpr L10nText kHidePassword{u"Hide password", u"پنهان‌کردن رمز عبور"};
inline constexpr L10nText kClearSearch{u"Clear search", u"پاک‌کردن جستجو"};
// The map's locate button, which shares its tooltip with the recentre button beside it.
inline constexpr L10nText kRefreshYourLocation{u"Refresh your location", u"به\u200cروزرسانی موقعیت شما"};
// %1: the stored rule.
inline constexpr L10nText kRemoveRule{u"Remove %1", u"حذف %1"};
} // namespace accessibility_texts
