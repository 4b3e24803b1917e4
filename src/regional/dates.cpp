#include "regional/dates.h"

#include <vector>

namespace sorvanti::regional {

namespace {

// ASCII only, because number() subtracts '0' from the character; QChar::isDigit() would also let
// in digits of other scripts, for which that gives wrong values.
bool isAsciiDigit(QChar c) noexcept
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Year2 and Year4 differ in writing only; parseDate() reads both the same way.
enum class Field { Literal, Space, Day, Month, MonthName, Year2, Year4, WeekdayName };

// One piece of a compiled pattern. literal is filled for Field::Literal alone, and full and upper
// matter only for names.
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
constexpr char16_t kFallbackFormat[] = u"%Y-%m-%d";

// Appends the tokens of format to out and returns false at the first thing it does not know.
// Tokens appended before that stay in out, so the caller has to clear it. allowCompound is false
// in the nested calls for %D and %F, which keeps the recursion one level deep.
bool compileInto(QStringView format, std::vector<Token>& out, bool allowCompound)
{
    auto literal = [&](QChar c) {
        if (c.isSpace()) {
            // A run of white space becomes one Space token, so "%d  %m" and "%d %m" compile alike.
            if (out.empty() || out.back().field != Field::Space)
                out.push_back(Token{Field::Space, {}, {}, false, false});
            return;
        }
        // Adjacent characters join one Literal, which parseDate() then compares as a whole.
        if (out.empty() || out.back().field != Field::Literal)
            out.push_back(Token{Field::Literal, {}, {}, false, false});
        out.back().literal += c;
    };
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            literal(c);
            continue;
        }
        Token t;
        // A null pad is a valid choice ("%-d" writes 5, not 05), so a separate flag has to tell it
        // from no pad flag at all.
        bool padSet = false;
        QChar pad;
        bool upper = false;
        ++i;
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
        // The pattern ended inside a conversion, as in "%d.%".
        if (i >= format.size())
            return false;
        t.upper = upper;
        // A table: one conversion a line.
        // clang-format off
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
        // This continue belongs to the for loop: the text has gone into out through literal(), and
        // the push_back below must not add an empty token.
        case '%': literal(QLatin1Char('%')); continue;
        case 'n':
        case 't': literal(QLatin1Char(' ')); continue;
        case 'D':
            if (!allowCompound || !compileInto(u"%m/%d/%y", out, false))
                return false;
            continue;
        case 'F':
            if (!allowCompound || !compileInto(kFallbackFormat, out, false))
                return false;
            continue;
        default: return false;
        }
        // clang-format on
        if (padSet && t.field != Field::Year4)
            t.pad = pad;
        out.push_back(t);
    }
    return true;
}

// Accepts a pattern only when it names day, month and year exactly once, so that a written date
// can be read back; "%d.%m" has no year and gives the fallback. A weekday is optional.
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
        if (day == 1 && month == 1 && year == 1 && weekday <= 1)
            return tokens;
    }
    // A failed or rejected attempt may have left tokens behind.
    tokens.clear();
    compileInto(kFallbackFormat, tokens, true);
    return tokens;
}

// Two-digit years fall in the hundred years that end 19 years after the
// current one: payments lie mostly in the past, a few in the near future.
int yearFromTwoDigits(int yy)
{
    const int base = QDate::currentDate().year() - 80;
    // % keeps the sign of its left operand, hence the added 100 and the second %. With 2025 as the
    // current year base is 1945: 45 gives offset 0 and 1945, while 44 gives -1, then 99, and 2044.
    return base + ((yy - base) % 100 + 100) % 100;
}

QString padded(int value, int width, QChar pad)
{
    // rightJustified() does not cut, so a value wider than width is written whole.
    const QString digits = QString::number(value);
    return pad.isNull() ? digits : digits.rightJustified(width, pad);
}

// Zero-padded to four digits so that year 24 does not read back as 2024;
// the database's dates run from 0001 to 9999.
QString yearText(int year)
{
    return padded(year, 4, QLatin1Char('0'));
}

} // namespace

QString dateText(QDate date, const FormatSettings& fs)
{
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
            // In 2025 the year 2044 is written "44", but 2045 would read back as 1945 and is
            // written in full. parseDate() takes four digits for this field too.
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
            // Qt numbers Sunday 7, and % 7 makes it 0, so the name lists have to start with
            // Sunday. value() gives an empty string when a list is too short.
            const QString n = (t.full ? fs.dayNames : fs.shortDayNames).value(date.dayOfWeek() % 7);
            out += t.upper ? n.toUpper() : n;
            break;
        }
        }
    }
    return out;
}

QString copiedDateText(QDate date, const FormatSettings& fs)
{
    if (!date.isValid())
        return {};
    const QString day = padded(date.day(), 2, QLatin1Char('0'));
    const QString month = padded(date.month(), 2, QLatin1Char('0'));
    const QString year = yearText(date.year());
    // Spreadsheets read the locale's numeric order and separator as a date
    // under that locale; a two-digit year each puts in a century of its
    // own, and names or other literals they keep as text. ISO they read
    // under any locale.
    const std::vector<Token> t = compile(fs.shortDateFormat);
    const bool numeric = t.size() == 5 && t[1].field == Field::Literal && t[1].literal.size() == 1
                         && QStringView(u"/.-").contains(t[1].literal.front()) && t[3].field == Field::Literal
                         && t[3].literal == t[1].literal && t[4].field == Field::Year4;
    if (numeric && t[0].field == Field::Day && t[2].field == Field::Month)
        return day + t[1].literal + month + t[1].literal + year;
    if (numeric && t[0].field == Field::Month && t[2].field == Field::Day)
        return month + t[1].literal + day + t[1].literal + year;
    return year + QLatin1Char('-') + month + QLatin1Char('-') + day;
}

std::optional<QDate> parseDate(const QString& text, const FormatSettings& fs)
{
    const QStringView t(text);
    qsizetype pos = 0;
    auto skipSpace = [&] {
        while (pos < t.size() && t.at(pos).isSpace())
            ++pos;
    };
    // Reads at most maxDigits digits and moves pos past them; -1 means there was none, which keeps
    // it apart from a typed 0.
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
                // The strict comparison also passes over empty names, which would match anywhere.
                // Without a match bestLen is 0 and pos stays put.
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
        // Space is optional before each token, so a Space token needs no work of its own and a day
        // padded to " 5" is read.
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
            year = digits <= 2 && y >= 0 ? yearFromTwoDigits(y) : y;
            break;
        }
        case Field::MonthName: {
            const int m = name(fs.monthNames, fs.shortMonthNames);
            month = m < 0 ? -1 : m + 1;
            break;
        }
        case Field::WeekdayName:
            weekday = name(fs.dayNames, fs.shortDayNames);
            if (weekday < 0)
                return std::nullopt;
            break;
        }
    }
    skipSpace();
    // A field that was not there is left at -1, which no date has.
    if (pos != t.size() || year < 1 || year > 9999)
        return std::nullopt;
    // QDate does the calendar check: 30 February, month 13 and a field left at -1 all give an
    // invalid date.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    // A weekday that contradicts the date refuses the whole text.
    if (weekday >= 0 && date.dayOfWeek() % 7 != weekday)
        return std::nullopt;
    return date;
}

} // namespace sorvanti::regional
