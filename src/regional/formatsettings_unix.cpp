#include "regional/formatsettings.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QStringDecoder>

#include <clocale>
#include <cstdint>
#include <initializer_list>
#include <langinfo.h>
#include <locale.h>

namespace sorvanti::regional {

namespace {

const char* item(locale_t loc, nl_item what)
{
    const char* p = nl_langinfo_l(what, loc);
    return p ? p : "";
}

// The categories may come from locales of different codesets (LC_MONETARY
// from one, LC_CTYPE from another); glibc tells each category's own.
QByteArray codesetOf(locale_t loc, [[maybe_unused]] int category)
{
#ifdef __GLIBC__
    const char* own = nullptr;
    switch (category) {
    case LC_MONETARY: own = item(loc, _NL_MONETARY_CODESET); break;
    case LC_NUMERIC: own = item(loc, _NL_NUMERIC_CODESET); break;
    case LC_TIME: own = item(loc, _NL_TIME_CODESET); break;
    default: break;
    }
    if (own && *own)
        return QByteArray(own);
#endif
    return QByteArray(item(loc, CODESET));
}

QString decode(const char* bytes, const QByteArray& codeset)
{
    const QByteArray raw(bytes);
    if (!codeset.isEmpty()) {
        QStringDecoder decoder(codeset.constData());
        if (decoder.isValid()) {
            QString text = decoder.decode(raw);
            if (!decoder.hasError())
                return text;
        }
    }
    return QString::fromLatin1(raw);
}

// The numeric items are single bytes; CHAR_MAX (stored as 0xFF by glibc's
// C locale, hence -1 where char is signed) means "not given".
int smallNumber(const char* p, int lo, int hi, int fallback)
{
    const int v = static_cast<signed char>(p[0]);
    return v >= lo && v <= hi ? v : fallback;
}

} // namespace

FormatSettings FormatSettings::fromEnvironment()
{
    return fromLocaleName("");
}

FormatSettings FormatSettings::fromLocaleName(const char* name)
{
    FormatSettings fs;
    // A locale object of our own: the process-global locale is never touched,
    // so other threads and the C library's own formatting keep what they had.
    locale_t loc = newlocale(LC_ALL_MASK, name ? name : "C", locale_t(nullptr));
    if (!loc)
        loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (!loc)
        return fs;
    const auto freeLocale = qScopeGuard([loc] { freelocale(loc); });

    const QByteArray monetary = codesetOf(loc, LC_MONETARY);
    const QByteArray numeric = codesetOf(loc, LC_NUMERIC);
    const QByteArray time = codesetOf(loc, LC_TIME);
    auto text = [&](nl_item what, const QByteArray& codeset) { return decode(item(loc, what), codeset); };

    // No real locale has more than a few currency decimals; anything outside
    // 0..9 is corrupt data and gets the same fallback as a missing value.
    fs.currencyDecimals = smallNumber(item(loc, FRAC_DIGITS), 0, 9, 0);

    const QString radix = text(RADIXCHAR, numeric);
    fs.decimalSeparator = radix.size() == 1 ? radix.at(0) : QLatin1Char('.');

    const QString monDecimal = text(MON_DECIMAL_POINT, monetary);
    fs.monetaryDecimalSeparator = monDecimal.isEmpty() ? QString(fs.decimalSeparator) : monDecimal;
    fs.monetaryThousandsSeparator = text(MON_THOUSANDS_SEP, monetary);
    fs.monetaryGrouping = QString::fromLatin1(item(loc, MON_GROUPING));
    fs.currencySymbol = text(CURRENCY_SYMBOL, monetary);

    fs.positiveSymbolPrecedes = smallNumber(item(loc, P_CS_PRECEDES), 0, 1, fs.positiveSymbolPrecedes) != 0;
    fs.negativeSymbolPrecedes = smallNumber(item(loc, N_CS_PRECEDES), 0, 1, fs.negativeSymbolPrecedes) != 0;
    fs.positiveSeparatedBySpace = smallNumber(item(loc, P_SEP_BY_SPACE), 0, 2, fs.positiveSeparatedBySpace);
    fs.negativeSeparatedBySpace = smallNumber(item(loc, N_SEP_BY_SPACE), 0, 2, fs.negativeSeparatedBySpace);
    fs.positiveSignPosition = smallNumber(item(loc, P_SIGN_POSN), 0, 4, fs.positiveSignPosition);
    fs.negativeSignPosition = smallNumber(item(loc, N_SIGN_POSN), 0, 4, fs.negativeSignPosition);
    fs.positiveSign = text(POSITIVE_SIGN, monetary);
    // The C locale leaves the negative sign empty; an amount must never lose its sign.
    const QString negative = text(NEGATIVE_SIGN, monetary);
    fs.negativeSign = negative.isEmpty() ? QStringLiteral("-") : negative;

    const QString dateFormat = text(D_FMT, time);
    if (!dateFormat.isEmpty())
        fs.shortDateFormat = dateFormat;

    auto names = [&](std::initializer_list<nl_item> items, QStringList& into) {
        int i = 0;
        for (nl_item item : items) {
            const QString n = text(item, time);
            if (!n.isEmpty())
                into[i] = n;
            ++i;
        }
    };
    names({MON_1, MON_2, MON_3, MON_4, MON_5, MON_6, MON_7, MON_8, MON_9, MON_10, MON_11, MON_12}, fs.monthNames);
    names(
        {ABMON_1, ABMON_2, ABMON_3, ABMON_4, ABMON_5, ABMON_6, ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12},
        fs.shortMonthNames);
    names({DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7}, fs.dayNames);
    names({ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7}, fs.shortDayNames);

#ifdef __GLIBC__
    if (const char* collation = item(loc, _NL_LOCALE_NAME(LC_COLLATE)); *collation)
        fs.collationLocale = QString::fromLatin1(collation);
    if (const char* times = item(loc, _NL_LOCALE_NAME(LC_TIME)); *times)
        fs.timeLocale = QString::fromLatin1(times);
    // The paper's sides are numbers, handed back in the pointer itself.
    const auto millimetres = [&](nl_item what) {
        return int(reinterpret_cast<std::intptr_t>(nl_langinfo_l(what, loc)));
    };
    if (const int width = millimetres(_NL_PAPER_WIDTH), height = millimetres(_NL_PAPER_HEIGHT);
        width > 0 && height > 0) {
        fs.paperWidthMm = width;
        fs.paperHeightMm = height;
    }
#else
    if (name && *name)
        fs.collationLocale = fs.timeLocale = QString::fromLatin1(name);
#endif
    return fs;
}

} // namespace sorvanti::regional
