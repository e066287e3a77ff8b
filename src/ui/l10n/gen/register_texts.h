/*
 * Holds the registration page's fixed texts, each a pair of UTF-16 literals with English first and
 * Persian second. They sit in the global namespace, so their names must differ from those of the
 * other global texts included beside them.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The registration page (its e-mail, password and shared texts are in the sign-in pages' tables).
inline constexpr L10nText kRegisterHeading{u"Create Account", u"ساخت حساب"};
inline constexpr L10nText kRegisterSubtitle{
    u"Create your Zelmo VPN account", u"حساب زلمو وی‌پی‌ان خود را بسازید."};
inline constexpr L10nText kUsernameHint{u"Username", u"نام کاربری"};
inline constexpr L10nText kUsernameRule{u"3\u201324 English letters, numbers, or underscore",
                                        u"۳ تا ۲۴ حرف انگلیسی، عدد یا زیرخط"};
inline constexpr L10nText kConfirmPasswordHint{u"Confirm password", u"تکرار رمز عبور"};
inline constexpr L10nText kHaveAccountQuestion{u"Already have an account?",
                                               u"قبلاً حساب ساخته‌اید؟"};
// Repeats the limits of kUsernameRule as an error, so a change to them has to be made in both
// texts and in both languages.
inline constexpr L10nText kInvalidUsername{
    u"Username must be 3\u201324 English letters, numbers, or underscore",
    u"نام کاربری باید ۳ تا ۲۴ حرف انگلیسی، عدد یا زیرخط باشد"};
inline constexpr L10nText kPasswordMismatch{u"Passwords do not match", u"رمزهای عبور یکسان نیستند"};
