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

/// Reads a date typed in the locale's short date format; nothing when it is
/// not a real date between 0001-01-01 and 9999-12-31. Day and month take one
/// or two digits, names match without regard to case (full or abbreviated), a
/// weekday must be the date's. A year of one or two digits, in either year
/// field, falls in the hundred years ending 19 years after the current one;
/// three or four digits are the year itself.
std::optional<QDate> parseDate(const QString& text, const FormatSettings& fs);

} // namespace sorvanti::regional
