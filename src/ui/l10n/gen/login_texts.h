/*
 * Gives the sign-in form its headings, field hints, links and messages as global English and
 * Persian pairs. The names share one scope with the other sign-in tables, so they have to stay
 * different from those in auth_form_texts.h and auth_error_texts.h.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// The sign-in page.
inline constexpr L10nText kLoginHeading{u"Welcome Back", u"خوش برگشتی"};
inline constexpr L10nText kLoginSubtitle{
    u"Login to your Zelmo VPN account",
    u"برای ادامه وارد حساب زلمو وی‌پی‌ان شوید."};
inline constexpr L10nText kIdentifierHint{u"Email or username", u"ایمیل یا نام کاربری"};
inline constexpr L10nText kPasswordHint{u"Password", u"رمز عبور"};
inline constexpr L10nText kRememberMe{u"Remember me", u"مرا به‌خاطر بسپار"};
inline constexpr L10nText kForgotPassword{u"Forgot password?",
                                          u"رمز عبور را فراموش کرده‌اید؟"};
inline constexpr L10nText kLogIn{u"Log In", u"ورود"};
inline constexpr L10nText kOrContinueWith{u"or continue with", u"یا ورود با"};
// The question and kSignUp are separate entries with no joining space, so the second can be a link
// by itself and the gap is left to the layout.
inline constexpr L10nText kNoAccountQuestion{u"Don't have an account?", u"حساب کاربری ندارید؟"};
inline constexpr L10nText kSignUp{u"Sign up", u"ثبت‌نام"};
inline constexpr L10nText kFillAllFields{u"Please fill all fields", u"لطفاً همه فیلدها را پر کنید"};
inline constexpr L10nText kComingSoonTitle{u"Coming soon", u"به زودی"};
// Forms one notice with kComingSoonTitle and kComingSoonAction. account_texts::kFutureUpdate
// repeats the sentence, so a rewording has to be made in both places.
inline constexpr L10nText kComingSoonText{
    u"This feature will be available in a future update.",
    u"این قابلیت در به‌روزرسانی بعدی اضافه می‌شود."};
inline constexpr L10nText kComingSoonAction{u"OK", u"تأیید"};
