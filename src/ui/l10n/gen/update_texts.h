/*
 * Words the update dialogs and the outcomes of a download, English first and Persian second. The
 * two titles are split in halves that go around a version number.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The update dialogs and their messages.
namespace update_texts {
// With version 2.1.0 between this and kRequiredTitleAfter, the title starts "A required update
// (2.1.0) is available." Each half holds one bracket.
inline constexpr L10nText kRequiredTitleBefore{u"A required update (",
                                               u"به‌روزرسانی الزامی ("};
inline constexpr L10nText kRequiredTitleAfter{
    u") is available. Please update to continue using Zelmo VPN.",
    u") موجود است. برای ادامه استفاده از زلمو وی‌پی‌ان، لطفاً "
    u"به‌روزرسانی کنید."};
inline constexpr L10nText kNewTitleBefore{u"A new version (", u"نسخه جدید ("};
inline constexpr L10nText kNewTitleAfter{u") is available.", u") موجود است."};
inline constexpr L10nText kClose{u"Close", u"بستن"};
inline constexpr L10nText kDownload{u"Download update", u"دانلود به‌روزرسانی"};
// Here the download ends; in kOpenedInBrowser it goes on in the browser, so the two are not
// interchangeable.
inline constexpr L10nText kNotVerified{
    u"The update could not be verified. Download was cancelled for your safety.",
    u"اصالت فایل به‌روزرسانی تأیید نشد؛ دانلود برای امنیت شما "
    u"لغو "
    u"شد."};
inline constexpr L10nText kOpenedInBrowser{
    u"Couldn't verify the download automatically, so it's opening in your browser instead.",
    u"تأیید خودکار دانلود ممکن نشد؛ در عوض در مرورگرتان باز "
    u"می‌شود."};
} // namespace update_texts
