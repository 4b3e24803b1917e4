#pragma once

#include "regional/formatsettings.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace sorvanti::regional {

/// The user's regional settings as Windows gives them (GetLocaleInfoEx), as
/// texts: the items the program reads there.
struct WindowsLocaleInfo
{
    QString currencyDigits;                  // LOCALE_ICURRDIGITS
    QString decimal;                         // LOCALE_SDECIMAL
    QString thousands;                       // LOCALE_STHOUSAND
    QString currencySymbol;                  // LOCALE_SCURRENCY
    QString positiveCurrency;                // LOCALE_ICURRENCY, 0..3
    QString negativeCurrency;                // LOCALE_INEGCURR, 0..15
    QString shortDate;                       // LOCALE_SSHORTDATE, such as "dd/MM/yyyy"
    QStringList monthNames, shortMonthNames; // from January
    QStringList dayNames, shortDayNames;     // from Monday, as Windows counts them
};

/// The format settings those items make on Windows: the number separators
/// serve the currency form too, with groups of three and a hyphen for the
/// sign. Items missing or out of range keep
/// FormatSettings' fallbacks.
FormatSettings formatSettingsFrom(const WindowsLocaleInfo& info);

/// A Windows date picture in the C library's form: "dd/MM/yyyy" is
/// "%d/%m/%Y", "d/M/yy" is "%-d/%-m/%y".
QString cDateFormat(QStringView picture);

} // namespace sorvanti::regional
