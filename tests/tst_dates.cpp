// Dates: the grid's form under each locale's short format, the form a copy
// writes, and reading a typed date.

#include "regional/dates.h"
#include "regional/formatsettings.h"
#include "support/namedlocales.h"

#include <QTest>

#include <optional>

using namespace sorvanti;
using namespace sorvanti::regional;
using namespace Qt::StringLiterals;
using sorvanti::test::localeSettings;

namespace {

/// The settings of the current row's locale, with its short date format
/// replaced where the row names one.
FormatSettings rowSettings()
{
    // QFETCH reads from the row being run, so it also works outside a slot, as long as the test's
    // data function declared both columns under these names and types.
    QFETCH(QByteArray, locale);
    QFETCH(QString, format);
    FormatSettings fs = localeSettings(locale);
    // An empty column means that the locale keeps its own format, so a row cannot ask for an empty
    // format this way; the row tagged "empty format" passes a single blank instead.
    if (!format.isEmpty())
        fs.shortDateFormat = format;
    return fs;
}

} // namespace

// QTest pairs each test slot with the data function of the same name plus _data, runs that first
// and then feeds its rows to the slot one at a time. Three slots share their names with the free
// functions they test, so they call those with the full namespace; an unqualified call would find
// the member.
class TestDates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void dateText_data();
    void dateText();
    void copiedDateText_data();
    void copiedDateText();
    void parseDate_data();
    void parseDate();
    void twoDigitYears_data();
    void twoDigitYears();
    void dateRoundTrip_data();
    void dateRoundTrip();
};

void TestDates::initTestCase()
{
    test::requireNamedLocales({"ja_JP.UTF-8"});
}

void TestDates::dateText_data()
{
    // The values streamed into a row must match these columns in number, order and type. The first
    // two are the ones rowSettings() reads.
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("format"); // empty: the locale's own
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    const QByteArray pt("pt_BR.UTF-8"), en("en_US.UTF-8"), de("de_DE.UTF-8"), c("C");
    const QDate march5(2024, 3, 5), first(1, 1, 1), last(9999, 12, 31);

    QTest::newRow("pt_BR") << pt << QString() << march5 << u"05/03/2024"_s;
    QTest::newRow("pt_BR first day") << pt << QString() << first << u"01/01/0001"_s;
    QTest::newRow("pt_BR last day") << pt << QString() << last << u"31/12/9999"_s;
    QTest::newRow("pt_BR year 999") << pt << QString() << QDate(999, 7, 4) << u"04/07/0999"_s;
    // No date gives no text. QCOMPARE takes a null and an empty QString as equal, so this row does
    // not tell them apart.
    QTest::newRow("pt_BR null date") << pt << QString() << QDate() << QString();
    QTest::newRow("en_US") << en << QString() << march5 << u"03/05/2024"_s;
    QTest::newRow("en_US first day") << en << QString() << first << u"01/01/0001"_s;
    QTest::newRow("en_US last day") << en << QString() << last << u"12/31/9999"_s;
    QTest::newRow("de_DE") << de << QString() << march5 << u"05.03.2024"_s;
    // Two digits only while they read back as the same year.
    QTest::newRow("C") << c << QString() << march5 << u"03/05/24"_s;
    // Two-digit years depend on the current date: 1999 is inside the window described in
    // twoDigitYears_data() while the current year is at most 2079 (2079 - 80 = 1999).
    QTest::newRow("C 1999") << c << QString() << QDate(1999, 12, 31) << u"12/31/99"_s;
    // Written as 01 this year would be read back as 2001, and 9999 written as 99 would come back
    // as 1999, so both get four digits although the format asks for two.
    QTest::newRow("C first day") << c << QString() << first << u"01/01/0001"_s;
    QTest::newRow("C last day") << c << QString() << last << u"12/31/9999"_s;
    QTest::newRow("C null date") << c << QString() << QDate() << QString();

    QTest::newRow("names pt") << pt << u"%d de %B de %Y"_s << march5 << u"05 de março de 2024"_s;
    QTest::newRow("short names") << c << u"%a %d %b %Y"_s << march5 << u"Tue 05 Mar 2024"_s;
    // %e pads with a blank, which makes two blanks here: the format's own and the one in front of
    // the 5.
    QTest::newRow("full weekday") << c << u"%A %e/%m/%Y"_s << march5 << u"Tuesday  5/03/2024"_s;
    QTest::newRow("upper-case flag") << c << u"%^b %d %Y"_s << march5 << u"MAR 05 2024"_s;
    QTest::newRow("unpadded flags") << c << u"%-d/%-m/%Y"_s << march5 << u"5/3/2024"_s;
    QTest::newRow("%D") << c << u"%D"_s << march5 << u"03/05/24"_s;
    QTest::newRow("%F") << c << u"%F"_s << march5 << u"2024-03-05"_s;
    QTest::newRow("alternative digits modifier") << c << u"%Od/%Om/%EY"_s << march5 << u"05/03/2024"_s;
    QTest::newRow("percent literal") << c << u"%%%d/%m/%Y"_s << march5 << u"%05/03/2024"_s;
    QTest::newRow("CJK literals") << c << u"%Y年%m月%d日"_s << march5 << u"2024年03月05日"_s;
    // Formats that could not be read back give way to ISO.
    QTest::newRow("no year") << c << u"%d/%m"_s << march5 << u"2024-03-05"_s;
    // A field too many makes the format unreadable just as one too few does, even though both days
    // would agree here.
    QTest::newRow("repeated day") << c << u"%d/%m/%Y %d"_s << march5 << u"2024-03-05"_s;
    QTest::newRow("unknown conversion") << c << u"%Q %d/%m/%Y"_s << march5 << u"2024-03-05"_s;
    QTest::newRow("trailing percent") << c << u"%d/%m/%Y%"_s << march5 << u"2024-03-05"_s;
    QTest::newRow("empty format") << c << u" "_s << march5 << u"2024-03-05"_s;
}

void TestDates::dateText()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(sorvanti::regional::dateText(date, rowSettings()), expected);
}

// The locale's order and separator where they are digits with a four-digit
// year, ISO otherwise.
void TestDates::copiedDateText_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("format"); // empty: the locale's own
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    const QByteArray pt("pt_BR.UTF-8"), en("en_US.UTF-8"), de("de_DE.UTF-8"), ja("ja_JP.UTF-8"), c("C");
    const QDate leap(2024, 2, 29), april7(2030, 4, 7);

    QTest::newRow("pt_BR") << pt << QString() << april7 << u"07/04/2030"_s;
    QTest::newRow("pt_BR leap day") << pt << QString() << leap << u"29/02/2024"_s;
    QTest::newRow("en_US") << en << QString() << april7 << u"04/07/2030"_s;
    QTest::newRow("de_DE") << de << QString() << april7 << u"07.04.2030"_s;
    // The C locale's own format has a two-digit year, which a copy does not write, so the order
    // and the slashes are given up as well.
    QTest::newRow("C") << c << QString() << april7 << u"2030-04-07"_s;
    QTest::newRow("C 1999") << c << QString() << QDate(1999, 12, 31) << u"1999-12-31"_s;
    QTest::newRow("ja_JP") << ja << QString() << leap << u"2024-02-29"_s;
    QTest::newRow("first day") << pt << QString() << QDate(1, 1, 1) << u"01/01/0001"_s;
    QTest::newRow("null date") << c << QString() << QDate() << QString();

    QTest::newRow("dashes, day first") << c << u"%d-%m-%Y"_s << april7 << u"07-04-2030"_s;
    // A copy takes the order and the separator from the format but not its padding: 7 becomes 07
    // and 4 becomes 04.
    QTest::newRow("unpadded fields are padded") << c << u"%e/%-m/%Y"_s << april7 << u"07/04/2030"_s;
    QTest::newRow("%D") << c << u"%D"_s << april7 << u"2030-04-07"_s;
    // Year first is not kept, even with one separator throughout. The rows that keep the locale's
    // form start with the day or the month and use a slash, a dot or a dash.
    QTest::newRow("year first") << c << u"%Y/%m/%d"_s << april7 << u"2030-04-07"_s;
    QTest::newRow("two separators") << c << u"%d/%m.%Y"_s << april7 << u"2030-04-07"_s;
    QTest::newRow("other separator") << c << u"%d,%m,%Y"_s << april7 << u"2030-04-07"_s;
    QTest::newRow("blanks") << c << u"%d / %m / %Y"_s << april7 << u"2030-04-07"_s;
    QTest::newRow("trailing literal") << c << u"%d.%m.%Y."_s << april7 << u"2030-04-07"_s;
    QTest::newRow("month name") << pt << u"%d/%b/%Y"_s << april7 << u"2030-04-07"_s;
    QTest::newRow("weekday") << c << u"%a %m/%d/%Y"_s << april7 << u"2030-04-07"_s;
    QTest::newRow("unreadable format") << c << u"%Q"_s << april7 << u"2030-04-07"_s;
}

void TestDates::copiedDateText()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(sorvanti::regional::copiedDateText(date, rowSettings()), expected);
}

void TestDates::parseDate_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("format"); // empty: the locale's own
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // null: rejected

    const QByteArray pt("pt_BR.UTF-8"), en("en_US.UTF-8"), de("de_DE.UTF-8"), c("C");
    const QDate march5(2024, 3, 5);
    // Streams the values in the order of the columns. The format is the last parameter so that
    // rows under a locale's own format can leave it out; the null string then makes rowSettings()
    // keep that format.
    auto row = [](const char* tag, const QByteArray& loc, const QString& text, QDate expected,
                  const QString& format = QString()) { QTest::newRow(tag) << loc << format << text << expected; };

    row("pt_BR", pt, u"05/03/2024"_s, march5);
    row("pt_BR unpadded", pt, u"5/3/2024"_s, march5);
    row("pt_BR blanks around", pt, u"  05/03/2024\t"_s, march5);
    row("pt_BR blanks between", pt, u"05 / 03 / 2024"_s, march5);
    row("pt_BR leap day", pt, u"29/02/2024"_s, QDate(2024, 2, 29));
    // The number of digits typed decides, not the format: two digits go through the hundred-year
    // window, 24 to 2024, while four digits are the year itself, so 0024 in the next row is the
    // year 24.
    row("pt_BR short year", pt, u"05/03/24"_s, march5);
    row("pt_BR four-digit small year", pt, u"05/03/0024"_s, QDate(24, 3, 5));
    row("pt_BR first day", pt, u"01/01/0001"_s, QDate(1, 1, 1));
    row("pt_BR last day", pt, u"31/12/9999"_s, QDate(9999, 12, 31));
    row("pt_BR 31 February", pt, u"31/02/2024"_s, QDate());
    row("pt_BR 29 February of a common year", pt, u"29/02/2023"_s, QDate());
    row("pt_BR 31 April", pt, u"31/04/2024"_s, QDate());
    row("pt_BR day 0", pt, u"00/01/2024"_s, QDate());
    row("pt_BR day 32", pt, u"32/01/2024"_s, QDate());
    row("pt_BR month 0", pt, u"01/00/2024"_s, QDate());
    row("pt_BR month 13", pt, u"01/13/2024"_s, QDate());
    // QDate has no year 0, and the next row refuses a fifth digit, which leaves the years 1 to
    // 9999.
    row("pt_BR year 0", pt, u"01/01/0000"_s, QDate());
    row("pt_BR five-digit year", pt, u"01/01/10000"_s, QDate());
    row("pt_BR three-digit day", pt, u"123/03/2024"_s, QDate());
    row("pt_BR empty", pt, QString(), QDate());
    row("pt_BR blanks", pt, u"   "_s, QDate());
    row("pt_BR letters", pt, u"abc"_s, QDate());
    row("pt_BR letters for digits", pt, u"aa/bb/cccc"_s, QDate());
    row("pt_BR no year", pt, u"05/03"_s, QDate());
    row("pt_BR missing field", pt, u"05//2024"_s, QDate());
    row("pt_BR trailing garbage", pt, u"05/03/2024x"_s, QDate());
    row("pt_BR with a time", pt, u"05/03/2024 10:00"_s, QDate());
    row("pt_BR other separator", pt, u"05-03-2024"_s, QDate());
    row("pt_BR signed day", pt, u"-5/03/2024"_s, QDate());
    row("pt_BR signed year", pt, u"05/03/+2024"_s, QDate());
    row("pt_BR arabic-indic digits", pt, u"\u0660\u0665/03/2024"_s, QDate());
    row("en_US", en, u"03/05/2024"_s, march5);
    // 31 stands where the format has the month. It is refused and not tried as the day.
    row("en_US day and month swapped", en, u"31/12/2024"_s, QDate());
    row("de_DE", de, u"05.03.2024"_s, march5);
    row("de_DE slashes", de, u"05/03/2024"_s, QDate());
    row("C", c, u"03/05/24"_s, march5);
    row("C 99", c, u"12/31/99"_s, QDate(1999, 12, 31));
    row("C 00", c, u"01/01/00"_s, QDate(2000, 1, 1));
    row("C one-digit year", c, u"3/5/5"_s, QDate(2005, 3, 5));
    // The counterpart of what dateText() writes for years that two digits cannot carry: four
    // digits are accepted under a two-digit format, so such dates can be read back.
    row("C full year", c, u"01/01/0001"_s, QDate(1, 1, 1));
    row("C last day", c, u"12/31/9999"_s, QDate(9999, 12, 31));
    row("C 30 February", c, u"02/30/24"_s, QDate());

    const QString names = u"%d de %B de %Y"_s;
    row("month name", pt, u"05 de março de 2024"_s, march5, names);
    // Names match without regard to case, accented letters included, and the place of a full name
    // takes the abbreviation too, as the next row shows.
    row("month name in capitals", pt, u"05 de MARÇO de 2024"_s, march5, names);
    row("abbreviated month name", pt, u"05 de mar de 2024"_s, march5, names);
    row("foreign month name", pt, u"05 de marzo de 2024"_s, QDate(), names);
    row("month number for a name", pt, u"05 de 03 de 2024"_s, QDate(), names);
    const QString weekday = u"%a %d/%m/%Y"_s;
    // A weekday is checked, not skipped: 5 March 2024 was a Tuesday, so the same digits after Mon
    // are refused below.
    row("right weekday", c, u"Tue 05/03/2024"_s, march5, weekday);
    row("right weekday in full", c, u"tuesday 05/03/2024"_s, march5, weekday);
    row("wrong weekday", c, u"Mon 05/03/2024"_s, QDate(), weekday);
    row("unknown weekday", c, u"Xyz 05/03/2024"_s, QDate(), weekday);
    // Without a year the format is unreadable, and reading falls back to the same ISO form that
    // dateText() writes for it. The two must agree, or a date could not be typed as it is shown.
    row("ISO fallback", c, u"2024-03-05"_s, march5, u"%d/%m"_s);
}

void TestDates::parseDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const FormatSettings fs = rowSettings();
    const std::optional<QDate> d = sorvanti::regional::parseDate(text, fs);
    // An invalid expected date stands for a rejection, so presence is compared first. Past this
    // line, a date that is there has a valid one to be compared with.
    QCOMPARE(d.has_value(), expected.isValid());
    if (d)
        QCOMPARE(*d, expected);
}

void TestDates::twoDigitYears_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");

    // The window: the hundred years ending 19 years from now.
    const int now = QDate::currentDate().year();
    // The last two digits with a leading zero: 2043 gives 43 and 2005 gives 05.
    auto yy = [](int year) { return QString::number(year % 100).rightJustified(2, QLatin1Char('0')); };
    // Computed from the clock because the window moves every year. In 2024 it runs from 1944 to
    // 2043: 43 is read as 2043, and 44, one further, as 1944.
    QTest::newRow("last year of the window") << u"06/15/"_s + yy(now + 19) << now + 19;
    QTest::newRow("first year of the window") << u"06/15/"_s + yy(now + 20) << now - 80;
    QTest::newRow("this year") << u"06/15/"_s + yy(now) << now;
}

void TestDates::twoDigitYears()
{
    QFETCH(QString, text);
    QFETCH(int, year);
    const std::optional<QDate> d = sorvanti::regional::parseDate(text, localeSettings("C"));
    QVERIFY(d.has_value());
    QCOMPARE(d->year(), year);
}

void TestDates::dateRoundTrip_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QDate>("date");

    // The dates at now - 81 and now + 20 lie one year outside either end of the window. In 2024
    // they fall in 1943 and 2044, whose two digits would come back as 2043 and 1944, so the forms
    // with a two-digit year have to write them in full.
    const int now = QDate::currentDate().year();
    const QDate dates[] = {QDate(1, 1, 1),         QDate(9999, 12, 31),    QDate(1999, 12, 31), QDate(2000, 2, 29),
                           QDate(now - 81, 6, 15), QDate(now + 20, 6, 15), QDate(now, 1, 9)};
    struct Form
    {
        const char* locale;
        const char* format;
    };
    const Form forms[] = {{"pt_BR.UTF-8", ""},
                          {"en_US.UTF-8", ""},
                          {"de_DE.UTF-8", ""},
                          {"C", ""},
                          {"pt_BR.UTF-8", "%A, %e de %B de %y"},
                          {"de_DE.UTF-8", "%a %-d. %b %Y"},
                          {"C", "%-m/%-d/%-y"}};
    for (const Form& f : forms) {
        for (const QDate& d : dates) {
            // Seven forms by seven dates give 49 rows; the tag carries locale, format and date to
            // tell them apart.
            QTest::addRow("%s '%s' %s", f.locale, f.format, qPrintable(d.toString(Qt::ISODate)))
                << QByteArray(f.locale) << QString::fromUtf8(f.format) << d;
        }
    }
}

void TestDates::dateRoundTrip()
{
    QFETCH(QDate, date);
    const FormatSettings fs = rowSettings();
    const QString text = sorvanti::regional::dateText(date, fs);
    const std::optional<QDate> back = sorvanti::regional::parseDate(text, fs);
    // Must come before the dereference below; on failure it shows the text that could not be read
    // back.
    QVERIFY2(back.has_value(), qPrintable(text));
    QCOMPARE(*back, date);
}

QTEST_GUILESS_MAIN(TestDates)
#include "tst_dates.moc"
