// The locale's conventions as the program reads them: from a locale's name and
// from the environment, without touching the process's own locale; and
// Windows' regional settings as the Windows build reads them.

#include "regional/dates.h"
#include "regional/formatsettings.h"
#include "regional/money.h"
#include "regional/windowslocale.h"
#include "support/namedlocales.h"

#include <QSize>
#include <QTest>

#include <clocale>

using namespace sorvanti;
using namespace sorvanti::regional;
using namespace Qt::StringLiterals;
using sorvanti::test::localeSettings;

namespace {

// Brazil's items as Windows gives them, the currency placement aside.
WindowsLocaleInfo brazil()
{
    // The currency placement, the month names and the day names are left unset, so a case that
    // uses this value as it stands also sees the fallbacks for them. The currency and date cases
    // take a fresh copy and fill in just the items they vary.
    WindowsLocaleInfo info;
    info.currencyDigits = u"2"_s;
    info.decimal = u","_s;
    info.thousands = u"."_s;
    info.currencySymbol = u"R$"_s;
    info.shortDate = u"dd/MM/yyyy"_s;
    return info;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot ending in _data
// first, to fill the rows for the slot of the same name. The settings cases go from a locale's
// name or the environment to a FormatSettings; the windows cases build a WindowsLocaleInfo by
// hand, so they need no Windows to run.
class TestRegional : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void settingsFromLocaleName_data();
    void settingsFromLocaleName();
    void settingsDecodeNames();
    void settingsFallBackToC_data();
    void settingsFallBackToC();
    void settingsFromEnvironment();
    void settingsLeaveGlobalLocaleAlone();

    void windowsCurrencyFormats_data();
    void windowsCurrencyFormats();
    void windowsDatePictures_data();
    void windowsDatePictures();
    void windowsItems();
};

// Qt Test calls this once before the other slots and runs none of them if it fails.
void TestRegional::initTestCase()
{
    test::requireNamedLocales();
}

void TestRegional::settingsFromLocaleName_data()
{
    // QFETCH finds a column by its name and type, so both must agree with the test function. The
    // values of a row are streamed in the order of these calls.
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("monDecimal");
    QTest::addColumn<QString>("thousands");
    QTest::addColumn<QString>("grouping");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("precedes");
    QTest::addColumn<int>("sepBySpace");
    QTest::addColumn<int>("signPosition");
    QTest::addColumn<QString>("negativeSign");
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QSize>("paper"); // millimetres

    // The grouping is two characters with the code 3, not the digit "3": as in localeconv, the
    // character's value is the size of a group. An empty string, as in the C rows, means no
    // grouping.
    const QString threes = QString(QChar(3)) + QChar(3);
    QTest::newRow("pt_BR") << QByteArray("pt_BR.UTF-8") << 2 << QChar(u',') << u","_s << u"."_s << threes << u"R$"_s
                           << true << 1 << 1 << u"-"_s << u"%d/%m/%Y"_s << QSize(210, 297);
    QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << 2 << QChar(u'.') << u"."_s << u","_s << threes << u"$"_s
                           << true << 0 << 1 << u"-"_s << u"%m/%d/%Y"_s << QSize(216, 279);
    // The one row whose symbol follows the amount, which keeps the precedes column from passing on
    // a constant true.
    QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << 2 << QChar(u',') << u","_s << u"."_s << threes
                           << QString(QChar(0x20AC)) << false << 1 << 1 << u"-"_s << u"%d.%m.%Y"_s << QSize(210, 297);
    // C gives nothing for money: no decimals, no symbol, the defaults for placement.
    QTest::newRow("C") << QByteArray("C") << 0 << QChar(u'.') << u"."_s << QString() << QString() << QString() << true
                       << 0 << 1 << u"-"_s << u"%m/%d/%y"_s << QSize(210, 297);
    // The same expectations as for C: the codeset in the name changes none of these values.
    QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8") << 0 << QChar(u'.') << u"."_s << QString() << QString()
                             << QString() << true << 0 << 1 << u"-"_s << u"%m/%d/%y"_s << QSize(210, 297);
}

void TestRegional::settingsFromLocaleName()
{
    QFETCH(QByteArray, locale);
    QFETCH(int, decimals);
    QFETCH(QChar, separator);
    QFETCH(QString, monDecimal);
    QFETCH(QString, thousands);
    QFETCH(QString, grouping);
    QFETCH(QString, symbol);
    QFETCH(bool, precedes);
    QFETCH(int, sepBySpace);
    QFETCH(int, signPosition);
    QFETCH(QString, negativeSign);
    QFETCH(QString, dateFormat);
    QFETCH(QSize, paper);

    const FormatSettings fs = localeSettings(locale);
    QCOMPARE(fs.currencyDecimals, decimals);
    QCOMPARE(fs.decimalSeparator, separator);
    QCOMPARE(fs.monetaryDecimalSeparator, monDecimal);
    QCOMPARE(fs.monetaryThousandsSeparator, thousands);
    QCOMPARE(fs.monetaryGrouping, grouping);
    QCOMPARE(fs.currencySymbol, symbol);
    // One column serves the positive and the negative side here and in the checks below. A locale
    // that places the two differently would need columns of its own.
    QCOMPARE(fs.positiveSymbolPrecedes, precedes);
    QCOMPARE(fs.negativeSymbolPrecedes, precedes);
    QCOMPARE(fs.positiveSeparatedBySpace, sepBySpace);
    QCOMPARE(fs.negativeSeparatedBySpace, sepBySpace);
    QCOMPARE(fs.positiveSignPosition, signPosition);
    QCOMPARE(fs.negativeSignPosition, signPosition);
    QCOMPARE(fs.positiveSign, QString());
    QCOMPARE(fs.negativeSign, negativeSign);
    QCOMPARE(fs.shortDateFormat, dateFormat);
    // Both measures are compared as one QSize, so a failure prints width and height together.
    QCOMPARE(QSize(fs.paperWidthMm, fs.paperHeightMm), paper);
    // The collation's and the times' locale by the name QLocale reads.
    QCOMPARE(fs.collationLocale, QString::fromLatin1(locale));
    QCOMPARE(fs.timeLocale, QString::fromLatin1(locale));
}

void TestRegional::settingsDecodeNames()
{
    // Multi-byte UTF-8 in the locale's strings arrives as single characters.
    const FormatSettings pt = localeSettings("pt_BR.UTF-8");
    QCOMPARE(pt.monthNames.size(), 12);
    // Months count from 0 for January, so 2 is March. Its "ç" takes two bytes in UTF-8 and would
    // show as two characters if the bytes were widened one by one.
    QCOMPARE(pt.monthNames.at(2), QStringLiteral("março"));
    QCOMPARE(pt.shortDayNames.size(), 7);
    // The days start with Sunday at 0, which puts Saturday at 6.
    QCOMPARE(pt.dayNames.at(6), QStringLiteral("sábado"));
    const FormatSettings de = localeSettings("de_DE.UTF-8");
    // The euro sign is three bytes in UTF-8; a size of 1 proves they were decoded together.
    QCOMPARE(de.currencySymbol.size(), 1);
    QCOMPARE(de.monthNames.at(2), QStringLiteral("März"));
    const FormatSettings c = localeSettings("C");
    // The names of C equal those of a default-constructed FormatSettings, which the Windows cases
    // below rely on as the fallback names.
    QCOMPARE(c.monthNames, FormatSettings().monthNames);
    QCOMPARE(c.shortDayNames, FormatSettings().shortDayNames);
}

void TestRegional::settingsFallBackToC_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("not installed") << QByteArray("xx_YY.UTF-8");
    // The name has to match as a whole: an installed pt_BR in another codeset must not supply half
    // of the settings.
    QTest::newRow("installed language, missing codeset") << QByteArray("pt_BR.KOI8-R");
    QTest::newRow("garbage") << QByteArray("../../etc/passwd");
}

void TestRegional::settingsFallBackToC()
{
    QFETCH(QByteArray, locale);
    QCOMPARE(localeSettings(locale), localeSettings("C"));
}

void TestRegional::settingsFromEnvironment()
{
    // Declared before the first change to the environment, so it lives until the case returns,
    // also when a check fails and returns early.
    const test::EnvGuard guard;
    // A category set in the environment of whoever runs the suite would override LANG in the
    // second half of the case. LANG itself needs no clearing, as it is set before it counts.
    for (const char* name : {"LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_CTYPE"})
        qunsetenv(name);

    qputenv("LC_ALL", "pt_BR.UTF-8");
    QCOMPARE(FormatSettings::fromEnvironment(), localeSettings("pt_BR.UTF-8"));

    qputenv("LC_ALL", "de_DE.UTF-8");
    QCOMPARE(FormatSettings::fromEnvironment(), localeSettings("de_DE.UTF-8"));

    // An unknown LC_ALL gives C at once; the choice does not pass on to LANG.
    qputenv("LC_ALL", "xx_YY.UTF-8");
    QCOMPARE(FormatSettings::fromEnvironment(), localeSettings("C"));

    // An empty LC_ALL leaves the choice to LANG and the single categories.
    qputenv("LC_ALL", "");
    qputenv("LANG", "en_US.UTF-8");
    QCOMPARE(FormatSettings::fromEnvironment(), localeSettings("en_US.UTF-8"));

    // A single category overrides LANG for its own items only. Money turns Brazilian while numbers
    // and dates stay American, so one object holds "," as the monetary separator and "." as the
    // decimal one.
    qputenv("LC_MONETARY", "pt_BR.UTF-8");
    const FormatSettings mixed = FormatSettings::fromEnvironment();
    QCOMPARE(mixed.currencySymbol, QStringLiteral("R$"));
    QCOMPARE(mixed.monetaryDecimalSeparator, QStringLiteral(","));
    QCOMPARE(mixed.currencyDecimals, 2);
    QCOMPARE(mixed.decimalSeparator, QChar(u'.'));
    QCOMPARE(mixed.shortDateFormat, QStringLiteral("%m/%d/%Y"));
}

void TestRegional::settingsLeaveGlobalLocaleAlone()
{
    // With a null pointer setlocale only reports the locale. Its result may be overwritten by
    // later calls, hence the copy.
    const QByteArray before = std::setlocale(LC_ALL, nullptr);
    const char point = *std::localeconv()->decimal_point;
    // The results are dropped on purpose: the calls are made for their side effects, once with an
    // installed locale and once with one that is not.
    localeSettings("pt_BR.UTF-8");
    localeSettings("xx_YY.UTF-8");
    {
        // The inner block ends the guard's life before the checks that follow.
        const test::EnvGuard guard;
        qputenv("LC_ALL", "de_DE.UTF-8");
        FormatSettings::fromEnvironment();
    }
    QCOMPARE(QByteArray(std::setlocale(LC_ALL, nullptr)), before);
    // This is more than a repeat of the check above: a locale set for the thread alone shows in
    // localeconv but not in setlocale's answer.
    QCOMPARE(*std::localeconv()->decimal_point, point);
}

void TestRegional::windowsCurrencyFormats_data()
{
    QTest::addColumn<QString>("positiveFormat");
    QTest::addColumn<QString>("negativeFormat");
    QTest::addColumn<QString>("positive");
    QTest::addColumn<QString>("negative");

    // The sixteen negative and four positive patterns of LOCALE_INEGCURR and
    // LOCALE_ICURRENCY, as Windows documents them.
    const char* const negatives[] = {
        "(R$1.234,50)", "-R$1.234,50",  "R$-1.234,50",   "R$1.234,50-",   "(1.234,50R$)", "-1.234,50R$",
        "1.234,50-R$",  "1.234,50R$-",  "-1.234,50 R$",  "-R$ 1.234,50",  "1.234,50 R$-", "R$ 1.234,50-",
        "R$ -1.234,50", "1.234,50- R$", "(R$ 1.234,50)", "(1.234,50 R$)",
    };
    // The index in each array is the value of the Windows item, so the order of the entries
    // matters.
    const char* const positives[] = {"R$1.234,50", "1.234,50R$", "R$ 1.234,50", "1.234,50 R$"};
    // The positive pattern cycles through its four values while the negative one runs through
    // sixteen. Row 9 pairs "1.234,50R$" with "-R$ 1.234,50", which shows that each side is placed
    // by its own item.
    for (int n = 0; n < 16; ++n) {
        const int p = n % 4;
        QTest::addRow("INEGCURR %d, ICURRENCY %d", n, p)
            << QString::number(p) << QString::number(n) << QString::fromUtf8(positives[p])
            << QString::fromUtf8(negatives[n]);
    }
    // An item that cannot be read keeps the fallback: the symbol first, the sign before it.
    QTest::newRow("out of range") << u"4"_s << u"16"_s << u"R$1.234,50"_s << u"-R$1.234,50"_s;
    QTest::newRow("not a number") << u"x"_s << QString() << u"R$1.234,50"_s << u"-R$1.234,50"_s;
}

void TestRegional::windowsCurrencyFormats()
{
    QFETCH(QString, positiveFormat);
    QFETCH(QString, negativeFormat);
    QFETCH(QString, positive);
    QFETCH(QString, negative);

    WindowsLocaleInfo info = brazil();
    info.positiveCurrency = positiveFormat;
    info.negativeCurrency = negativeFormat;
    const FormatSettings fs = formatSettingsFrom(info);
    // The Decimal holds the digits and the number of decimals: 123450 with 2 is 1234,50.
    QCOMPARE(currencyText(Decimal{123450, 2}, fs), positive);
    QCOMPARE(currencyText(Decimal{-123450, 2}, fs), negative);
}

void TestRegional::windowsDatePictures_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text"); // 3 May 2024, a Friday

    QTest::newRow("Brazil") << u"dd/MM/yyyy"_s << u"%d/%m/%Y"_s << u"03/05/2024"_s;
    // A single letter means no leading zero, written as "%-m" and "%-d": May 3 gives 5/3, not
    // 05/03.
    QTest::newRow("United States") << u"M/d/yyyy"_s << u"%-m/%-d/%Y"_s << u"5/3/2024"_s;
    QTest::newRow("ISO") << u"yyyy-MM-dd"_s << u"%Y-%m-%d"_s << u"2024-05-03"_s;
    QTest::newRow("Germany") << u"dd.MM.yyyy"_s << u"%d.%m.%Y"_s << u"03.05.2024"_s;
    QTest::newRow("two-digit year") << u"d/M/yy"_s << u"%-d/%-m/%y"_s << u"3/5/24"_s;
    // One "y" is a year of two digits, five a year of four.
    QTest::newRow("one y") << u"d/M/y"_s << u"%-d/%-m/%y"_s << u"3/5/24"_s;
    QTest::newRow("five y") << u"dd/MM/yyyyy"_s << u"%d/%m/%Y"_s << u"03/05/2024"_s;
    // The names come out in English because brazil() gives none and the fallbacks stand in.
    QTest::newRow("names") << u"ddd dd MMM yyyy"_s << u"%a %d %b %Y"_s << u"Fri 03 May 2024"_s;
    // Quoted text is copied without its quotes. Read as picture letters, the "d" of "de" would
    // become a day.
    QTest::newRow("quoted text") << u"dddd, d' de 'MMMM' de 'yyyy"_s << u"%A, %-d de %B de %Y"_s
                                 << u"Friday, 3 de May de 2024"_s;
    QTest::newRow("quoted letters stay letters") << u"'dMy' dd/MM/yyyy"_s << u"dMy %d/%m/%Y"_s << u"dMy 03/05/2024"_s;
    QTest::newRow("two quotes make one") << u"dd''MM''yyyy"_s << u"%d'%m'%Y"_s << u"03'05'2024"_s;
    // A literal percent must be doubled in the result. Left single, "%d%%m" would print "03%m"
    // instead of the day, a percent and the month.
    QTest::newRow("percent is literal") << u"dd%MM%yyyy"_s << u"%d%%%m%%%Y"_s << u"03%05%2024"_s;
    // The space after the era goes with it, so the text does not start with a blank.
    QTest::newRow("era left out") << u"gg yyyy/MM/dd"_s << u"%Y/%m/%d"_s << u"2024/05/03"_s;
}

void TestRegional::windowsDatePictures()
{
    QFETCH(QString, picture);
    QFETCH(QString, format);
    QFETCH(QString, text);

    // The translated format is checked first, then the text it yields, so a failure tells whether
    // the translation or the formatting went wrong.
    QCOMPARE(cDateFormat(picture), format);
    WindowsLocaleInfo info = brazil();
    info.shortDate = picture;
    QCOMPARE(dateText(QDate(2024, 5, 3), formatSettingsFrom(info)), text);
}

void TestRegional::windowsItems()
{
    // The separators of numbers serve money too, in groups of three, with a
    // hyphen for the sign: Windows' own money separators are not read.
    const FormatSettings pt = formatSettingsFrom(brazil());
    QCOMPARE(pt.currencyDecimals, 2);
    QCOMPARE(pt.decimalSeparator, QChar(u','));
    QCOMPARE(pt.monetaryDecimalSeparator, u","_s);
    QCOMPARE(pt.monetaryThousandsSeparator, u"."_s);
    // The amount does not fit in 32 bits and needs three separators, so the group of three must
    // repeat. The placement is the fallback, as brazil() sets none.
    QCOMPARE(currencyText(Decimal{-123456789012, 2}, pt), u"-R$1.234.567.890,12"_s);
    // Plain numbers take the decimal separator but no grouping.
    QCOMPARE(fixedText(Decimal{123450, 2}, pt), u"1234,50"_s);

    // Windows counts the days from Monday; a name it does not give keeps its fallback.
    WindowsLocaleInfo info = brazil();
    info.dayNames = QStringList{u"segunda-feira"_s, u"terça-feira"_s, u"quarta-feira"_s, u"quinta-feira"_s,
                                u"sexta-feira"_s,   u"sábado"_s,      u"domingo"_s};
    // Two kinds of gap: February is present but empty, and the list stops after March. Both keep
    // the English name, as the check of the first four months shows.
    info.monthNames = QStringList{u"janeiro"_s, QString(), u"março"_s};
    const FormatSettings names = formatSettingsFrom(info);
    // Sunday moves from the last place to the first and the others shift up by one: Friday goes
    // from 4 to 5.
    QCOMPARE(names.dayNames.front(), u"domingo"_s);
    QCOMPARE(names.dayNames.at(5), u"sexta-feira"_s);
    QCOMPARE(names.monthNames.mid(0, 4), (QStringList{u"janeiro"_s, u"February"_s, u"março"_s, u"April"_s}));

    // Items out of range or unreadable give the fallbacks of a missing locale.
    WindowsLocaleInfo odd;
    odd.currencyDigits = u"10"_s;
    // The decimal separator is a single QChar, so an item of two characters cannot be used.
    odd.decimal = u",,"_s;
    odd.shortDate = QString();
    const FormatSettings fallback = formatSettingsFrom(odd);
    QCOMPARE(fallback.currencyDecimals, 0);
    QCOMPARE(fallback.decimalSeparator, QChar(u'.'));
    QCOMPARE(fallback.shortDateFormat, FormatSettings().shortDateFormat);
    odd.currencyDigits = u"-1"_s;
    QCOMPARE(formatSettingsFrom(odd).currencyDecimals, 0);
    // The accepted digits run from 0 to 9: 10 and -1 on either side give the fallback 0, and 9 is
    // taken as it is.
    odd.currencyDigits = u"9"_s;
    QCOMPARE(formatSettingsFrom(odd).currencyDecimals, 9);
}

// Runs on a QCoreApplication, so the suite needs no display.
QTEST_GUILESS_MAIN(TestRegional)
#include "tst_regional.moc"
