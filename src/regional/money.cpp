#include "regional/money.h"

#include <algorithm>
#include <cstdint>

namespace sorvanti::regional {

namespace {

// Scales beyond this do not fit an int64 value anyway.
constexpr int kMaxScale = 18;

// The smallest magnitude with more than kMoneyPrecision digits.
constexpr std::uint64_t kMoneyLimit = 1'000'000'000'000'000;

QString overflowText()
{
    return QStringLiteral("BCD overflow");
}

std::uint64_t magnitude(std::int64_t v) noexcept
{
    // Two's complement negation in unsigned arithmetic also covers INT64_MIN.
    return v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
}

std::uint64_t powerOfTen(int n) noexcept
{
    std::uint64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

int currencyDecimals(const FormatSettings& fs)
{
    return std::clamp(fs.currencyDecimals, 0, 9);
}

// A value brought to `d` decimals, rounded half away from zero.
struct Rounded
{
    bool negative = false; // and not rounded to zero
    QString integer;       // no leading zeros, "0" at least
    QString fraction;      // exactly d digits
};

// With a scale of at most 18 and d of at most 9 no step leaves 64 bits.
Rounded roundTo(Decimal value, int d)
{
    const std::uint64_t unit = powerOfTen(value.scale);
    std::uint64_t integer = magnitude(value.scaled) / unit;
    std::uint64_t fraction = magnitude(value.scaled) % unit;
    if (d >= value.scale) {
        fraction *= powerOfTen(d - value.scale);
    } else {
        const std::uint64_t dropped = powerOfTen(value.scale - d);
        const bool up = fraction % dropped >= dropped / 2;
        fraction = fraction / dropped + (up ? 1 : 0);
        if (fraction == powerOfTen(d)) {
            fraction = 0;
            ++integer;
        }
    }
    Rounded r;
    r.negative = value.scaled < 0 && (integer != 0 || fraction != 0);
    r.integer = QString::number(integer);
    if (d > 0)
        r.fraction = QString::number(fraction).rightJustified(d, QLatin1Char('0'));
    return r;
}

bool validScale(const Decimal& value)
{
    return value.scale >= 0 && value.scale <= kMaxScale;
}

QString grouped(QString digits, const QString& grouping, const QString& separator)
{
    if (separator.isEmpty())
        return digits;
    qsizetype end = digits.size();
    int size = 0;
    for (qsizetype next = 0;;) {
        // The last size repeats; CHAR_MAX (or any size that is no size) ends grouping.
        if (next < grouping.size() && grouping.at(next).unicode() != 0)
            size = grouping.at(next++).unicode();
        if (size <= 0 || size >= 127 || end <= size)
            return digits;
        end -= size;
        digits.insert(end, separator);
    }
}

// Places symbol and sign around the number as the C library's monetary
// conventions describe (cs_precedes, sep_by_space, sign_posn).
QString placed(const QString& number, const QString& symbol, const QString& sign, bool precedes, int sepBySpace,
               int signPosition)
{
    const QString space = QStringLiteral(" ");
    if (signPosition == 0) {
        if (symbol.isEmpty())
            return QLatin1Char('(') + number + QLatin1Char(')');
        const QString gap = sepBySpace == 1 ? space : QString();
        return precedes ? QLatin1Char('(') + symbol + gap + number + QLatin1Char(')')
                        : QLatin1Char('(') + number + gap + symbol + QLatin1Char(')');
    }
    if (symbol.isEmpty())
        return signPosition == 2 || signPosition == 4 ? number + sign : sign + number;

    // sep 1: the space parts the value from the symbol (with the sign when the
    // two are adjacent); sep 2: it parts the sign from its neighbour.
    const QString one = sepBySpace == 1 ? space : QString();
    const QString two = sepBySpace == 2 && !sign.isEmpty() ? space : QString();
    if (precedes) {
        switch (signPosition) {
        case 2: return symbol + one + number + two + sign;
        case 4: return symbol + two + sign + one + number;
        default: return sign + two + symbol + one + number; // 1, 3
        }
    }
    switch (signPosition) {
    case 1: return sign + two + number + one + symbol;
    case 3: return number + one + sign + two + symbol;
    default: return number + one + symbol + two + sign; // 2, 4
    }
}

bool isAsciiDigit(QChar c) noexcept
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QString currencyText(Decimal value, const FormatSettings& fs)
{
    if (!validScale(value) || magnitude(value.scaled) >= kMoneyLimit)
        return overflowText();
    const int d = currencyDecimals(fs);
    const Rounded r = roundTo(value, d);

    // The readers leave neither the separator nor the negative sign empty.
    QString number = grouped(r.integer, fs.monetaryGrouping, fs.monetaryThousandsSeparator);
    if (d > 0) {
        number += fs.monetaryDecimalSeparator;
        number += r.fraction;
    }
    if (r.negative)
        return placed(number, fs.currencySymbol, fs.negativeSign, fs.negativeSymbolPrecedes,
                      fs.negativeSeparatedBySpace, fs.negativeSignPosition);
    return placed(number, fs.currencySymbol, fs.positiveSign, fs.positiveSymbolPrecedes, fs.positiveSeparatedBySpace,
                  fs.positiveSignPosition);
}

QString fixedText(Decimal value, const FormatSettings& fs)
{
    if (!validScale(value))
        return overflowText();
    const int d = currencyDecimals(fs);
    const Rounded r = roundTo(value, d);
    QString out;
    if (r.negative)
        out += QLatin1Char('-');
    out += r.integer;
    if (d > 0) {
        out += fs.decimalSeparator;
        out += r.fraction;
    }
    return out;
}

std::optional<Decimal> parseDecimal(const QString& text, int scale, const FormatSettings& fs)
{
    if (scale < 0 || scale > kMaxScale)
        return std::nullopt;
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+')))
        negative = t.at(i++) == QLatin1Char('-');

    // The integer digits and the scale's decimals as one number, checked at
    // each digit so that a long text cannot overflow it.
    std::uint64_t u = 0;
    const auto push = [&u](QChar digit) {
        u = u * 10 + std::uint64_t(digit.unicode() - u'0');
        return u < kMoneyLimit;
    };
    bool sawDigit = false;
    for (; i < t.size() && isAsciiDigit(t.at(i)); ++i) {
        sawDigit = true;
        if (!push(t.at(i)))
            return std::nullopt;
    }
    qsizetype decimals = 0;
    bool up = false; // the first digit past the scale rounds
    if (i < t.size() && t.at(i) == fs.decimalSeparator) {
        for (++i; i < t.size() && isAsciiDigit(t.at(i)); ++i, ++decimals) {
            sawDigit = true;
            if (decimals == scale)
                up = t.at(i) >= QLatin1Char('5');
            else if (decimals < scale && !push(t.at(i)))
                return std::nullopt;
        }
    }
    if (!sawDigit || i != t.size())
        return std::nullopt;
    for (; decimals < scale; ++decimals) {
        if (!push(QLatin1Char('0')))
            return std::nullopt;
    }
    if (up)
        ++u;
    if (u >= kMoneyLimit)
        return std::nullopt;
    return Decimal{negative ? -std::int64_t(u) : std::int64_t(u), scale};
}

} // namespace sorvanti::regional
