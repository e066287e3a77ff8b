/*
 * Puts its pairs in the global namespace, so a page that includes this table beside its own must
 * not define these names again there.
 */
#pragma once

#include "ui/l10n/gen/l10n_text.h"

// Texts that the registration and password-reset pages both show.
inline constexpr L10nText kEmailHint{u"Email address", u"آدرس ایمیل"};
inline constexpr L10nText kBackToSignIn{u"Back to sign in", u"بازگشت به صفحه ورود"};
inline constexpr L10nText kInvalidEmail{u"Enter a valid email address", u"یک ایمیل معتبر وارد کنید"};
// The limit of 8 is written into both literals, and account_texts holds its own copy of the
// sentence.
inline constexpr L10nText kPasswordTooShort{u"Password must be at least 8 characters",
                                            u"رمز عبور باید حداقل ۸ کاراکتر باشد"};
