#pragma once

#include "regional/formatsettings.h"

#include <QDate>
#include <QString>

#include <optional>

namespace sorvanti::regional {

/// The date in the locale's short date format; empty for a null date. Years
/// are written with four digits (0001); a two-digit year field gets the full
/// year when its two digits would read back as another year. A format that
/// could not be read back (unknown conversion, day, month or year missing or
/// repeated) is replaced by %Y-%m-%d.
QString dateText(QDate date, const FormatSettings& fs);

/// The date as a copy for a spreadsheet writes it: the locale's short date
/// where that is day, month and four-digit year in digits, day or month
/// first, with one separator ('/', '.' or '-'): 29/02/2024, 02/29/2024,
/// 29.02.2024. Any other format (a two-digit year, names, other literals)
/// gives ISO 8601, 2024-02-29. Always zero-padded, the year to four digits;
/// empty for a null date.
QString copiedDateText(QDate date, const FormatSettings& fs);

/// Reads a date typed in the locale's short date format; nothing when it is
/// not a real date between 0001-01-01 and 9999-12-31. Day and month take one
/// or two digits, names match without regard to case (full or abbreviated), a
/// weekday must be the date's. A year of one or two digits, in either year
/// field, falls in the hundred years ending 19 years after the current one;
/// three or four digits are the year itself.
std::optional<QDate> parseDate(const QString& text, const FormatSettings& fs);

} // namespace sorvanti::regional
