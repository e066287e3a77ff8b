#pragma once

#include "core/common/date_time.h"

#include <QString>

// A date as year, abbreviated month name and day in the order and digits of the language
// ("Jan 5, 2026" in English, "۵ ژانویه ۲۰۲۶" in Persian), in local time. A language the locale
// data does not know falls back to the nearest one it has.
QString shortMonthDate(const DateTime &time, const QString &languageTag);
