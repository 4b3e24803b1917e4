#include "regional/money.h"

#include <algorithm>
#include <charconv>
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

int currencyDecimals(const FormatSettings& fs)
{
    return std::clamp(fs.currencyDecimals, 0, 9);
}

// The magnitude's digits, most significant first; "0" for zero.
char* writeDigits(char* out, UInt128 magnitude) noexcept
{
    constexpr std::uint64_t kChunk = 10'000'000'000'000'000'000u; // 10^19
    if (magnitude >> 64 == 0)
        return std::to_chars(out, out + 20, std::uint64_t(magnitude)).ptr;
    out = writeDigits(out, magnitude / kChunk);
    char low[20];
    const char* end = std::to_chars(low, low + 20, std::uint64_t(magnitude % kChunk)).ptr;
    out = std::fill_n(out, 19 - (end - low), '0');
    return std::copy<const char*>(low, end, out);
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
    char16_t text[kFixedTextRoom];
    const char16_t* end = writeFixed(text, value.scaled, value.scale, d, u'.');
    const bool negative = text[0] == u'-';
    const char16_t* point = d > 0 ? end - d - 1 : end;

    // The readers leave neither the separator nor the negative sign empty.
    QString number = grouped(QString::fromUtf16(text + (negative ? 1 : 0), point - text - (negative ? 1 : 0)),
                             fs.monetaryGrouping, fs.monetaryThousandsSeparator);
    if (d > 0) {
        number += fs.monetaryDecimalSeparator;
        number += QStringView(point + 1, end);
    }
    if (negative)
        return placed(number, fs.currencySymbol, fs.negativeSign, fs.negativeSymbolPrecedes,
                      fs.negativeSeparatedBySpace, fs.negativeSignPosition);
    return placed(number, fs.currencySymbol, fs.positiveSign, fs.positiveSymbolPrecedes, fs.positiveSeparatedBySpace,
                  fs.positiveSignPosition);
}

QString fixedText(Decimal value, const FormatSettings& fs)
{
    if (!validScale(value))
        return overflowText();
    char16_t text[kFixedTextRoom];
    const char16_t* end =
        writeFixed(text, value.scaled, value.scale, currencyDecimals(fs), fs.decimalSeparator.unicode());
    return QString::fromUtf16(text, end - text);
}

char16_t* writeFixed(char16_t* out, Int128 scaled, int scale, int decimals, char16_t separator) noexcept
{
    // Two's complement negation in unsigned arithmetic also covers the most negative value.
    UInt128 magnitude = scaled < 0 ? UInt128(0) - UInt128(scaled) : UInt128(scaled);
    int kept = scale; // decimals among the magnitude's digits
    if (decimals < scale) {
        const UInt128 unit = powerOfTen(scale - decimals);
        const UInt128 rest = magnitude % unit;
        magnitude = magnitude / unit + (rest >= unit - rest ? 1 : 0);
        kept = decimals;
    }
    // Zeros enough before the digits for one before the separator.
    char digits[kFixedTextRoom];
    std::fill_n(digits, kMaxScale + 1, '0');
    char* end = writeDigits(digits + kMaxScale + 1, magnitude);
    const char* begin = std::min<const char*>(digits + kMaxScale + 1, end - kept - 1);
    const char* point = end - kept;
    if (scaled < 0 && magnitude != 0)
        *out++ = u'-';
    out = std::copy(begin, point, out);
    if (decimals == 0)
        return out;
    *out++ = separator;
    out = std::copy<const char*>(point, end, out);
    return std::fill_n(out, decimals - kept, u'0');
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
