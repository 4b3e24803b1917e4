#include "regional/formatsettings.h"
#include "regional/windowslocale.h"

#include <algorithm>

namespace sorvanti::regional {

namespace {

struct Placement
{
    bool symbolFirst;
    int space; // sep_by_space of the C library
    int sign;  // sign_posn of the C library
};

// LOCALE_ICURRENCY and LOCALE_INEGCURR, each pattern as the C library's
// fields: "$1", "1$", "$ 1", "1 $" and "($1)", "-$1", "$-1", "$1-", and so on.
constexpr Placement kPositive[] = {{true, 0, 1}, {false, 0, 1}, {true, 1, 1}, {false, 1, 1}};
constexpr Placement kNegative[] = {{true, 0, 0},  {true, 0, 1},  {true, 0, 4},  {true, 0, 2},
                                   {false, 0, 0}, {false, 0, 1}, {false, 0, 3}, {false, 0, 2},
                                   {false, 1, 1}, {true, 1, 1},  {false, 1, 2}, {true, 1, 2},
                                   {true, 2, 4},  {false, 2, 3}, {true, 1, 0},  {false, 1, 0}};

// The number an item holds when it is one of 0..count-1, else -1.
int index(const QString& item, int count)
{
    bool ok = false;
    const int value = item.toInt(&ok);
    return ok && value >= 0 && value < count ? value : -1;
}

void copyNames(const QStringList& from, QStringList& into, qsizetype shift = 0)
{
    for (qsizetype i = 0; i < from.size() && i < into.size(); ++i) {
        if (!from[i].isEmpty())
            into[(i + shift) % into.size()] = from[i];
    }
}

} // namespace

FormatSettings formatSettingsFrom(const WindowsLocaleInfo& info)
{
    FormatSettings fs;
    fs.currencyDecimals = std::max(index(info.currencyDigits, 10), 0);
    if (info.decimal.size() == 1)
        fs.decimalSeparator = info.decimal.front();
    fs.monetaryDecimalSeparator = QString(fs.decimalSeparator);
    fs.monetaryThousandsSeparator = info.thousands;
    fs.monetaryGrouping = QString(QChar(3));
    fs.currencySymbol = info.currencySymbol;
    if (const int p = index(info.positiveCurrency, 4); p >= 0) {
        fs.positiveSymbolPrecedes = kPositive[p].symbolFirst;
        fs.positiveSeparatedBySpace = kPositive[p].space;
    }
    if (const int n = index(info.negativeCurrency, 16); n >= 0) {
        fs.negativeSymbolPrecedes = kNegative[n].symbolFirst;
        fs.negativeSeparatedBySpace = kNegative[n].space;
        fs.negativeSignPosition = kNegative[n].sign;
    }
    if (const QString date = cDateFormat(info.shortDate); !date.isEmpty())
        fs.shortDateFormat = date;
    copyNames(info.monthNames, fs.monthNames);
    copyNames(info.shortMonthNames, fs.shortMonthNames);
    // Windows counts the days from Monday, the C library from Sunday.
    copyNames(info.dayNames, fs.dayNames, 1);
    copyNames(info.shortDayNames, fs.shortDayNames, 1);
    return fs;
}

QString cDateFormat(QStringView picture)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < picture.size();) {
        const QChar c = picture[i];
        // Text in single quotes is written as it stands; two quotes make one.
        if (c == u'\'') {
            const bool doubled = i + 1 < picture.size() && picture[i + 1] == u'\'';
            if (doubled)
                out += c;
            else
                quoted = !quoted;
            i += doubled ? 2 : 1;
            continue;
        }
        qsizetype n = 1;
        while (!quoted && i + n < picture.size() && picture[i + n] == c)
            ++n;
        i += n;
        if (quoted || (c != u'd' && c != u'M' && c != u'y' && c != u'g')) {
            out += QString(c == u'%' ? 2 * n : n, c);
            continue;
        }
        // One letter: no leading zero; three and four: names. A year of one
        // or two letters has two digits, of three or more four. The era
        // ("g") is left out with the blanks after it.
        switch (c.unicode()) {
        case 'd': out += n == 1 ? u"%-d" : n == 2 ? u"%d" : n == 3 ? u"%a" : u"%A"; break;
        case 'M': out += n == 1 ? u"%-m" : n == 2 ? u"%m" : n == 3 ? u"%b" : u"%B"; break;
        case 'y': out += n <= 2 ? u"%y" : u"%Y"; break;
        default:
            while (i < picture.size() && picture[i] == u' ')
                ++i;
        }
    }
    return out;
}

} // namespace sorvanti::regional
