/*
 * Supplies fixed slogans in both languages: a headline in two parts, a subtitle, and three tiles
 * that pair a title with a text. None has a gap for a value, so they can be shown as they stand.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The sign-in pages' frame and marketing panel.
inline constexpr L10nText kHeroHeadlineFirst{u"No Borders.", u"بدون مرز."};
// Kept apart from kHeroHeadlineFirst so that the two can be placed or styled separately. Both end
// in their own full stop and neither carries a joining space, so code that puts them on one line
// has to add it.
inline constexpr L10nText kHeroHeadlineSecond{u"Just Freedom.", u"فقط آزادی."};
inline constexpr L10nText kHeroSubtitle{u"A private, secure connection wherever you go.",
                                        u"هرجا هستید، با یک اتصال خصوصی و امن به اینترنت وصل شوید."};
inline constexpr L10nText kTileProtectionTitle{u"Advanced Protection", u"محافظت پیشرفته"};
inline constexpr L10nText kTileProtectionText{u"Your connection stays protected at all times.",
                                              u"اتصال شما همیشه محافظت می‌شود."};
inline constexpr L10nText kTileLocationsTitle{u"Multi Location", u"موقعیت‌های متعدد"};
inline constexpr L10nText kTileLocationsText{u"Multiple locations. One secure connection.",
                                             u"چندین موقعیت، یک اتصال امن."};
inline constexpr L10nText kTileNoLogsTitle{u"No Logs. No Limits.", u"بدون ثبت فعالیت، بدون محدودیت."};
inline constexpr L10nText kTileNoLogsText{u"Your privacy is our priority.", u"حریم خصوصی شما اولویت ماست."};
