#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace sorvanti::regional {

/// The user's number, currency and date conventions, in the C library's
/// terms. On Unix they come from the process's locale environment (LC_ALL,
/// LC_MONETARY, LC_NUMERIC, LC_TIME, LANG) through the C library's locale
/// data; on Windows from the user's regional settings (windowslocale.h). A
/// locale that cannot be loaded gives the fallbacks below.
struct FormatSettings
{
    /// Currency decimals; 0 when the locale does not say or says something outside 0..9.
    int currencyDecimals = 0;
    /// Decimal separator of numbers; '.' when unreadable or longer than one character.
    QChar decimalSeparator = QLatin1Char('.');

    // Currency display form (monetary conventions of the locale).
    /// The number decimal separator when the locale gives none; never empty.
    QString monetaryDecimalSeparator = QStringLiteral(".");
    QString monetaryThousandsSeparator;
    /// Digit group sizes, first the group next to the decimal point; empty: no grouping.
    QString monetaryGrouping; // as the C library gives it: bytes of group sizes
    QString currencySymbol;
    bool positiveSymbolPrecedes = true;
    bool negativeSymbolPrecedes = true;
    int positiveSeparatedBySpace = 0; // 0, 1 or 2 as in the C library
    int negativeSeparatedBySpace = 0;
    int positiveSignPosition = 1; // 0..4 as in the C library
    int negativeSignPosition = 1;
    QString positiveSign;
    /// "-" when the locale gives none (the C locale), so that no amount loses its sign.
    QString negativeSign = QStringLiteral("-");

    /// Short date format in C library form, e.g. "%d/%m/%Y".
    QString shortDateFormat = QStringLiteral("%m/%d/%y");
    /// Names for %B, %b, %A and %a; months from January, days from Sunday.
    QStringList monthNames = {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                              QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                              QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                              QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    QStringList shortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                   QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                   QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                   QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    QStringList dayNames = {QStringLiteral("Sunday"),    QStringLiteral("Monday"),   QStringLiteral("Tuesday"),
                            QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                            QStringLiteral("Saturday")};
    QStringList shortDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                                 QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                                 QStringLiteral("Sat")};

    /// The locale whose rules order texts, as the C library names it
    /// ("pt_BR.UTF-8"), a name QLocale reads.
    QString collationLocale = QStringLiteral("C");
    /// The locale whose forms write times, named the same way.
    QString timeLocale = QStringLiteral("C");
    /// The locale's paper, in millimetres; A4 where the locale does not say.
    int paperWidthMm = 210;
    int paperHeightMm = 297;

    /// What the environment says now; called at start and on a locale change.
    static FormatSettings fromEnvironment();
    /// The conventions of a named locale ("pt_BR.UTF-8"); fallbacks when it is not installed.
    static FormatSettings fromLocaleName(const char* name);

    bool operator==(const FormatSettings&) const = default;
};

} // namespace sorvanti::regional
