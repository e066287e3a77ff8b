/*
 * Covers two things in English and Persian: the list of messages with its empty and failed states,
 * and the linking of a Telegram account by a code sent to a bot. The namespace matters because
 * kConnect and kDisconnect are also in home_texts, where they concern the VPN connection.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The notifications inbox and the Telegram card.
namespace notifications_texts {
inline constexpr L10nText kTitle{u"Notifications", u"اعلان‌ها"};
inline constexpr L10nText kSubtitle{u"Account messages, renewals, and service updates",
                                    u"پیام‌های حساب، تمدید و وضعیت سرویس"};
inline constexpr L10nText kMarkAllRead{
    u"Mark all read", u"علامت‌گذاری همه به‌عنوان خوانده‌شده"};
// Means that there are no messages, while kLoadFailed means that they could not be fetched.
// Showing this one after a failure would tell the user something untrue.
inline constexpr L10nText kEmpty{u"You have no notifications yet", u"هنوز هیچ اعلانی ندارید."};
inline constexpr L10nText kLoadFailed{u"Could not load notifications",
                                      u"دریافت اعلان‌ها ناموفق بود"};
inline constexpr L10nText kRetry{u"Retry", u"تلاش دوباره"};
inline constexpr L10nText kTelegramTitle{u"Telegram alerts", u"اعلان‌های تلگرام"};
inline constexpr L10nText kLinked{u"Your Telegram account is connected.", u"حساب تلگرام شما متصل است."};
inline constexpr L10nText kUnlinked{u"Connect Telegram to receive renewal and order alerts.",
                                    u"برای دریافت هشدار تمدید و سفارش، تلگرام را متصل کنید."};
inline constexpr L10nText kDisconnect{u"Disconnect", u"قطع اتصال"};
// Names Telegram, so it cannot be mistaken for the button that connects the VPN.
inline constexpr L10nText kConnect{u"Connect Telegram", u"اتصال تلگرام"};
inline constexpr L10nText kDialogTitle{u"Telegram connection code", u"کد اتصال تلگرام"};
// Ends in a colon because the command follows it. The 10 minutes are written into both literals,
// in Persian digits in the second, and have to agree with how long the code stays valid.
inline constexpr L10nText kDialogText{u"Send this command to the Zelmo VPN bot within 10 minutes:",
                                      u"این دستور را حداکثر تا ۱۰ دقیقه دیگر برای ربات Zelmo VPN بفرستید:"};
inline constexpr L10nText kCopy{u"Copy", u"کپی"};
// What a screen reader says of a card that is not read yet (the card shows it as a dot).
inline constexpr L10nText kUnread{u"Unread", u"خوانده‌نشده"};
} // namespace notifications_texts
