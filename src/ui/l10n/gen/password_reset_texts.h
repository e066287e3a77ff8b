/*
 * Words a reset in two stages, asking for a code by e-mail and then entering it with a new
 * password, and closes with a message that sends the user to sign in. The constants are global;
 * kChangePassword also exists in account_texts, where the namespace keeps it separate.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The password-reset page (its e-mail, password and shared texts are in the sign-in pages' tables).
inline constexpr L10nText kResetHeading{u"Reset password", u"بازیابی رمز عبور"};
// The code's length is written out here, in kCodeHint and in kInvalidCode, in both languages, so a
// different length means changing three pairs.
inline constexpr L10nText kRequestCodeSubtitle{u"Enter your account email and we'll send a 6-digit code.",
                                               u"ایمیل حسابت را وارد کن تا یک کد ۶ رقمی برایت بفرستیم."};
// The enter-code subtitle: before + the e-mail address + after.
inline constexpr L10nText kCodeSentBefore{u"We sent a code to ", u"کد به "};
// The Persian verb comes after the address, so the sentence needs a piece on both sides of it. The
// 15 minutes are fixed text and have to match how long a code is accepted.
inline constexpr L10nText kCodeSentAfter{u". It expires in 15 minutes.",
                                         u" فرستاده شد. تا ۱۵ دقیقه معتبر است."};
inline constexpr L10nText kSendCode{u"Send code", u"ارسال کد"};
inline constexpr L10nText kCodeHint{u"6-digit code", u"کد ۶ رقمی"};
inline constexpr L10nText kNewPasswordHint{u"New password", u"رمز عبور جدید"};
inline constexpr L10nText kChangePassword{u"Change password", u"تغییر رمز عبور"};
inline constexpr L10nText kResendCode{u"Resend code", u"ارسال دوباره کد"};
inline constexpr L10nText kInvalidCode{u"Enter the 6-digit code", u"کد ۶ رقمی را وارد کن"};
inline constexpr L10nText kPasswordChangedConfirmation{
    u"Your password has been changed. Sign in with it now.", u"رمز عبورت عوض شد. حالا با رمز جدید وارد شو."};
