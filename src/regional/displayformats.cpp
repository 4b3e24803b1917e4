/*
 * Turns scaled integers and dates into text by the locale's settings, and typed text back into
 * values. Amounts are rounded as strings of decimal digits in roundTo(), with no floating point;
 * currencyText() then adds grouping, symbol and sign, while fixedText() writes a plain number in
 * the shape parseDecimal() reads. Dates go through a token list that compile() makes from the
 * locale's pattern, and dateText() and parseDate() both walk that list, so a change to one has to
 * be matched in the other. Bad amounts come out as a fixed text, bad input as an empty optional.
 */
#include "displayformats.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace sorvanti::regional {

namespace {

// Scales beyond this do not fit an int64 value anyway.
constexpr int kMaxScale = 18;

// Stands in for the number when a value cannot be shown; callers get no other sign of failure.
QString overflowText()
{
    return QStringLiteral("BCD overflow");
}

std::uint64_t magnitude(std::int64_t v) noexcept
{
    // Two's complement negation in unsigned arithmetic also covers INT64_MIN.
    return v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
}

// The setting may lie outside what can be shown; 127, for example, becomes 9, and a negative count
// becomes 0.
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
    // Padding leaves at least one digit before the point: 5 at scale 3 becomes "0005", that is
    // 0.005. The index and lengths below rely on it.
    std::string digits = std::to_string(magnitude(value.scaled));
    if (int(digits.size()) <= value.scale)
        digits.insert(0, std::size_t(value.scale + 1 - int(digits.size())), '0');
    if (d >= value.scale) {
        digits.append(std::size_t(d - value.scale), '0');
    } else {
        // At least d + 1 digits are kept, and digits[keep] is the first one dropped. It alone
        // decides the rounding, as later digits cannot change which half the value is in.
        const std::size_t keep = digits.size() - std::size_t(value.scale - d);
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            // Carries through trailing nines. 9.995 to two decimals keeps "999", which turns to
            // "000" and needs a new leading '1': "1000", read as 10.00.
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
    // Checked after rounding, so that -0.004 at two decimals is shown as 0.00 and not as a
    // negative amount.
    const bool zero = r.integer == "0" && r.fraction.find_first_not_of('0') == std::string::npos;
    r.negative = value.scaled < 0 && !zero;
    return r;
}

// roundTo() turns the scale into string lengths, so both amount writers check it first.
bool validScale(const Decimal& value)
{
    return value.scale >= 0 && value.scale <= kMaxScale;
}

// Each character code in grouping is a group size, counted from the right, as in the C library's
// mon_grouping. Sizes 3 and 2 cut 1234567 into "567", "34" and "12", giving 12,34,567.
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
        // With end equal to size the rest is one whole group; cutting it off would leave an empty
        // part and a leading separator.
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
    // Parentheses take the place of the sign, so the sign argument is not used here.
    if (signPosition == 0) {
        if (symbol.isEmpty())
            return QLatin1Char('(') + number + QLatin1Char(')');
        const QString gap = sepBySpace == 1 ? space : QString();
        return precedes ? QLatin1Char('(') + symbol + gap + number + QLatin1Char(')')
                        : QLatin1Char('(') + number + gap + symbol + QLatin1Char(')');
    }
    // With no symbol to stand beside, only before or after the number is left to choose, and no
    // space is added.
    if (symbol.isEmpty())
        return signPosition == 2 || signPosition == 4 ? number + sign : sign + number;

    // sep 1: the space parts the value from the symbol (with the sign when the
    // two are adjacent); sep 2: it parts the sign from its neighbour.
    const QString one = sepBySpace == 1 ? space : QString();
    // An empty sign gets no space, or a positive amount would start or end with a stray one.
    const QString two = sepBySpace == 2 && !sign.isEmpty() ? space : QString();
    // For sign "-", symbol "$" and number "5": position 1 gives "-$ 5" with separation 1 and "-
    // $5" with separation 2; position 4 with separation 1 gives "$- 5".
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
    // Also takes positions outside the known range, which put the sign last here but first when
    // the symbol precedes.
    default: return number + one + symbol + two + sign; // 2, 4
    }
}

// Keeps out digits of other scripts: the parsers below subtract '0' or narrow the character to
// char, which is right for ASCII alone.
bool isAsciiDigit(QChar c) noexcept
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QString currencyText(Decimal value, const FormatSettings& fs)
{
    if (!validScale(value))
        return overflowText();
    // Counts the digits of the stored integer, decimals included, before any rounding; a value
    // with too many is refused even if rounding would shorten it.
    if (value.scaled != 0 && std::to_string(magnitude(value.scaled)).size() > std::size_t(kMoneyPrecision))
        return overflowText();
    const int d = currencyDecimals(fs);
    const Rounded r = roundTo(value, d);

    // Only the integer part is grouped. The monetary separators are used here, which may differ
    // from the plain ones in fixedText().
    QString number = grouped(r.integer, fs.monetaryGrouping, fs.monetaryThousandsSeparator);
    if (d > 0) {
        // A locale may leave the monetary separator empty; without this the fraction would run on
        // from the integer digits.
        number += fs.monetaryDecimalSeparator.isEmpty() ? QString(fs.decimalSeparator) : fs.monetaryDecimalSeparator;
        number += QString::fromLatin1(r.fraction.data(), qsizetype(r.fraction.size()));
    }
    // Uses the rounded sign, so an amount that rounds to zero takes the positive layout.
    if (r.negative) {
        const int position = fs.negativeSignPosition;
        QString sign = fs.negativeSign;
        // A negative amount must not look positive when the locale names no sign. Position 0 needs
        // none, since placed() shows it by parentheses.
        if (sign.isEmpty() && position != 0)
            sign = QStringLiteral("-");
        return placed(number, fs.currencySymbol, sign, fs.negativeSymbolPrecedes, fs.negativeSeparatedBySpace,
                      position);
    }
    return placed(number, fs.currencySymbol, fs.positiveSign, fs.positiveSymbolPrecedes, fs.positiveSeparatedBySpace,
                  fs.positiveSignPosition);
}

// Leaves out grouping and symbol and writes a plain '-', since parseDecimal() accepts neither of
// the first two. The number of digits is not limited here, only the scale.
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

// Reads an optional sign, digits and an optional fraction, and rounds half away from zero to scale
// decimals. "12.345" at scale 2 gives integer "12" and fraction "345"; the '5' rounds up, and 1234
// becomes 1235. Grouping separators, symbols and inner spaces are refused.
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
        // Leading zeros are dropped before the length check, so "000012" counts as two digits.
        if (integer.empty() && t.at(i) == QLatin1Char('0'))
            continue;
        if (int(integer.size()) >= kMoneyPrecision)
            return std::nullopt;
        integer += char(t.at(i).unicode());
    }
    std::string fraction; // the scale's digits and the one that rounds
    // The fraction is optional, and so are digits on one side of the separator: "5." and ".5"
    // pass, a lone "." does not.
    if (i < t.size() && t.at(i) == fs.decimalSeparator) {
        for (++i; i < t.size() && isAsciiDigit(t.at(i)); ++i) {
            sawDigit = true;
            // Digits past the rounding one are still consumed, or the end-of-text check would
            // refuse a long fraction, but they are not stored.
            if (int(fraction.size()) <= scale)
                fraction += char(t.at(i).unicode());
        }
    }
    if (!sawDigit || i != t.size())
        return std::nullopt;

    // Has to be worked out before the resize, which cuts off the rounding digit. The resize also
    // fills up short fractions: "1.5" at scale 3 gets "500".
    const bool up = int(fraction.size()) > scale && fraction[std::size_t(scale)] >= '5';
    fraction.resize(std::size_t(scale), '0');
    std::string digits = integer + fraction;
    // Strips again, because with no integer digits the fraction's zeros lead: "0.05" at scale 2
    // gives "05", one significant digit.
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
    // Comes after the rounding, because a carry can add a digit: fifteen nines plus one reach the
    // limit. Below it the casts to int64 cannot overflow, and the sign is put on last.
    if (u >= limit)
        return std::nullopt;
    return Decimal{negative ? -std::int64_t(u) : std::int64_t(u), scale};
}

// ---------------------------------------------------------------------------
// Dates

namespace {

enum class Field { Literal, Space, Day, Month, MonthName, Year2, Year4, WeekdayName };

// One element of a compiled date pattern. The pad applies to numbers, full and upper to names,
// literal to Field::Literal.
struct Token
{
    Field field = Field::Literal;
    QString literal;
    QChar pad = QLatin1Char('0'); // '0', ' ' or none (QChar())
    bool full = false;            // full names rather than abbreviations
    bool upper = false;
};

// Formats from the locale are data; one this code cannot read back (an
// unknown conversion, a missing or repeated day, month or year) is replaced
// by an unambiguous one.
const QString& fallbackDateFormat()
{
    // A function-local static lives until the program ends, so the returned reference stays valid.
    static const QString f = QStringLiteral("%Y-%m-%d");
    return f;
}

// Translates a strftime-style pattern into tokens added to out. False means that something in it
// is not supported; out may then hold part of the pattern.
bool compileInto(QStringView format, std::vector<Token>& out, bool allowCompound)
{
    auto literal = [&](QChar c) {
        if (c.isSpace()) {
            if (out.empty() || out.back().field != Field::Space)
                out.push_back(Token{Field::Space, {}, {}, false, false});
            return;
        }
        if (out.empty() || out.back().field != Field::Literal)
            out.push_back(Token{Field::Literal, {}, {}, false, false});
        // Text around a "%%" ends up in the same Literal, since that case also comes through here.
        out.back().literal += c;
    };
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            literal(c);
            continue;
        }
        Token t;
        bool padSet = false;
        QChar pad;
        bool upper = false;
        ++i;
        // Flags may be combined in any order, and the last pad flag wins; '#' is accepted without
        // effect.
        for (; i < format.size(); ++i) {
            const QChar f = format.at(i);
            if (f == QLatin1Char('-')) {
                pad = QChar();
                padSet = true;
            } else if (f == QLatin1Char('_')) {
                pad = QLatin1Char(' ');
                padSet = true;
            } else if (f == QLatin1Char('0')) {
                pad = QLatin1Char('0');
                padSet = true;
            } else if (f == QLatin1Char('^')) {
                upper = true;
            } else if (f != QLatin1Char('#')) {
                break;
            }
        }
        while (i < format.size() && isAsciiDigit(format.at(i)))
            ++i; // a field width changes nothing we can read back
        if (i < format.size() && (format.at(i) == QLatin1Char('E') || format.at(i) == QLatin1Char('O')))
            ++i; // alternative eras and digits: the plain form is used
        if (i >= format.size())
            return false;
        t.upper = upper;
        // The cases set the usual pad of their conversion; a pad flag then replaces it below,
        // except for four-digit years, whose zeros parseDate() needs to tell year 24 from a short
        // year.
        switch (format.at(i).unicode()) {
        case 'd': t.field = Field::Day; t.pad = QLatin1Char('0'); break;
        case 'e': t.field = Field::Day; t.pad = QLatin1Char(' '); break;
        case 'm': t.field = Field::Month; t.pad = QLatin1Char('0'); break;
        case 'y': t.field = Field::Year2; t.pad = QLatin1Char('0'); break;
        case 'Y': t.field = Field::Year4; t.pad = QLatin1Char('0'); break;
        case 'b':
        case 'h': t.field = Field::MonthName; break;
        case 'B': t.field = Field::MonthName; t.full = true; break;
        case 'a': t.field = Field::WeekdayName; break;
        case 'A': t.field = Field::WeekdayName; t.full = true; break;
        case '%': literal(QLatin1Char('%')); continue;
        case 'n':
        case 't': literal(QLatin1Char(' ')); continue;
        case 'D':
            // The expansion goes into the same list, so compile() counts its day, month and year
            // with the rest: "%D %Y" has two years and is refused.
            if (!allowCompound || !compileInto(u"%m/%d/%y", out, false))
                return false;
            continue;
        case 'F':
            if (!allowCompound || !compileInto(u"%Y-%m-%d", out, false))
                return false;
            continue;
        default: return false;
        }
        if (padSet && t.field != Field::Year4)
            t.pad = pad;
        out.push_back(t);
    }
    return true;
}

std::vector<Token> compile(const QString& format)
{
    std::vector<Token> tokens;
    if (compileInto(format, tokens, true)) {
        int day = 0, month = 0, year = 0, weekday = 0;
        for (const Token& t : tokens) {
            day += t.field == Field::Day;
            month += t.field == Field::Month || t.field == Field::MonthName;
            year += t.field == Field::Year2 || t.field == Field::Year4;
            weekday += t.field == Field::WeekdayName;
        }
        // One of each field is what parseDate() needs to build a date; a second one would
        // overwrite the first.
        if (day == 1 && month == 1 && year == 1 && weekday <= 1)
            return tokens;
    }
    tokens.clear();
    compileInto(fallbackDateFormat(), tokens, true);
    return tokens;
}

// Two-digit years fall in the hundred years that end 19 years after the
// current one: payments lie mostly in the past, a few in the near future.
int yearFromTwoDigits(int yy)
{
    const int base = QDate::currentDate().year() - 80;
    // The remainder can be negative, so it is shifted into 0 to 99 before it is added. With 2025
    // as the current year, 99 gives 1999 and 10 gives 2010.
    return base + ((yy - base) % 100 + 100) % 100;
}

QString padded(int value, int width, QChar pad)
{
    QString digits = QString::number(value);
    // A null pad means no padding at all: "%-d" writes day 5 as "5".
    if (!pad.isNull() && digits.size() < width)
        digits.prepend(QString(width - digits.size(), pad));
    return digits;
}

QString yearText(int year)
{
    // Zero-padded to four digits so that year 24 does not read back as 2024.
    if (year < 0)
        return QLatin1Char('-') + padded(-year, 4, QLatin1Char('0'));
    return padded(year, 4, QLatin1Char('0'));
}

} // namespace

QString dateText(QDate date, const FormatSettings& fs)
{
    // QDate's invalid dates have no fields to print, so the result is empty and the pattern is not
    // looked at.
    if (!date.isValid())
        return {};
    QString out;
    for (const Token& t : compile(fs.shortDateFormat)) {
        switch (t.field) {
        case Field::Literal: out += t.literal; break;
        case Field::Space: out += QLatin1Char(' '); break;
        case Field::Day: out += padded(date.day(), 2, t.pad); break;
        case Field::Month: out += padded(date.month(), 2, t.pad); break;
        case Field::Year2: {
            const int year = date.year();
            // Asks the reading rule itself whether two digits are enough, so writing and parsing
            // agree. In 2025, 1945 becomes "45" while 1944 is written in full, as "44" would mean
            // 2044.
            if (year > 0 && yearFromTwoDigits(year % 100) == year)
                out += padded(year % 100, 2, t.pad);
            else
                out += yearText(year); // two digits would read back as another year
            break;
        }
        case Field::Year4: out += yearText(date.year()); break;
        case Field::MonthName: {
            const QString n = (t.full ? fs.monthNames : fs.shortMonthNames).value(date.month() - 1);
            out += t.upper ? n.toUpper() : n;
            break;
        }
        case Field::WeekdayName: {
            // Index 0 is Sunday, which Qt's dayOfWeek() reports as 7.
            const QString n = (t.full ? fs.dayNames : fs.shortDayNames).value(date.dayOfWeek() % 7);
            out += t.upper ? n.toUpper() : n;
            break;
        }
        }
    }
    return out;
}

std::optional<QDate> parseDate(const QString& text, const FormatSettings& fs)
{
    const QStringView t(text);
    // Shared by the lambdas below, each of which moves it past what it has read; the order of the
    // tokens is therefore the order of the text.
    qsizetype pos = 0;
    auto skipSpace = [&] {
        while (pos < t.size() && t.at(pos).isSpace())
            ++pos;
    };
    auto number = [&](int maxDigits, int* digitCount) -> int {
        int value = 0;
        int count = 0;
        while (count < maxDigits && pos < t.size() && isAsciiDigit(t.at(pos))) {
            value = value * 10 + (t.at(pos++).unicode() - '0');
            ++count;
        }
        if (digitCount)
            *digitCount = count;
        return count ? value : -1;
    };
    // Longest name first, so that an abbreviation does not take a prefix of a full name.
    auto name = [&](const QStringList& a, const QStringList& b) -> int {
        int best = -1;
        qsizetype bestLen = 0;
        for (const QStringList* list : {&a, &b}) {
            for (int i = 0; i < list->size(); ++i) {
                const QString& n = list->at(i);
                // Both lists are tried whatever form the pattern asks for, so a full month name is
                // accepted where the abbreviation is written. The index, not the list, identifies
                // the month or weekday.
                if (n.size() > bestLen && t.mid(pos).startsWith(n, Qt::CaseInsensitive)) {
                    best = i;
                    bestLen = n.size();
                }
            }
        }
        pos += bestLen;
        return best;
    };

    int day = -1, month = -1, year = -1, weekday = -1;
    for (const Token& tok : compile(fs.shortDateFormat)) {
        // Makes space optional everywhere between tokens, including the blank that a space-padded
        // day starts with.
        skipSpace();
        switch (tok.field) {
        case Field::Space: break;
        case Field::Literal:
            if (!t.mid(pos).startsWith(tok.literal, Qt::CaseInsensitive))
                return std::nullopt;
            pos += tok.literal.size();
            break;
        case Field::Day: day = number(2, nullptr); break;
        case Field::Month: month = number(2, nullptr); break;
        case Field::Year2:
        case Field::Year4: {
            // One or two digits: the short year a user types; three or four: the year itself.
            int digits = 0;
            const int y = number(4, &digits);
            // The count of typed digits decides, not the value: "24" is a short year, "0024" is
            // year 24.
            year = digits <= 2 && y >= 0 ? yearFromTwoDigits(y) : y;
            break;
        }
        case Field::MonthName: {
            const int m = name(fs.monthNames, fs.shortMonthNames);
            // The lists count from 0 and QDate's months from 1.
            month = m < 0 ? -1 : m + 1;
            break;
        }
        case Field::WeekdayName:
            weekday = name(fs.dayNames, fs.shortDayNames);
            if (weekday < 0)
                return std::nullopt;
            break;
        }
        if ((tok.field == Field::Day && day < 0) || (tok.field == Field::Month && month < 0)
            || (tok.field == Field::MonthName && month < 0)
            || ((tok.field == Field::Year2 || tok.field == Field::Year4) && year < 0))
            return std::nullopt;
    }
    skipSpace();
    // Leftover text means the input was not just a date. The year range also refuses "0000".
    if (pos != t.size() || year < 1 || year > 9999)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    // weekday is -1 when the pattern has none, and the check is then skipped.
    if (weekday >= 0 && date.dayOfWeek() % 7 != weekday)
        return std::nullopt;
    return date;
}

} // namespace sorvanti::regional
