#include "features/account/short_month_date.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The locale's long date without the weekday and with the short month name: that is its
// year-month-day form with an abbreviated month ("dddd, MMMM d, yyyy" -> "MMM d, yyyy").
QString patternFor(const QLocale &locale) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy]*"));
    pattern.remove(weekday);
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return pattern.trimmed();
}

} // namespace

QString shortMonthDate(const DateTime &time, const QString &languageTag) {
    const QLocale locale(languageTag);
    const QDate date = QDateTime::fromMSecsSinceEpoch(time.millisecondsSinceEpoch()).date();
    return locale.toString(date, patternFor(locale));
}
