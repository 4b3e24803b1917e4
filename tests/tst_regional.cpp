// Regional formats: the locale's conventions, the total box's text, and the
// display and edit forms of money and dates.

#include "regional/displayformats.h"
#include "regional/formatsettings.h"
#include "regional/totaltext.h"

#include <QtTest>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

using namespace sorvanti::regional;
using namespace Qt::StringLiterals;

namespace {

// Restores the locale variables a test changes, whatever happens in it.
class EnvGuard
{
public:
    EnvGuard()
    {
        for (const char* name : kNames)
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    }
    ~EnvGuard()
    {
        for (const auto& v : m_saved) {
            if (v.set)
                qputenv(v.name, v.value);
            else
                qunsetenv(v.name);
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LANG", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_CTYPE"};
    struct Saved
    {
        const char* name;
        bool set;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

FormatSettings localeSettings(const QByteArray& name)
{
    return FormatSettings::fromLocaleName(name.constData());
}

// Hand-made conventions for the placement rules: "$", "-", no grouping.
FormatSettings plainDollars()
{
    FormatSettings fs;
    fs.currencyDecimals = 2;
    fs.decimalSeparator = QLatin1Char('.');
    fs.monetaryDecimalSeparator = QStringLiteral(".");
    fs.monetaryThousandsSeparator.clear();
    fs.monetaryGrouping.clear();
    fs.currencySymbol = QStringLiteral("$");
    fs.positiveSign.clear();
    fs.negativeSign = QStringLiteral("-");
    return fs;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

class TestRegional : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void totalText_data();
    void totalText();
    void totalTextUnderLocale_data();
    void totalTextUnderLocale();

    void settingsFromLocaleName_data();
    void settingsFromLocaleName();
    void settingsDecodeNames();
    void settingsFallBackToC_data();
    void settingsFallBackToC();
    void settingsFromEnvironment();
    void settingsLeaveGlobalLocaleAlone();

    void currencyText_data();
    void currencyText();
    void currencyPlacement_data();
    void currencyPlacement();
    void currencyGrouping_data();
    void currencyGrouping();
    void fixedText_data();
    void fixedText();

    void parseDecimal_data();
    void parseDecimal();
    void decimalRoundTrip_data();
    void decimalRoundTrip();

    void dateText_data();
    void dateText();
    void parseDate_data();
    void parseDate();
    void twoDigitYears_data();
    void twoDigitYears();
    void dateRoundTrip_data();
    void dateRoundTrip();
};

void TestRegional::initTestCase()
{
    // The named-locale tests need these generated; say so rather than fail obscurely.
    for (const char* name : {"pt_BR.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
        locale_t loc = newlocale(LC_ALL_MASK, name, locale_t(nullptr));
        if (!loc)
            QFAIL(qPrintable(QStringLiteral("locale %1 is not installed").arg(QLatin1String(name))));
        freelocale(loc);
    }
}

// ---------------------------------------------------------------------------
// Total text

void TestRegional::totalText_data()
{
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("d");
    QTest::addColumn<QChar>("s");
    QTest::addColumn<QString>("expected");

    const QChar comma(QLatin1Char(','));
    const QChar dot(QLatin1Char('.'));
    auto row = [&](const char* tag, double v, int d, QChar s, const char* expected) {
        QTest::newRow(tag) << true << v << d << s << QString::fromUtf8(expected);
    };

    // The worked examples.
    row("1234.5 d2", 1234.5, 2, comma, "1234,50");
    row("-1234.5 d2", -1234.5, 2, comma, "-1234,50");
    row("0 d2", 0.0, 2, comma, "0,00");
    row("0.05 d2", 0.05, 2, comma, "0,05");
    row("-0.004 d2 loses its sign", -0.004, 2, comma, "0,00");
    row("1234.5 d0", 1234.5, 0, comma, "1235");
    row("1234.5 d3", 1234.5, 3, comma, "1234,500");
    row("2.25 d1 half away from zero", 2.25, 1, comma, "2,3");
    row("1.15 d1 double lies below", 1.15, 1, comma, "1,1");
    row("1e15 d2", 1e15, 2, comma, "1E15");
    row("1e15 d3", 1e15, 3, comma, "1E015");
    row("-2e15 d2", -2e15, 2, comma, "-2E15");
    QTest::newRow("no value") << false << 0.0 << 2 << comma << QString();
    QTest::newRow("no value d0") << false << 0.0 << 0 << dot << QString();

    // Whole numbers.
    row("-1234.5 d0", -1234.5, 0, comma, "-1235");
    row("0 d0", 0.0, 0, comma, "0");
    row("2.5 d0", 2.5, 0, comma, "3");
    row("-2.5 d0", -2.5, 0, comma, "-3");
    row("-0.4 d0 loses its sign", -0.4, 0, comma, "0");

    // Four decimals and the exponent padding around it.
    row("1234.5 d4", 1234.5, 4, comma, "1234,5000");
    row("0.00005 d4 first digit rounds up", 0.00005, 4, comma, "0,0001");
    row("1e15 d4", 1e15, 4, comma, "1E0015");
    row("1e15 d5 no padding", 1e15, 5, comma, "1E15");
    row("1e15 d0", 1e15, 0, comma, "1E15");
    row("1e15 d1", 1e15, 1, comma, "1E15");

    // Fifteen significant digits at most.
    row("14-digit sum", 12345678901234.56, 2, comma, "12345678901234,60");
    row("14-digit sum rounds down", 12345678901234.51, 2, comma, "12345678901234,50");
    row("14 nines carry to 15 digits, still fixed", 99999999999999.99, 2, comma, "100000000000000,00");
    row("15 digits d2 drops the decimals", 123456789012345.6, 2, comma, "123456789012346,00");
    row("15 digits d9", 123456789012345.0, 9, comma, "123456789012345,000000000");

    // Below one.
    row("0.5 d0", 0.5, 0, comma, "1");
    row("0.4 d0", 0.4, 0, comma, "0");
    row("0.004 d2", 0.004, 2, comma, "0,00");
    row("0.005 d2", 0.005, 2, comma, "0,01");
    row("-0.005 d2", -0.005, 2, comma, "-0,01");
    row("0.0049 d2", 0.0049, 2, comma, "0,00");
    row("0.00999 d2", 0.00999, 2, comma, "0,01");
    row("0.06 d1", 0.06, 1, comma, "0,1");
    row("0.001 d0 far below", 0.001, 0, comma, "0");
    row("0.123456 d4", 0.123456, 4, comma, "0,1235");
    row("0.0123 d4 leading zero decimals", 0.0123, 4, comma, "0,0123");
    row("tiny d2", 1e-300, 2, comma, "0,00");
    row("smallest subnormal d9", 5e-324, 9, comma, "0,000000000");
    row("negative zero", -0.0, 2, comma, "0,00");

    // Carries into a new leading digit.
    row("9.995 d2 double lies below", 9.995, 2, comma, "9,99");
    row("9.996 d2", 9.996, 2, comma, "10,00");
    row("0.996 d2", 0.996, 2, comma, "1,00");
    row("-9.996 d2", -9.996, 2, comma, "-10,00");
    row("999999999999999.9 d0 becomes 1E15", 999999999999999.9, 0, comma, "1E15");
    row("999999999999999.9 d2 becomes 1E15", 999999999999999.9, 2, comma, "1E15");
    row("999999999999999.4 d0 stays fixed", 999999999999999.4, 0, comma, "999999999999999");
    row("-999999999999999.9 d0", -999999999999999.9, 0, comma, "-1E15");

    // Exponent form with more kept digits.
    row("1.5e15 d2", 1.5e15, 2, comma, "1,5E15");
    row("-1.5e15 d0", -1.5e15, 0, comma, "-1,5E15");
    row("19 digits keep 15", 1234567890123456789.0, 2, comma, "1,23456789012346E18");
    row("1e100 d2", 1e100, 2, comma, "1E100");
    row("largest double", std::numeric_limits<double>::max(), 2, comma, "1,79769313486232E308");

    // The separator is whatever the locale says.
    row("dot 1234.5 d2", 1234.5, 2, dot, "1234.50");
    row("dot 1.5e15 d2", 1.5e15, 2, dot, "1.5E15");
    row("arabic separator", 0.5, 1, QChar(0x066B), "0٫5");

    // Values no sum of amounts gives.
    row("NaN", std::nan(""), 2, comma, "NAN");
    row("inf", kInf, 2, comma, "INF");
    row("-inf", -kInf, 2, comma, "-INF");

    // Decimals outside what a locale can say are clamped to 0..9.
    row("d -1 as 0", 1234.5, -1, comma, "1235");
    row("d 12 as 9", 1234.5, 12, comma, "1234,500000000");
    row("d INT_MAX as 9", 1.0, std::numeric_limits<int>::max(), comma, "1,000000000");
    row("d INT_MIN as 0", 1.0, std::numeric_limits<int>::min(), comma, "1");
}

void TestRegional::totalText()
{
    QFETCH(bool, hasValue);
    QFETCH(double, value);
    QFETCH(int, d);
    QFETCH(QChar, s);
    QFETCH(QString, expected);
    const std::optional<double> v = hasValue ? std::optional<double>(value) : std::nullopt;
    QCOMPARE(sorvanti::regional::totalText(v, d, s), expected);
}

void TestRegional::totalTextUnderLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    struct Example
    {
        const char* tag;
        bool hasValue;
        double value;
        const char* ptBR; // d = 2, s = ','
        const char* c;    // d = 0, s = '.'
        const char* enUS; // d = 2, s = '.'
    };
    const Example examples[] = {
        {"1234.5", true, 1234.5, "1234,50", "1235", "1234.50"},
        {"-1234.5", true, -1234.5, "-1234,50", "-1235", "-1234.50"},
        {"0", true, 0.0, "0,00", "0", "0.00"},
        {"0.05", true, 0.05, "0,05", "0", "0.05"},
        {"-0.004", true, -0.004, "0,00", "0", "0.00"},
        {"2.25", true, 2.25, "2,25", "2", "2.25"},
        {"1.15", true, 1.15, "1,15", "1", "1.15"},
        {"0.5", true, 0.5, "0,50", "1", "0.50"},
        {"1e15", true, 1e15, "1E15", "1E15", "1E15"},
        {"-2e15", true, -2e15, "-2E15", "-2E15", "-2E15"},
        {"no rows", false, 0.0, "", "", ""},
    };
    for (const Example& e : examples) {
        QTest::addRow("pt_BR %s", e.tag)
            << QByteArray("pt_BR.UTF-8") << e.hasValue << e.value << QString::fromUtf8(e.ptBR);
        QTest::addRow("C %s", e.tag) << QByteArray("C") << e.hasValue << e.value << QString::fromUtf8(e.c);
        QTest::addRow("en_US %s", e.tag)
            << QByteArray("en_US.UTF-8") << e.hasValue << e.value << QString::fromUtf8(e.enUS);
    }
}

void TestRegional::totalTextUnderLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(bool, hasValue);
    QFETCH(double, value);
    QFETCH(QString, expected);
    const FormatSettings fs = localeSettings(locale);
    const std::optional<double> v = hasValue ? std::optional<double>(value) : std::nullopt;
    QCOMPARE(sorvanti::regional::totalText(v, fs.currencyDecimals, fs.decimalSeparator), expected);
}

// ---------------------------------------------------------------------------
// Format settings

void TestRegional::settingsFromLocaleName_data()
{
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

    const QString threes = QString(QChar(3)) + QChar(3);
    QTest::newRow("pt_BR") << QByteArray("pt_BR.UTF-8") << 2 << QChar(u',') << u","_s << u"."_s << threes
                           << u"R$"_s << true << 1 << 1 << u"-"_s << u"%d/%m/%Y"_s;
    QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << 2 << QChar(u'.') << u"."_s << u","_s << threes << u"$"_s
                           << true << 0 << 1 << u"-"_s << u"%m/%d/%Y"_s;
    QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << 2 << QChar(u',') << u","_s << u"."_s << threes
                           << QString(QChar(0x20AC)) << false << 1 << 1 << u"-"_s << u"%d.%m.%Y"_s;
    // C gives nothing for money: no decimals, no symbol, the defaults for placement.
    QTest::newRow("C") << QByteArray("C") << 0 << QChar(u'.') << u"."_s << QString() << QString() << QString()
                       << true << 0 << 1 << u"-"_s << u"%m/%d/%y"_s;
    QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8") << 0 << QChar(u'.') << u"."_s << QString()
                             << QString() << QString() << true << 0 << 1 << u"-"_s << u"%m/%d/%y"_s;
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

    const FormatSettings fs = localeSettings(locale);
    QCOMPARE(fs.currencyDecimals, decimals);
    QCOMPARE(fs.decimalSeparator, separator);
    QCOMPARE(fs.monetaryDecimalSeparator, monDecimal);
    QCOMPARE(fs.monetaryThousandsSeparator, thousands);
    QCOMPARE(fs.monetaryGrouping, grouping);
    QCOMPARE(fs.currencySymbol, symbol);
    QCOMPARE(fs.positiveSymbolPrecedes, precedes);
    QCOMPARE(fs.negativeSymbolPrecedes, precedes);
    QCOMPARE(fs.positiveSeparatedBySpace, sepBySpace);
    QCOMPARE(fs.negativeSeparatedBySpace, sepBySpace);
    QCOMPARE(fs.positiveSignPosition, signPosition);
    QCOMPARE(fs.negativeSignPosition, signPosition);
    QCOMPARE(fs.positiveSign, QString());
    QCOMPARE(fs.negativeSign, negativeSign);
    QCOMPARE(fs.shortDateFormat, dateFormat);
}

void TestRegional::settingsDecodeNames()
{
    // Multi-byte UTF-8 in the locale's strings arrives as single characters.
    const FormatSettings pt = localeSettings("pt_BR.UTF-8");
    QCOMPARE(pt.monthNames.size(), 12);
    QCOMPARE(pt.monthNames.at(2), QStringLiteral("março"));
    QCOMPARE(pt.shortDayNames.size(), 7);
    QCOMPARE(pt.dayNames.at(6), QStringLiteral("sábado"));
    const FormatSettings de = localeSettings("de_DE.UTF-8");
    QCOMPARE(de.currencySymbol.size(), 1);
    QCOMPARE(de.monthNames.at(2), QStringLiteral("März"));
    const FormatSettings c = localeSettings("C");
    QCOMPARE(c.monthNames, FormatSettings().monthNames);
    QCOMPARE(c.shortDayNames, FormatSettings().shortDayNames);
}

void TestRegional::settingsFallBackToC_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("not installed") << QByteArray("xx_YY.UTF-8");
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
    const EnvGuard guard;
    for (const char* name : {"LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_CTYPE"})
        qunsetenv(name);

    qputenv("LC_ALL", "pt_BR.UTF-8");
    QCOMPARE(FormatSettings::fromEnvironment(), localeSettings("pt_BR.UTF-8"));

    qputenv("LC_ALL", "de_DE.UTF-8");
    QCOMPARE(FormatSettings::fromEnvironment(), localeSettings("de_DE.UTF-8"));

    qputenv("LC_ALL", "xx_YY.UTF-8");
    QCOMPARE(FormatSettings::fromEnvironment(), localeSettings("C"));

    // An empty LC_ALL leaves the choice to LANG and the single categories.
    qputenv("LC_ALL", "");
    qputenv("LANG", "en_US.UTF-8");
    QCOMPARE(FormatSettings::fromEnvironment(), localeSettings("en_US.UTF-8"));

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
    const QByteArray before = std::setlocale(LC_ALL, nullptr);
    const char point = *std::localeconv()->decimal_point;
    localeSettings("pt_BR.UTF-8");
    localeSettings("xx_YY.UTF-8");
    {
        const EnvGuard guard;
        qputenv("LC_ALL", "de_DE.UTF-8");
        FormatSettings::fromEnvironment();
    }
    QCOMPARE(QByteArray(std::setlocale(LC_ALL, nullptr)), before);
    QCOMPARE(*std::localeconv()->decimal_point, point);
}

// ---------------------------------------------------------------------------
// Money

void TestRegional::currencyText_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<qint64>("scaled");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("expected");

    const QByteArray pt("pt_BR.UTF-8"), en("en_US.UTF-8"), de("de_DE.UTF-8"), c("C");
    const qint64 max = 999999999999999; // NUMERIC(15,2) at its limit
    const QString euro = QStringLiteral(" €");

    QTest::newRow("pt_BR positive") << pt << qint64(123450) << 2 << u"R$ 1.234,50"_s;
    QTest::newRow("pt_BR negative") << pt << qint64(-123450) << 2 << u"-R$ 1.234,50"_s;
    QTest::newRow("pt_BR zero") << pt << qint64(0) << 2 << u"R$ 0,00"_s;
    QTest::newRow("pt_BR cents") << pt << qint64(5) << 2 << u"R$ 0,05"_s;
    QTest::newRow("pt_BR below a thousand") << pt << qint64(99999) << 2 << u"R$ 999,99"_s;
    QTest::newRow("pt_BR exactly a thousand") << pt << qint64(100000) << 2 << u"R$ 1.000,00"_s;
    QTest::newRow("pt_BR largest") << pt << max << 2 << u"R$ 9.999.999.999.999,99"_s;
    QTest::newRow("pt_BR smallest") << pt << -max << 2 << u"-R$ 9.999.999.999.999,99"_s;
    QTest::newRow("pt_BR 16 digits") << pt << max + 1 << 2 << u"BCD overflow"_s;
    QTest::newRow("pt_BR -16 digits") << pt << -(max + 1) << 2 << u"BCD overflow"_s;
    QTest::newRow("pt_BR int64 min") << pt << std::numeric_limits<qint64>::min() << 2 << u"BCD overflow"_s;
    QTest::newRow("pt_BR scale 3 rounds up") << pt << qint64(12345) << 3 << u"R$ 12,35"_s;
    QTest::newRow("pt_BR scale 3 rounds down") << pt << qint64(12344) << 3 << u"R$ 12,34"_s;
    QTest::newRow("pt_BR scale 3 carries") << pt << qint64(999995) << 3 << u"R$ 1.000,00"_s;
    QTest::newRow("pt_BR -0.005 away from zero") << pt << qint64(-5) << 3 << u"-R$ 0,01"_s;
    QTest::newRow("pt_BR -0.004 rounds to unsigned 0") << pt << qint64(-4) << 3 << u"R$ 0,00"_s;
    QTest::newRow("pt_BR scale 0 padded") << pt << qint64(7) << 0 << u"R$ 7,00"_s;
    QTest::newRow("pt_BR scale 18") << pt << qint64(5) << 18 << u"R$ 0,00"_s;
    QTest::newRow("pt_BR scale 19") << pt << qint64(5) << 19 << u"BCD overflow"_s;
    QTest::newRow("pt_BR negative scale") << pt << qint64(5) << -1 << u"BCD overflow"_s;

    QTest::newRow("en_US positive") << en << qint64(123450) << 2 << u"$1,234.50"_s;
    QTest::newRow("en_US negative") << en << qint64(-123450) << 2 << u"-$1,234.50"_s;
    QTest::newRow("en_US zero") << en << qint64(0) << 2 << u"$0.00"_s;
    QTest::newRow("en_US millions") << en << qint64(123456789) << 2 << u"$1,234,567.89"_s;
    QTest::newRow("en_US largest") << en << max << 2 << u"$9,999,999,999,999.99"_s;

    QTest::newRow("de_DE positive") << de << qint64(123450) << 2 << u"1.234,50"_s + euro;
    QTest::newRow("de_DE negative") << de << qint64(-123450) << 2 << u"-1.234,50"_s + euro;

    // C: no decimals, no symbol, no grouping; the sign still shows.
    QTest::newRow("C positive") << c << qint64(123450) << 2 << u"1235"_s;
    QTest::newRow("C negative") << c << qint64(-123450) << 2 << u"-1235"_s;
    QTest::newRow("C zero") << c << qint64(0) << 2 << u"0"_s;
    QTest::newRow("C 1.49") << c << qint64(149) << 2 << u"1"_s;
    QTest::newRow("C -1.50") << c << qint64(-150) << 2 << u"-2"_s;
    QTest::newRow("C -0.49 unsigned") << c << qint64(-49) << 2 << u"0"_s;
    QTest::newRow("C largest carries") << c << max << 2 << u"10000000000000"_s;
    QTest::newRow("C 16 digits") << c << max + 1 << 2 << u"BCD overflow"_s;
}

void TestRegional::currencyText()
{
    QFETCH(QByteArray, locale);
    QFETCH(qint64, scaled);
    QFETCH(int, scale);
    QFETCH(QString, expected);
    QCOMPARE(sorvanti::regional::currencyText(Decimal{scaled, scale}, localeSettings(locale)), expected);
}

void TestRegional::currencyPlacement_data()
{
    QTest::addColumn<bool>("precedes");
    QTest::addColumn<int>("sepBySpace");
    QTest::addColumn<int>("signPosition");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("negative");
    QTest::addColumn<QString>("positive");

    const QString dollar = QStringLiteral("$");
    auto row = [&](bool p, int sep, int posn, const char* neg, const char* pos) {
        QTest::addRow("%s sep%d posn%d", p ? "before" : "after", sep, posn)
            << p << sep << posn << dollar << QString::fromUtf8(neg) << QString::fromUtf8(pos);
    };
    // With an empty positive sign, a space that parts the sign goes too.
    row(true, 0, 0, "($1234.50)", "($1234.50)");
    row(true, 1, 0, "($ 1234.50)", "($ 1234.50)");
    row(true, 2, 0, "($1234.50)", "($1234.50)");
    row(true, 0, 1, "-$1234.50", "$1234.50");
    row(true, 1, 1, "-$ 1234.50", "$ 1234.50");
    row(true, 2, 1, "- $1234.50", "$1234.50");
    row(true, 0, 2, "$1234.50-", "$1234.50");
    row(true, 1, 2, "$ 1234.50-", "$ 1234.50");
    row(true, 2, 2, "$1234.50 -", "$1234.50");
    row(true, 1, 3, "-$ 1234.50", "$ 1234.50");
    row(true, 2, 3, "- $1234.50", "$1234.50");
    row(true, 0, 4, "$-1234.50", "$1234.50");
    row(true, 1, 4, "$- 1234.50", "$ 1234.50");
    row(true, 2, 4, "$ -1234.50", "$1234.50");
    row(false, 0, 0, "(1234.50$)", "(1234.50$)");
    row(false, 1, 0, "(1234.50 $)", "(1234.50 $)");
    row(false, 0, 1, "-1234.50$", "1234.50$");
    row(false, 1, 1, "-1234.50 $", "1234.50 $");
    row(false, 2, 1, "- 1234.50$", "1234.50$");
    row(false, 1, 2, "1234.50 $-", "1234.50 $");
    row(false, 2, 2, "1234.50$ -", "1234.50$");
    row(false, 0, 3, "1234.50-$", "1234.50$");
    row(false, 1, 3, "1234.50 -$", "1234.50 $");
    row(false, 2, 3, "1234.50- $", "1234.50$");
    row(false, 1, 4, "1234.50 $-", "1234.50 $");

    QTest::newRow("no symbol, sign before") << true << 1 << 1 << QString() << u"-1234.50"_s << u"1234.50"_s;
    QTest::newRow("no symbol, sign after") << true << 1 << 2 << QString() << u"1234.50-"_s << u"1234.50"_s;
    QTest::newRow("no symbol, parentheses") << true << 1 << 0 << QString() << u"(1234.50)"_s << u"(1234.50)"_s;
}

void TestRegional::currencyPlacement()
{
    QFETCH(bool, precedes);
    QFETCH(int, sepBySpace);
    QFETCH(int, signPosition);
    QFETCH(QString, symbol);
    QFETCH(QString, negative);
    QFETCH(QString, positive);

    FormatSettings fs = plainDollars();
    fs.currencySymbol = symbol;
    fs.positiveSymbolPrecedes = fs.negativeSymbolPrecedes = precedes;
    fs.positiveSeparatedBySpace = fs.negativeSeparatedBySpace = sepBySpace;
    fs.positiveSignPosition = fs.negativeSignPosition = signPosition;
    QCOMPARE(sorvanti::regional::currencyText(Decimal{-123450, 2}, fs), negative);
    QCOMPARE(sorvanti::regional::currencyText(Decimal{123450, 2}, fs), positive);
}

void TestRegional::currencyGrouping_data()
{
    QTest::addColumn<QString>("grouping");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<qint64>("whole");
    QTest::addColumn<QString>("expected");

    const QString threes(QChar(3));
    QTest::newRow("threes repeat") << threes << u","_s << qint64(123456789012345) << u"123,456,789,012,345"_s;
    QTest::newRow("short number") << threes << u","_s << qint64(123) << u"123"_s;
    QTest::newRow("one digit past a group") << threes << u","_s << qint64(1234) << u"1,234"_s;
    QTest::newRow("three then twos") << QString(QChar(3)) + QChar(2) << u","_s << qint64(123456789)
                                     << u"12,34,56,789"_s;
    QTest::newRow("one group then none") << QString(QChar(3)) + QChar(0x7F) << u","_s << qint64(123456789)
                                         << u"123456,789"_s;
    QTest::newRow("no grouping at all") << QString(QChar(0xFF)) << u","_s << qint64(123456789) << u"123456789"_s;
    QTest::newRow("empty grouping") << QString() << u","_s << qint64(123456789) << u"123456789"_s;
    QTest::newRow("no separator") << threes << QString() << qint64(123456789) << u"123456789"_s;
    QTest::newRow("narrow no-break space") << threes << QString(QChar(0x202F)) << qint64(1234567)
                                           << QStringLiteral("1\u202F234\u202F567");
}

void TestRegional::currencyGrouping()
{
    QFETCH(QString, grouping);
    QFETCH(QString, separator);
    QFETCH(qint64, whole);
    QFETCH(QString, expected);

    FormatSettings fs = plainDollars();
    fs.currencyDecimals = 0;
    fs.currencySymbol.clear();
    fs.monetaryGrouping = grouping;
    fs.monetaryThousandsSeparator = separator;
    QCOMPARE(sorvanti::regional::currencyText(Decimal{whole, 0}, fs), expected);
    QCOMPARE(sorvanti::regional::currencyText(Decimal{-whole, 0}, fs), QLatin1Char('-') + expected);
}

void TestRegional::fixedText_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<qint64>("scaled");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("expected");

    const QByteArray pt("pt_BR.UTF-8"), en("en_US.UTF-8"), c("C");
    QTest::newRow("pt_BR positive") << pt << qint64(123450) << 2 << u"1234,50"_s;
    QTest::newRow("pt_BR negative") << pt << qint64(-123450) << 2 << u"-1234,50"_s;
    QTest::newRow("pt_BR zero") << pt << qint64(0) << 2 << u"0,00"_s;
    QTest::newRow("pt_BR largest") << pt << qint64(999999999999999) << 2 << u"9999999999999,99"_s;
    QTest::newRow("pt_BR scale 3 rounds") << pt << qint64(-12345) << 3 << u"-12,35"_s;
    QTest::newRow("pt_BR -0.004 unsigned") << pt << qint64(-4) << 3 << u"0,00"_s;
    QTest::newRow("pt_BR scale 0 padded") << pt << qint64(7) << 0 << u"7,00"_s;
    // The edit form stays exact even past fifteen digits.
    QTest::newRow("pt_BR int64 max") << pt << std::numeric_limits<qint64>::max() << 2 << u"92233720368547758,07"_s;
    QTest::newRow("pt_BR int64 min") << pt << std::numeric_limits<qint64>::min() << 2 << u"-92233720368547758,08"_s;
    QTest::newRow("pt_BR bad scale") << pt << qint64(1) << 40 << u"BCD overflow"_s;
    QTest::newRow("en_US positive") << en << qint64(123456789) << 2 << u"1234567.89"_s;
    QTest::newRow("en_US negative") << en << qint64(-5) << 2 << u"-0.05"_s;
    QTest::newRow("C positive") << c << qint64(123450) << 2 << u"1235"_s;
    QTest::newRow("C negative") << c << qint64(-123450) << 2 << u"-1235"_s;
    QTest::newRow("C zero") << c << qint64(0) << 2 << u"0"_s;
}

void TestRegional::fixedText()
{
    QFETCH(QByteArray, locale);
    QFETCH(qint64, scaled);
    QFETCH(int, scale);
    QFETCH(QString, expected);
    QCOMPARE(sorvanti::regional::fixedText(Decimal{scaled, scale}, localeSettings(locale)), expected);
}

void TestRegional::parseDecimal_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("scaled");

    const QByteArray pt("pt_BR.UTF-8"), en("en_US.UTF-8"), c("C");
    auto ok = [](const char* tag, const QByteArray& loc, const QString& text, int scale, qint64 scaled) {
        QTest::newRow(tag) << loc << text << scale << true << scaled;
    };
    auto bad = [](const char* tag, const QByteArray& loc, const QString& text, int scale) {
        QTest::newRow(tag) << loc << text << scale << false << qint64(0);
    };

    ok("pt_BR plain", pt, u"1234,50"_s, 2, 123450);
    ok("pt_BR one decimal", pt, u"1234,5"_s, 2, 123450);
    ok("pt_BR whole", pt, u"1234"_s, 2, 123400);
    ok("pt_BR blanks and minus", pt, u"  -12,34\t"_s, 2, -1234);
    ok("pt_BR plus", pt, u"+7"_s, 2, 700);
    ok("pt_BR minus zero", pt, u"-0"_s, 2, 0);
    ok("pt_BR no integer digits", pt, u",5"_s, 2, 50);
    ok("pt_BR no decimal digits", pt, u"5,"_s, 2, 500);
    ok("pt_BR half rounds up", pt, u"0,005"_s, 2, 1);
    ok("pt_BR negative half rounds away", pt, u"-0,005"_s, 2, -1);
    ok("pt_BR below half", pt, u"0,0049999"_s, 2, 0);
    ok("pt_BR third decimal", pt, u"1,239"_s, 2, 124);
    ok("pt_BR long tail", pt, u"1,00000000000000000000000000001"_s, 2, 100);
    ok("pt_BR largest", pt, u"9999999999999,99"_s, 2, 999999999999999);
    ok("pt_BR smallest", pt, u"-9999999999999,99"_s, 2, -999999999999999);
    ok("pt_BR leading zeros", pt, u"0000000000000000000001"_s, 2, 100);
    ok("pt_BR scale 0 rounds", pt, u"2,5"_s, 0, 3);
    ok("pt_BR scale 0 negative rounds", pt, u"-2,5"_s, 0, -3);
    ok("pt_BR scale 3", pt, u"1,2345"_s, 3, 1235);
    ok("pt_BR scale 15", pt, u"0,123456789012345"_s, 15, 123456789012345);
    ok("pt_BR no-break space around", pt, u"\u00A012,5\u00A0"_s, 2, 1250);
    ok("en_US plain", en, u"1234.50"_s, 2, 123450);
    ok("C plain", c, u"-1234.5"_s, 2, -123450);

    bad("pt_BR empty", pt, QString(), 2);
    bad("pt_BR blanks", pt, u"   "_s, 2);
    bad("pt_BR letters", pt, u"abc"_s, 2);
    bad("pt_BR trailing letter", pt, u"12a"_s, 2);
    bad("pt_BR exponent", pt, u"1e3"_s, 2);
    bad("pt_BR thousands separator", pt, u"1.234,50"_s, 2);
    bad("pt_BR foreign separator", pt, u"1234.50"_s, 2);
    bad("pt_BR two separators", pt, u"1,2,3"_s, 2);
    bad("pt_BR separator alone", pt, u","_s, 2);
    bad("pt_BR sign alone", pt, u"-"_s, 2);
    bad("pt_BR double sign", pt, u"--1"_s, 2);
    bad("pt_BR mixed signs", pt, u"+-1"_s, 2);
    bad("pt_BR trailing sign", pt, u"1-"_s, 2);
    bad("pt_BR blank after sign", pt, u"- 1"_s, 2);
    bad("pt_BR blank inside", pt, u"1 234"_s, 2);
    bad("pt_BR currency symbol", pt, u"R$ 5"_s, 2);
    bad("pt_BR arabic-indic digits", pt, u"\u0661\u0662"_s, 2);
    bad("pt_BR fullwidth digit", pt, u"\uFF15"_s, 2);
    bad("pt_BR unicode minus", pt, u"\u22125"_s, 2);
    bad("pt_BR 14 integer digits", pt, u"99999999999999"_s, 2);
    bad("pt_BR 16 integer digits", pt, u"1234567890123456"_s, 0);
    bad("pt_BR rounding carries past 15", pt, u"9999999999999,995"_s, 2);
    bad("pt_BR huge", pt, QString(5000, QLatin1Char('9')), 2);
    bad("pt_BR scale too big for digits", pt, u"1,5"_s, 18);
    bad("pt_BR scale 19", pt, u"1"_s, 19);
    bad("pt_BR negative scale", pt, u"1"_s, -1);
    bad("pt_BR NUL", pt, QString(u"1\0"_s), 2);
    bad("en_US comma", en, u"1234,50"_s, 2);
}

void TestRegional::parseDecimal()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, text);
    QFETCH(int, scale);
    QFETCH(bool, valid);
    QFETCH(qint64, scaled);

    const std::optional<Decimal> d = sorvanti::regional::parseDecimal(text, scale, localeSettings(locale));
    QCOMPARE(d.has_value(), valid);
    if (d) {
        QCOMPARE(d->scaled, scaled);
        QCOMPARE(d->scale, scale);
    }
}

void TestRegional::decimalRoundTrip_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<qint64>("scaled");

    for (const QByteArray& loc : {QByteArray("pt_BR.UTF-8"), QByteArray("en_US.UTF-8"), QByteArray("de_DE.UTF-8")}) {
        for (qint64 v : {qint64(0), qint64(1), qint64(-1), qint64(99), qint64(-100), qint64(123450),
                         qint64(999999999999999), qint64(-999999999999999)})
            QTest::addRow("%s %lld", loc.constData(), static_cast<long long>(v)) << loc << v;
    }
}

void TestRegional::decimalRoundTrip()
{
    // The grid puts the edit form into the editor and reads it back on post.
    QFETCH(QByteArray, locale);
    QFETCH(qint64, scaled);
    const FormatSettings fs = localeSettings(locale);
    const QString text = sorvanti::regional::fixedText(Decimal{scaled, 2}, fs);
    const std::optional<Decimal> back = sorvanti::regional::parseDecimal(text, 2, fs);
    QVERIFY2(back.has_value(), qPrintable(text));
    QCOMPARE(back->scaled, scaled);
}

// ---------------------------------------------------------------------------
// Dates

void TestRegional::dateText_data()
{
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
    QTest::newRow("pt_BR null date") << pt << QString() << QDate() << QString();
    QTest::newRow("en_US") << en << QString() << march5 << u"03/05/2024"_s;
    QTest::newRow("en_US first day") << en << QString() << first << u"01/01/0001"_s;
    QTest::newRow("en_US last day") << en << QString() << last << u"12/31/9999"_s;
    QTest::newRow("de_DE") << de << QString() << march5 << u"05.03.2024"_s;
    // Two digits only while they read back as the same year.
    QTest::newRow("C") << c << QString() << march5 << u"03/05/24"_s;
    QTest::newRow("C 1999") << c << QString() << QDate(1999, 12, 31) << u"12/31/99"_s;
    QTest::newRow("C first day") << c << QString() << first << u"01/01/0001"_s;
    QTest::newRow("C last day") << c << QString() << last << u"12/31/9999"_s;
    QTest::newRow("C null date") << c << QString() << QDate() << QString();

    QTest::newRow("names pt") << pt << u"%d de %B de %Y"_s << march5 << u"05 de março de 2024"_s;
    QTest::newRow("short names") << c << u"%a %d %b %Y"_s << march5 << u"Tue 05 Mar 2024"_s;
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
    QTest::newRow("repeated day") << c << u"%d/%m/%Y %d"_s << march5 << u"2024-03-05"_s;
    QTest::newRow("unknown conversion") << c << u"%Q %d/%m/%Y"_s << march5 << u"2024-03-05"_s;
    QTest::newRow("trailing percent") << c << u"%d/%m/%Y%"_s << march5 << u"2024-03-05"_s;
    QTest::newRow("empty format") << c << u" "_s << march5 << u"2024-03-05"_s;
}

void TestRegional::dateText()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, format);
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    FormatSettings fs = localeSettings(locale);
    if (!format.isEmpty())
        fs.shortDateFormat = format;
    QCOMPARE(sorvanti::regional::dateText(date, fs), expected);
}

void TestRegional::parseDate_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("format"); // empty: the locale's own
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // null: rejected

    const QByteArray pt("pt_BR.UTF-8"), en("en_US.UTF-8"), de("de_DE.UTF-8"), c("C");
    const QDate march5(2024, 3, 5);
    auto row = [](const char* tag, const QByteArray& loc, const QString& text, QDate expected,
                  const QString& format = QString()) { QTest::newRow(tag) << loc << format << text << expected; };

    row("pt_BR", pt, u"05/03/2024"_s, march5);
    row("pt_BR unpadded", pt, u"5/3/2024"_s, march5);
    row("pt_BR blanks around", pt, u"  05/03/2024\t"_s, march5);
    row("pt_BR blanks between", pt, u"05 / 03 / 2024"_s, march5);
    row("pt_BR leap day", pt, u"29/02/2024"_s, QDate(2024, 2, 29));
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
    row("en_US day and month swapped", en, u"31/12/2024"_s, QDate());
    row("de_DE", de, u"05.03.2024"_s, march5);
    row("de_DE slashes", de, u"05/03/2024"_s, QDate());
    row("C", c, u"03/05/24"_s, march5);
    row("C 99", c, u"12/31/99"_s, QDate(1999, 12, 31));
    row("C 00", c, u"01/01/00"_s, QDate(2000, 1, 1));
    row("C one-digit year", c, u"3/5/5"_s, QDate(2005, 3, 5));
    row("C full year", c, u"01/01/0001"_s, QDate(1, 1, 1));
    row("C last day", c, u"12/31/9999"_s, QDate(9999, 12, 31));
    row("C 30 February", c, u"02/30/24"_s, QDate());

    const QString names = u"%d de %B de %Y"_s;
    row("month name", pt, u"05 de março de 2024"_s, march5, names);
    row("month name in capitals", pt, u"05 de MARÇO de 2024"_s, march5, names);
    row("abbreviated month name", pt, u"05 de mar de 2024"_s, march5, names);
    row("foreign month name", pt, u"05 de marzo de 2024"_s, QDate(), names);
    row("month number for a name", pt, u"05 de 03 de 2024"_s, QDate(), names);
    const QString weekday = u"%a %d/%m/%Y"_s;
    row("right weekday", c, u"Tue 05/03/2024"_s, march5, weekday);
    row("right weekday in full", c, u"tuesday 05/03/2024"_s, march5, weekday);
    row("wrong weekday", c, u"Mon 05/03/2024"_s, QDate(), weekday);
    row("unknown weekday", c, u"Xyz 05/03/2024"_s, QDate(), weekday);
    row("ISO fallback", c, u"2024-03-05"_s, march5, u"%d/%m"_s);
}

void TestRegional::parseDate()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    FormatSettings fs = localeSettings(locale);
    if (!format.isEmpty())
        fs.shortDateFormat = format;
    const std::optional<QDate> d = sorvanti::regional::parseDate(text, fs);
    QCOMPARE(d.has_value(), expected.isValid());
    if (d)
        QCOMPARE(*d, expected);
}

void TestRegional::twoDigitYears_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year");

    // The window: the hundred years ending 19 years from now.
    const int now = QDate::currentDate().year();
    auto yy = [](int year) { return QString::number(year % 100).rightJustified(2, QLatin1Char('0')); };
    QTest::newRow("last year of the window") << u"06/15/"_s + yy(now + 19) << now + 19;
    QTest::newRow("first year of the window") << u"06/15/"_s + yy(now + 20) << now - 80;
    QTest::newRow("this year") << u"06/15/"_s + yy(now) << now;
}

void TestRegional::twoDigitYears()
{
    QFETCH(QString, text);
    QFETCH(int, year);
    const std::optional<QDate> d = sorvanti::regional::parseDate(text, localeSettings("C"));
    QVERIFY(d.has_value());
    QCOMPARE(d->year(), year);
}

void TestRegional::dateRoundTrip_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QDate>("date");

    const int now = QDate::currentDate().year();
    const QDate dates[] = {QDate(1, 1, 1), QDate(9999, 12, 31), QDate(1999, 12, 31), QDate(2000, 2, 29),
                           QDate(now - 81, 6, 15), QDate(now + 20, 6, 15), QDate(now, 1, 9)};
    struct Form
    {
        const char* locale;
        const char* format;
    };
    const Form forms[] = {{"pt_BR.UTF-8", ""}, {"en_US.UTF-8", ""}, {"de_DE.UTF-8", ""}, {"C", ""},
                          {"pt_BR.UTF-8", "%A, %e de %B de %y"}, {"de_DE.UTF-8", "%a %-d. %b %Y"},
                          {"C", "%-m/%-d/%-y"}};
    for (const Form& f : forms) {
        for (const QDate& d : dates) {
            QTest::addRow("%s '%s' %s", f.locale, f.format, qPrintable(d.toString(Qt::ISODate)))
                << QByteArray(f.locale) << QString::fromUtf8(f.format) << d;
        }
    }
}

void TestRegional::dateRoundTrip()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, format);
    QFETCH(QDate, date);
    FormatSettings fs = localeSettings(locale);
    if (!format.isEmpty())
        fs.shortDateFormat = format;
    const QString text = sorvanti::regional::dateText(date, fs);
    const std::optional<QDate> back = sorvanti::regional::parseDate(text, fs);
    QVERIFY2(back.has_value(), qPrintable(text));
    QCOMPARE(*back, date);
}

QTEST_GUILESS_MAIN(TestRegional)
#include "tst_regional.moc"
