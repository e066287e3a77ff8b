/*
 * Checks which text a user sees for a failed auth request. Each row of one table pairs a status
 * and a backend message with the English and the Persian text expected; the loop builds an
 * ApiException from it and runs localizedAuthError once per language. A known message yields the
 * app's own text, an unknown one below 500 is passed on, and an unknown one from 500 up becomes
 * the connection text.
 */
#include "features/auth/localized_auth_error.h"

#include "core/api/api_exception.h"
#include "support/qstring_printer.h"
#include "ui/l10n/gen/app_localizations.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

// An empty english or persian text means that the row's message itself is expected, wrapped or
// bare depending on the status.
struct Case {
    int status;
    QString message;
    QString english;
    QString persian;
};

} // namespace

TEST(LocalizedAuthError, RulesInOrderThenTheMessageOrTheConnectionText) {
    const QString same; // the message itself in both languages
    // "INVALID Credentials supplied" shows that a rule looks for a phrase inside the message and
    // ignores case. "No active free plan" comes with a 500 and still gets its own text, so the
    // rules run before the status is judged; 499 and 500 mark the border after that.
    const QList<Case> cases{
        {401, QStringLiteral("Invalid credentials"),
         QStringLiteral("The email/username or password is incorrect"),
         QString::fromUtf16(u"ایمیل، نام کاربری یا رمز عبور اشتباه است")},
        {401, QStringLiteral("INVALID Credentials supplied"),
         QStringLiteral("The email/username or password is incorrect"),
         QString::fromUtf16(u"ایمیل، نام کاربری یا رمز عبور اشتباه است")},
        {403, QStringLiteral("Account is disabled"),
         QStringLiteral("This account has been disabled. Contact support."),
         QString::fromUtf16(u"این حساب غیرفعال شده است؛ با پشتیبانی تماس بگیرید.")},
        // Holding "email", "already" and "username": the earlier rule wins.
        {409, QStringLiteral("Username or email already in use"),
         QStringLiteral("This email is already registered"),
         QString::fromUtf16(u"این ایمیل قبلاً ثبت شده است")},
        {409, QStringLiteral("username already exists"), QStringLiteral("This username is already taken"),
         QString::fromUtf16(u"این نام کاربری قبلاً انتخاب شده است")},
        {403, QStringLiteral("Device limit reached for this plan"),
         QStringLiteral("Your device limit has been reached"),
         QString::fromUtf16(
             u"تعداد دستگاه‌های مجاز حساب شما تکمیل شده است")},
        {500, QStringLiteral("No active free plan"),
         QStringLiteral("Registration is temporarily unavailable"),
         QString::fromUtf16(u"ثبت‌نام موقتاً در دسترس نیست")},
        // "already" alone is no rule.
        {409, QStringLiteral("Already done"), same, same},
        {0, QStringLiteral("No connection to Zelmo VPN. Check your internet connection and try again."), same,
         same},
        {422, QStringLiteral("Identifier Looks Odd"), same, same},
        {499, QStringLiteral("Client closed"), same, same},
        // The backend's own words can neither reverse the text nor break it except between
        // paragraphs.
        {422, QString::fromUtf16(u"Bad \u202Edi\r\nTry again"),
         QString::fromUtf16(u"\u2068Bad di\u2069\n\u2068Try again\u2069"),
         QString::fromUtf16(u"\u2068Bad di\u2069\n\u2068Try again\u2069")},
        {500, QStringLiteral("Internal error"), QStringLiteral("Connection failed. Check server."),
         QString::fromUtf16(u"اتصال ناموفق بود. سرور را بررسی کنید.")},
        {503, QStringLiteral("Service unavailable"), QStringLiteral("Connection failed. Check server."),
         QString::fromUtf16(u"اتصال ناموفق بود. سرور را بررسی کنید.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The third argument is true just for status 0, the rows that stand for a transport
        // failure.
        const ApiException error(c.status, c.message, c.status == 0);
        // The backend's message passed on is isolated; a transport failure's text is the app's.
        const QString passed = c.status == 0 ? c.message : QChar(0x2068) + c.message + QChar(0x2069);
        EXPECT_EQ(localizedAuthError(error, lookupAppLocalizations(QStringLiteral("en"))),
                  c.english.isEmpty() ? passed : c.english);
        EXPECT_EQ(localizedAuthError(error, lookupAppLocalizations(QStringLiteral("fa"))),
                  c.persian.isEmpty() ? passed : c.persian);
    }
}
