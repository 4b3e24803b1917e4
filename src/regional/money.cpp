#include "regional/money.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace sorvanti::regional {

namespace {

// Scales beyond this do not fit an int64 value anyway.
constexpr int kMaxScale = 18;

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

// A value brought to `d` decimals, rounded half away from zero.
struct Rounded
{
    bool negative = false; // and not rounded to zero
    std::string integer;   // no leading zeros, "0" at least
    std::string fraction;  // exactly d digits
};

Rounded roundTo(Decimal value, int d)
{
    std::string digits = std::to_string(magnitude(value.scaled));
    if (int(digits.size()) <= value.scale)
        digits.insert(0, std::size_t(value.scale + 1 - int(digits.size())), '0');
    if (d >= value.scale) {
        digits.append(std::size_t(d - value.scale), '0');
    } else {
        const std::size_t keep = digits.size() - std::size_t(value.scale - d);
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            std::size_t i = digits.size();
            while (i > 0 && digits[i - 1] == '9')
                digits[--i] = '0';
            if (i > 0)
                ++digits[i - 1];
            else
                digits.insert(digits.begin(), '1');
        }
    }
    Rounded r;
    const std::size_t intLen = digits.size() - std::size_t(d);
    r.integer = digits.substr(0, intLen);
    r.fraction = digits.substr(intLen);
    const auto firstNonZero = r.integer.find_first_not_of('0');
    r.integer = firstNonZero == std::string::npos ? std::string("0") : r.integer.substr(firstNonZero);
    const bool zero = r.integer == "0" && r.fraction.find_first_not_of('0') == std::string::npos;
    r.negative = value.scaled < 0 && !zero;
    return r;
}

bool validScale(const Decimal& value)
{
    return value.scale >= 0 && value.scale <= kMaxScale;
}

QString grouped(const std::string& digits, const QString& grouping, const QString& separator)
{
    const QString plain = QString::fromLatin1(digits.data(), qsizetype(digits.size()));
    if (separator.isEmpty() || grouping.isEmpty())
        return plain;
    std::vector<QString> parts; // right to left
    qsizetype end = plain.size();
    qsizetype next = 0;
    int size = 0;
    for (;;) {
        // The last size repeats; CHAR_MAX (or any size that is no size) ends grouping.
        if (next < grouping.size() && grouping.at(next).unicode() != 0)
            size = grouping.at(next++).unicode();
        if (size <= 0 || size >= 127 || end <= size) {
            parts.push_back(plain.left(end));
            break;
        }
        parts.push_back(plain.mid(end - size, size));
        end -= size;
    }
    QString out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!out.isEmpty())
            out += separator;
        out += *it;
    }
    return out;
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
    if (!validScale(value))
        return overflowText();
    if (value.scaled != 0 && std::to_string(magnitude(value.scaled)).size() > std::size_t(kMoneyPrecision))
        return overflowText();
    const int d = currencyDecimals(fs);
    const Rounded r = roundTo(value, d);

    QString number = grouped(r.integer, fs.monetaryGrouping, fs.monetaryThousandsSeparator);
    if (d > 0) {
        number += fs.monetaryDecimalSeparator.isEmpty() ? QString(fs.decimalSeparator) : fs.monetaryDecimalSeparator;
        number += QString::fromLatin1(r.fraction.data(), qsizetype(r.fraction.size()));
    }
    if (r.negative) {
        const int position = fs.negativeSignPosition;
        QString sign = fs.negativeSign;
        if (sign.isEmpty() && position != 0)
            sign = QStringLiteral("-");
        return placed(number, fs.currencySymbol, sign, fs.negativeSymbolPrecedes, fs.negativeSeparatedBySpace,
                      position);
    }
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
    out += QString::fromLatin1(r.integer.data(), qsizetype(r.integer.size()));
    if (d > 0) {
        out += fs.decimalSeparator;
        out += QString::fromLatin1(r.fraction.data(), qsizetype(r.fraction.size()));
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

    bool sawDigit = false;
    std::string integer; // without leading zeros
    for (; i < t.size() && isAsciiDigit(t.at(i)); ++i) {
        sawDigit = true;
        if (integer.empty() && t.at(i) == QLatin1Char('0'))
            continue;
        if (int(integer.size()) >= kMoneyPrecision)
            return std::nullopt;
        integer += char(t.at(i).unicode());
    }
    std::string fraction; // the scale's digits and the one that rounds
    if (i < t.size() && t.at(i) == fs.decimalSeparator) {
        for (++i; i < t.size() && isAsciiDigit(t.at(i)); ++i) {
            sawDigit = true;
            if (int(fraction.size()) <= scale)
                fraction += char(t.at(i).unicode());
        }
    }
    if (!sawDigit || i != t.size())
        return std::nullopt;

    const bool up = int(fraction.size()) > scale && fraction[std::size_t(scale)] >= '5';
    fraction.resize(std::size_t(scale), '0');
    std::string digits = integer + fraction;
    const auto firstNonZero = digits.find_first_not_of('0');
    digits = firstNonZero == std::string::npos ? std::string() : digits.substr(firstNonZero);
    if (int(digits.size()) > kMoneyPrecision)
        return std::nullopt;
    std::uint64_t u = 0;
    for (char c : digits)
        u = u * 10 + std::uint64_t(c - '0');
    if (up)
        ++u;
    constexpr std::uint64_t limit = 1'000'000'000'000'000; // 10^15
    if (u >= limit)
        return std::nullopt;
    return Decimal{negative ? -std::int64_t(u) : std::int64_t(u), scale};
}

} // namespace sorvanti::regional
