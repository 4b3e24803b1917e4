#include "regional/formatsettings.h"

#include <QByteArray>
#include <QStringDecoder>

#include <clocale>
#include <initializer_list>
#include <langinfo.h>
#include <locale.h>

namespace sorvanti::regional {

namespace {

// Owns a locale object; the process-global locale is never touched, so other
// threads and the C library's own formatting keep what they had.
class LocaleHandle
{
public:
    explicit LocaleHandle(const char* name)
        : m_locale(newlocale(LC_ALL_MASK, name ? name : "C", locale_t(nullptr)))
    {
        if (!m_locale)
            m_locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    }
    ~LocaleHandle()
    {
        if (m_locale)
            freelocale(m_locale);
    }
    LocaleHandle(const LocaleHandle&) = delete;
    LocaleHandle& operator=(const LocaleHandle&) = delete;

    explicit operator bool() const noexcept { return m_locale != locale_t(nullptr); }

    const char* item(nl_item what) const
    {
        const char* p = nl_langinfo_l(what, m_locale);
        return p ? p : "";
    }

private:
    locale_t m_locale;
};

// The categories may come from locales of different codesets (LC_MONETARY
// from one, LC_CTYPE from another); glibc tells each category's own.
QByteArray codesetOf(const LocaleHandle& loc, [[maybe_unused]] int category)
{
#ifdef __GLIBC__
    const char* own = nullptr;
    switch (category) {
    case LC_MONETARY: own = loc.item(_NL_MONETARY_CODESET); break;
    case LC_NUMERIC: own = loc.item(_NL_NUMERIC_CODESET); break;
    case LC_TIME: own = loc.item(_NL_TIME_CODESET); break;
    default: break;
    }
    if (own && *own)
        return QByteArray(own);
#endif
    return QByteArray(loc.item(CODESET));
}

QString decode(const char* bytes, const QByteArray& codeset)
{
    const QByteArray raw(bytes);
    const QByteArray cs = codeset.toUpper();
    if (cs == "UTF-8" || cs == "UTF8")
        return QString::fromUtf8(raw);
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
    const LocaleHandle loc(name);
    if (!loc)
        return fs;

    const QByteArray monetary = codesetOf(loc, LC_MONETARY);
    const QByteArray numeric = codesetOf(loc, LC_NUMERIC);
    const QByteArray time = codesetOf(loc, LC_TIME);
    auto text = [&](nl_item what, const QByteArray& codeset) { return decode(loc.item(what), codeset); };

    // No real locale has more than a few currency decimals; anything outside
    // 0..9 is corrupt data and gets the same fallback as a missing value.
    fs.currencyDecimals = smallNumber(loc.item(FRAC_DIGITS), 0, 9, 0);

    const QString radix = text(RADIXCHAR, numeric);
    fs.decimalSeparator = radix.size() == 1 ? radix.at(0) : QLatin1Char('.');

    const QString monDecimal = text(MON_DECIMAL_POINT, monetary);
    fs.monetaryDecimalSeparator = monDecimal.isEmpty() ? QString(fs.decimalSeparator) : monDecimal;
    fs.monetaryThousandsSeparator = text(MON_THOUSANDS_SEP, monetary);
    fs.monetaryGrouping = QString::fromLatin1(loc.item(MON_GROUPING));
    fs.currencySymbol = text(CURRENCY_SYMBOL, monetary);

    fs.positiveSymbolPrecedes = smallNumber(loc.item(P_CS_PRECEDES), 0, 1, fs.positiveSymbolPrecedes) != 0;
    fs.negativeSymbolPrecedes = smallNumber(loc.item(N_CS_PRECEDES), 0, 1, fs.negativeSymbolPrecedes) != 0;
    fs.positiveSeparatedBySpace = smallNumber(loc.item(P_SEP_BY_SPACE), 0, 2, fs.positiveSeparatedBySpace);
    fs.negativeSeparatedBySpace = smallNumber(loc.item(N_SEP_BY_SPACE), 0, 2, fs.negativeSeparatedBySpace);
    fs.positiveSignPosition = smallNumber(loc.item(P_SIGN_POSN), 0, 4, fs.positiveSignPosition);
    fs.negativeSignPosition = smallNumber(loc.item(N_SIGN_POSN), 0, 4, fs.negativeSignPosition);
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
    return fs;
}

} // namespace sorvanti::regional
