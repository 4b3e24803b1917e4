// Fuzzes the total box's text against the rules it must keep, and the
// readers of typed amounts and dates against their own display forms.
//
// Input: one byte choosing the check, then
//   total:   8 bytes of a double, 1 byte for d, 1 byte for the separator and
//            the scale of an exact sum made of the double's 8 bytes (or of
//            16 further bytes where there are that many);
//   decimal: 1 byte for the locale, 1 for the scale, the rest as text;
//   date:    1 byte for the locale (high bit: the text up to the first
//            newline is the date format), the rest as text.

#include "regional/dates.h"
#include "regional/formatsettings.h"
#include "regional/money.h"
#include "regional/totaltext.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace sorvanti::regional;
using sorvanti::Decimal;
using sorvanti::Int128;

namespace {

#define CHECK(cond)           \
    do {                      \
        if (!(cond))          \
            __builtin_trap(); \
    } while (0)

const std::array<FormatSettings, 4>& locales()
{
    static const std::array<FormatSettings, 4> all = {
        FormatSettings::fromLocaleName("pt_BR.UTF-8"), FormatSettings::fromLocaleName("en_US.UTF-8"),
        FormatSettings::fromLocaleName("de_DE.UTF-8"), FormatSettings::fromLocaleName("C")};
    return all;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Digits of |v| before the decimal point, worked out apart from the formatter.
int integerDigits(long double a)
{
    int e = int(std::floor(std::log10(a))) + 1;
    if (a >= std::pow(10.0L, e))
        ++e;
    else if (a < std::pow(10.0L, e - 1))
        --e;
    return e;
}

void checkTotal(double v, int d, QChar s)
{
    const QString t = totalText(v, d, s);
    if (std::isnan(v)) {
        CHECK(t == QLatin1String("NAN"));
        return;
    }
    if (std::isinf(v)) {
        CHECK(t == (v < 0 ? QLatin1String("-INF") : QLatin1String("INF")));
        return;
    }

    // Shape: [-] digits [s digits] [E digits], nothing else.
    qsizetype i = 0;
    const bool minus = i < t.size() && t.at(i) == QLatin1Char('-');
    if (minus)
        ++i;
    QString whole, fraction, power;
    while (i < t.size() && isDigit(t.at(i)))
        whole += t.at(i++);
    const bool hasSeparator = i < t.size() && t.at(i) == s;
    if (hasSeparator) {
        ++i;
        while (i < t.size() && isDigit(t.at(i)))
            fraction += t.at(i++);
    }
    const bool exponentForm = i < t.size() && t.at(i) == QLatin1Char('E');
    if (exponentForm) {
        ++i;
        while (i < t.size() && isDigit(t.at(i)))
            power += t.at(i++);
        CHECK(!power.isEmpty());
    }
    CHECK(i == t.size());
    CHECK(!whole.isEmpty());

    const QString mantissa = whole + fraction;
    qsizetype firstNonZero = 0;
    while (firstNonZero < mantissa.size() && mantissa.at(firstNonZero) == QLatin1Char('0'))
        ++firstNonZero;
    const bool nonZero = firstNonZero < mantissa.size();
    if (nonZero) {
        qsizetype last = mantissa.size() - 1;
        while (mantissa.at(last) == QLatin1Char('0'))
            --last;
        CHECK(last - firstNonZero + 1 <= 15);
    }
    // The sign shows exactly on negative values that did not round to 0.
    CHECK(minus == (v < 0 && nonZero));

    if (exponentForm) {
        CHECK(whole.size() == 1 && whole != QLatin1String("0"));
        CHECK(!hasSeparator || (!fraction.isEmpty() && !fraction.endsWith(QLatin1Char('0'))));
        const int minWidth = d <= 4 ? std::max(d, 1) : 1;
        CHECK(power.size() >= minWidth);
        CHECK(power.size() == minWidth || power.at(0) != QLatin1Char('0'));
    } else {
        CHECK(whole.size() == 1 || whole.at(0) != QLatin1Char('0'));
        CHECK(hasSeparator == (d > 0));
        CHECK(fraction.size() == d);
    }

    // Within half a unit of the last kept digit.
    QByteArray number = (minus ? QByteArray("-") : QByteArray()) + whole.toLatin1();
    if (!fraction.isEmpty())
        number += '.' + fraction.toLatin1();
    if (exponentForm)
        number += 'e' + power.toLatin1();
    const long double r = std::strtold(number.constData(), nullptr);
    const long double a = std::fabs(static_cast<long double>(v));
    const long double decimalUnit = std::pow(10.0L, -d);
    const long double unit = a == 0 ? decimalUnit : std::max(decimalUnit, std::pow(10.0L, integerDigits(a) - 15));
    CHECK(std::fabs(r - static_cast<long double>(v)) <= unit * 0.5005L);

    CHECK(exponentForm == (std::fabs(r) >= 1e15L));
}

void fuzzTotal(const std::uint8_t* data, std::size_t size)
{
    if (size < 10)
        return;
    double v;
    std::memcpy(&v, data, sizeof v);
    static const QChar separators[] = {QLatin1Char(','), QLatin1Char('.'), QChar(0x066B)};
    const QChar s = separators[data[9] % 3];
    checkTotal(v, data[8] % 10, s);

    // Any d at all must stay bounded: it behaves as the nearest of 0..9.
    static const int extremes[] = {std::numeric_limits<int>::min(), -1000, 1000, std::numeric_limits<int>::max()};
    const int wild = data[8] >= 0xF0 ? extremes[data[8] % 4] : int(static_cast<std::int8_t>(data[8]));
    CHECK(totalText(v, wild, s) == totalText(v, std::clamp(wild, 0, 9), s));

    // An exact sum gives the text the double nearest to it gives.
    std::int64_t raw;
    std::memcpy(&raw, data, sizeof raw);
    Int128 sum = raw;
    if (size >= 26)
        std::memcpy(&sum, data + 10, sizeof sum);
    const int scale = data[9] / 3 % 19;
    CHECK(totalText(std::optional<Int128>(sum), scale, data[8] % 10, s)
          == totalText(double(sum) / std::pow(10.0, scale), data[8] % 10, s));
}

// The value rounded to `d` decimals, kept at its scale.
std::int64_t roundedAt(std::int64_t scaled, int scale, int d)
{
    if (d >= scale)
        return scaled;
    std::int64_t p = 1;
    for (int k = 0; k < scale - d; ++k)
        p *= 10;
    const std::int64_t mag = scaled < 0 ? -scaled : scaled;
    std::int64_t q = mag / p;
    if ((mag % p) * 2 >= p)
        ++q;
    return (scaled < 0 ? -1 : 1) * q * p;
}

void fuzzDecimal(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return;
    const FormatSettings& fs = locales()[data[0] % 4];
    const int scale = int(data[1] % 21) - 1;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    const auto value = parseDecimal(text, scale, fs);
    if (!value)
        return;
    CHECK(value->scale == scale);
    CHECK(value->scaled > -1'000'000'000'000'000 && value->scaled < 1'000'000'000'000'000);
    CHECK(!currencyText(*value, fs).isEmpty());

    // The edit form reads back as the value at the currency decimals, when that still fits.
    const std::int64_t expected = roundedAt(value->scaled, scale, fs.currencyDecimals);
    const auto back = parseDecimal(fixedText(*value, fs), scale, fs);
    if (expected > -1'000'000'000'000'000 && expected < 1'000'000'000'000'000) {
        CHECK(back.has_value());
        CHECK(back->scaled == expected);
    } else {
        CHECK(!back.has_value());
    }

    // Stored values come from anywhere in int64; formatting them must hold up too.
    if (text.size() >= 4) {
        std::int64_t raw = 0;
        std::memcpy(&raw, data + 2, std::min<std::size_t>(sizeof raw, size - 2));
        const Decimal any{raw, scale};
        CHECK(!currencyText(any, fs).isEmpty());
        CHECK(!fixedText(any, fs).isEmpty());
    }
}

void fuzzDate(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return;
    FormatSettings fs = locales()[data[0] % 4];
    const bool ownFormat = data[0] & 0x80;
    QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (ownFormat) {
        const qsizetype nl = rest.indexOf('\n');
        fs.shortDateFormat = QString::fromUtf8(rest.left(nl < 0 ? rest.size() : nl));
        rest = nl < 0 ? QByteArray() : rest.mid(nl + 1);
    }
    const auto date = parseDate(QString::fromUtf8(rest), fs);
    if (!date)
        return;
    CHECK(date->isValid() && date->year() >= 1 && date->year() <= 9999);
    const QString text = dateText(*date, fs);
    CHECK(!text.isEmpty());
    // A format of our own making may be ambiguous ("%-d%-m"); the locales' are not.
    if (!ownFormat) {
        const auto back = parseDate(text, fs);
        CHECK(back.has_value() && *back == *date);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0: fuzzTotal(data + 1, size - 1); break;
    case 1: fuzzDecimal(data + 1, size - 1); break;
    default: fuzzDate(data + 1, size - 1); break;
    }
    return 0;
}
