/*
 * Holds the wording as compile-time pairs of English and Persian UTF-16 literals, from which
 * AppLocalizations::pick makes a QString for the language in use. Nothing here runs and nothing
 * needs freeing, since string literals last as long as the program. Some entries are whole texts,
 * while others, such as kMemberSince and kDaysLeft, are pieces that need a value beside them, so
 * their outer spaces matter. The namespace keeps common names such as kClose and kUsed apart from
 * the same names in other tables.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The account page and its dialogs.
namespace account_texts {

inline constexpr L10nText kTitle{u"Account Details", u"جزئیات حساب کاربری"};
inline constexpr L10nText kSubtitle{u"Manage your account and subscription.",
                                    u"حساب و اشتراک خود را مدیریت کنید."};
inline constexpr L10nText kClose{u"Close", u"بستن"};
inline constexpr L10nText kFreePlan{u"Free Plan", u"پلن رایگان"};
// The trailing space in both languages is the gap before the value that follows; without it the
// two would run together.
inline constexpr L10nText kMemberSince{u"Member since ", u"عضو از "};
inline constexpr L10nText kActive{u"Active", u"فعال"};
inline constexpr L10nText kInactive{u"Inactive", u"غیرفعال"};
inline constexpr L10nText kTrafficUsage{u"Traffic Usage", u"مصرف ترافیک"};
inline constexpr L10nText kUsed{u"Used", u"مصرف‌شده"};
inline constexpr L10nText kRemaining{u"Remaining", u"باقی‌مانده"};
inline constexpr L10nText kUnlimited{u"Unlimited", u"نامحدود"};
inline constexpr L10nText kSubscription{u"Subscription", u"اشتراک"};
inline constexpr L10nText kNoExpiry{u"No expiry", u"بدون انقضا"};
inline constexpr L10nText kExpired{u"Expired", u"منقضی شده"};
// The leading space parts the number from the words: 12 followed by this reads "12 days left".
inline constexpr L10nText kDaysLeft{u" days left", u" روز باقی‌مانده"};
inline constexpr L10nText kRenewsOn{u"Renews on ", u"تمدید در "};
inline constexpr L10nText kManagePlan{u"Manage Plan", u"مدیریت پلن"};
inline constexpr L10nText kManageAccount{u"Manage account", u"مدیریت حساب"};

inline constexpr L10nText kChangePassword{u"Change password", u"تغییر رمز عبور"};
// The count goes between this and kDevicesAfter. For 3 the English reads "Devices (3 allowed)",
// while the Persian has its word for "at most" before the number and just the closing bracket
// after it, so the two entries have to be changed as a pair.
inline constexpr L10nText kDevicesBefore{u"Devices (", u"دستگاه‌ها (حداکثر "};
inline constexpr L10nText kDevicesAfter{u" allowed)", u")"};
inline constexpr L10nText kPaymentMethod{u"Payment method", u"روش پرداخت"};
inline constexpr L10nText kBillingHistory{u"Billing history", u"تاریخچه پرداخت‌ها"};
inline constexpr L10nText kDeleteAccount{u"Delete account", u"حذف حساب کاربری"};

inline constexpr L10nText kCurrentPassword{u"Current password", u"رمز عبور فعلی"};
inline constexpr L10nText kNewPassword{u"New password", u"رمز عبور جدید"};
inline constexpr L10nText kConfirmPassword{u"Confirm new password", u"تکرار رمز عبور جدید"};
inline constexpr L10nText kCancel{u"Cancel", u"انصراف"};
inline constexpr L10nText kSave{u"Save", u"ذخیره"};
inline constexpr L10nText kPasswordsDiffer{u"Passwords do not match", u"رمزهای عبور یکسان نیستند"};
// The 8 is part of the wording, with a Persian digit in the second literal. A new minimum length
// means editing both literals here and the separate global kPasswordTooShort of the sign-in pages.
inline constexpr L10nText kPasswordTooShort{u"Password must be at least 8 characters",
                                            u"رمز عبور باید حداقل ۸ کاراکتر باشد"};
// Repeats the wording of the global kConnectionFailed; inside this namespace the bare name means
// this one.
inline constexpr L10nText kConnectionFailed{u"Connection failed. Check server.",
                                            u"اتصال ناموفق بود. سرور را بررسی کنید."};
inline constexpr L10nText kPasswordChanged{u"Password changed successfully.",
                                           u"رمز عبور با موفقیت تغییر کرد."};

inline constexpr L10nText kYourDevices{u"Your devices", u"دستگاه‌های شما"};
inline constexpr L10nText kDevicesFailed{u"Could not load your devices",
                                         u"دریافت فهرست دستگاه‌ها ممکن نشد"};
inline constexpr L10nText kNoDevices{u"No devices are registered yet", u"هنوز دستگاهی ثبت نشده است"};
inline constexpr L10nText kUnnamedDevice{u"Unnamed device", u"دستگاه بدون نام"};
// Reads the same as kActive but is an entry of its own, so a device's label can be reworded
// without changing the other.
inline constexpr L10nText kDeviceActive{u"Active", u"فعال"};
inline constexpr L10nText kDeviceRevoked{u"Revoked", u"لغوشده"};
inline constexpr L10nText kRevoke{u"Revoke", u"لغو دسترسی"};

inline constexpr L10nText kDeleteTitle{u"Delete account?", u"حذف حساب کاربری؟"};
// Adjacent literals are joined with nothing between them, so the space that ends a piece is what
// separates "be" from "undone".
inline constexpr L10nText kDeleteText{
    u"This will permanently delete your account and disconnect your VPN access. This action cannot be "
    u"undone.",
    u"این کار حساب کاربری شما را برای همیشه حذف کرده و دسترسی VPN شما قطع می‌شود. این عمل قابل "
    u"بازگشت "
    u"نیست."};
inline constexpr L10nText kDeletePermanently{u"Delete permanently", u"حذف همیشگی"};
inline constexpr L10nText kDeleteFailedTitle{u"Delete account", u"حذف حساب کاربری"};
inline constexpr L10nText kOk{u"OK", u"تأیید"};
inline constexpr L10nText kComingSoon{u"Coming soon", u"به زودی"};
inline constexpr L10nText kManagePlanTitle{u"Manage Plan", u"مدیریت پلن"};
inline constexpr L10nText kFutureUpdate{
    u"This feature will be available in a future update.",
    u"این قابلیت در به‌روزرسانی بعدی اضافه می‌شود."};

} // namespace account_texts
