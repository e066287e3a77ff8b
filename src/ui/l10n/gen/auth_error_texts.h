/*
 * Keeps complete sentences in English and Persian for failed sign-in and registration, with no
 * gaps to fill in. The constants are global inline variables, so another global table must not
 * define one of these names with a different text. account_texts can have a kConnectionFailed of
 * its own because it sits in a namespace.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// Backend errors as the sign-in pages show them.
inline constexpr L10nText kInvalidCredentials{u"The email/username or password is incorrect",
                                              u"ایمیل، نام کاربری یا رمز عبور اشتباه است"};
inline constexpr L10nText kAccountDisabled{u"This account has been disabled. Contact support.",
                                           u"این حساب غیرفعال شده است؛ با پشتیبانی تماس بگیرید."};
inline constexpr L10nText kEmailAlreadyRegistered{u"This email is already registered",
                                                  u"این ایمیل قبلاً ثبت شده است"};
inline constexpr L10nText kUsernameAlreadyTaken{u"This username is already taken",
                                                u"این نام کاربری قبلاً انتخاب شده است"};
// Gives no number, so the same text fits whatever the account's limit is.
inline constexpr L10nText kDeviceLimitReached{
    u"Your device limit has been reached",
    u"تعداد دستگاه‌های مجاز حساب شما تکمیل شده است"};
inline constexpr L10nText kRegistrationUnavailable{u"Registration is temporarily unavailable",
                                                   u"ثبت‌نام موقتاً در دسترس نیست"};
inline constexpr L10nText kConnectionFailed{u"Connection failed. Check server.",
                                            u"اتصال ناموفق بود. سرور را بررسی کنید."};
