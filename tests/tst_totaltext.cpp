// The total box's text for a sum, by the rules and under the locales the program runs in.

#include "regional/formatsettings.h"
#include "regional/totaltext.h"
#include "support/namedlocales.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using namespace sorvanti;
using namespace sorvanti::regional;
using namespace Qt::StringLiterals;
using sorvanti::test::localeSettings;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Three table-driven tests approach the same formatter differently: totalText passes the decimals
// and separator directly, totalTextUnderLocale takes them from a locale's settings, and exactSum
// gives an Int128 with a scale and requires the same text as the double overload. The tables fix
// the rules: at most fifteen significant digits, exponent form from 1E15 on, halves rounded away
// from zero, and no sign on a zero.
class TestTotalText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void totalText_data();
    void totalText();
    void totalTextUnderLocale_data();
    void totalTextUnderLocale();
    void exactSum_data();
    void exactSum();
};

void TestTotalText::initTestCase()
{
    // Runs once before the table-driven tests, as totalTextUnderLocale needs its locales by name.
    test::requireNamedLocales();
}

void TestTotalText::totalText_data()
{
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("d");
    QTest::addColumn<QChar>("s");
    QTest::addColumn<QString>("expected");

    const QChar comma(QLatin1Char(','));
    const QChar dot(QLatin1Char('.'));
    // Sets hasValue to true, which is why the two rows without a value are written out by hand.
    // The expected text is read as UTF-8 because one row uses an Arabic separator.
    auto row = [&](const char* tag, double v, int d, QChar s, const char* expected) {
        QTest::newRow(tag) << true << v << d << s << QString::fromUtf8(expected);
    };

    // The worked examples.
    row("1234.5 d2", 1234.5, 2, comma, "1234,50");
    row("-1234.5 d2", -1234.5, 2, comma, "-1234,50");
    row("0 d2", 0.0, 2, comma, "0,00");
    row("0.05 d2", 0.05, 2, comma, "0,05");
    // The sign is decided after rounding: -0.004 becomes zero at two decimals, and a zero carries
    // no minus.
    row("-0.004 d2 loses its sign", -0.004, 2, comma, "0,00");
    row("1234.5 d0", 1234.5, 0, comma, "1235");
    row("1234.5 d3", 1234.5, 3, comma, "1234,500");
    row("2.25 d1 half away from zero", 2.25, 1, comma, "2,3");
    // The nearest double to 1.15 is slightly smaller, so one decimal gives 1,1, whereas 2.25 is
    // exact and its half goes up. Rounding happens in one step from the stored value: going
    // through fifteen digits first would restore 1.15 and then give 1,2.
    row("1.15 d1 double lies below", 1.15, 1, comma, "1,1");
    row("1e15 d2", 1e15, 2, comma, "1E15");
    // With three or four decimals the exponent is padded with zeros to that many digits: 15
    // becomes 015 and 0015. With two decimals it already fills the width, and with five there is
    // no padding.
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
    // Fourteen whole digits leave room for one decimal out of fifteen, so .51 is cut to .5 and the
    // second decimal is a filler zero.
    row("14-digit sum rounds down", 12345678901234.51, 2, comma, "12345678901234,50");
    // Rounding to fifteen digits gives 10^14, which has fifteen digits itself and so stays below
    // the exponent form.
    row("14 nines carry to 15 digits, still fixed", 99999999999999.99, 2, comma, "100000000000000,00");
    // All fifteen digits go to the whole part, so .6 rounds it up to ...346 and both decimals are
    // filler.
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
    // The form is chosen after rounding. The value is below 10^15, but fifteen digits round it up
    // to exactly 10^15, so it turns to exponent form; with .4 at the end, two rows down, it rounds
    // down and stays fixed.
    row("999999999999999.9 d0 becomes 1E15", 999999999999999.9, 0, comma, "1E15");
    row("999999999999999.9 d2 becomes 1E15", 999999999999999.9, 2, comma, "1E15");
    row("999999999999999.4 d0 stays fixed", 999999999999999.4, 0, comma, "999999999999999");
    row("-999999999999999.9 d0", -999999999999999.9, 0, comma, "-1E15");

    // Exponent form with more kept digits.
    row("1.5e15 d2", 1.5e15, 2, comma, "1,5E15");
    row("-1.5e15 d0", -1.5e15, 0, comma, "-1,5E15");
    // The first digit stands before the separator and fourteen follow, the last rounded from 5 to
    // 6. Trailing zeros are dropped in this form, as 1,5E15 shows, and the number of decimals does
    // not bring them back.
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

void TestTotalText::totalText()
{
    QFETCH(bool, hasValue);
    QFETCH(double, value);
    QFETCH(int, d);
    QFETCH(QChar, s);
    QFETCH(QString, expected);
    const std::optional<double> v = hasValue ? std::optional<double>(value) : std::nullopt;
    // The qualified name is needed: inside the class, totalText alone means this test slot, which
    // hides the free function.
    QCOMPARE(sorvanti::regional::totalText(v, d, s), expected);
}

void TestTotalText::totalTextUnderLocale_data()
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
    // Every example becomes three rows, one per locale. 0.5 shows the difference: "0,50" and
    // "0.50" with two decimals, but "1" under C, where no decimals are expected and the half
    // rounds up.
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
        QTest::addRow("pt_BR %s", e.tag) << QByteArray("pt_BR.UTF-8") << e.hasValue << e.value
                                         << QString::fromUtf8(e.ptBR);
        QTest::addRow("C %s", e.tag) << QByteArray("C") << e.hasValue << e.value << QString::fromUtf8(e.c);
        QTest::addRow("en_US %s", e.tag) << QByteArray("en_US.UTF-8") << e.hasValue << e.value
                                         << QString::fromUtf8(e.enUS);
    }
}

void TestTotalText::totalTextUnderLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(bool, hasValue);
    QFETCH(double, value);
    QFETCH(QString, expected);
    // The number of decimals and the separator come from the locale here, so a row also fails if
    // localeSettings reads either of them differently from the table.
    const FormatSettings fs = localeSettings(locale);
    const std::optional<double> v = hasValue ? std::optional<double>(value) : std::nullopt;
    QCOMPARE(sorvanti::regional::totalText(v, fs.currencyDecimals, fs.decimalSeparator), expected);
}

// A sum kept exactly gives the text its nearest double gives: from its own
// digits where nothing is rounded away, from the double where something is.
void TestTotalText::exactSum_data()
{
    QTest::addColumn<QString>("scaled");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("d");
    QTest::addColumn<QString>("expected");
    // The sum travels as text because one row is beyond 64 bits; exactSum turns it into an Int128.
    const auto row = [](const char* tag, const char* scaled, int scale, int d, const char* expected) {
        QTest::newRow(tag) << QString::fromLatin1(scaled) << scale << d << QString::fromLatin1(expected);
    };
    row("cents", "123450", 2, 2, "1234,50");
    row("negative", "-123450", 2, 2, "-1234,50");
    row("zero", "0", 2, 2, "0,00");
    row("below one", "5", 2, 2, "0,05");
    row("more decimals shown", "123450", 2, 3, "1234,500");
    row("whole", "1234", 0, 2, "1234,00");
    row("thirteen digits", "999999999999999", 2, 2, "9999999999999,99");
    row("cents dropped, rounded away from zero", "123450", 2, 0, "1235");
    row("negative rounded away from zero", "-60", 2, 0, "-1");
    row("rounds to zero without a sign", "-40", 2, 0, "0");
    // 115 at scale 2 is exactly 1.15, a tie that would give 1,2 from its own digits. The expected
    // 1,1 follows the nearest double, which lies just below.
    row("rounded as the double lies", "115", 2, 1, "1,1");
    row("sixteen significant digits", "1234567890123456", 2, 2, "12345678901234,60");
    row("10^15", "100000000000000000", 2, 2, "1E15");
    // The sum is 1009999999999998.99. Fifteen digits round it to 1.01000000000000 x 10^15, and
    // dropping the zeros leaves 1,01E15.
    row("past 10^15", "100999999999999899", 2, 2, "1,01E15");
    row("past 64 bits", "-100000000000000000000000", 2, 2, "-1E21");
}

void TestTotalText::exactSum()
{
    QFETCH(QString, scaled);
    QFETCH(int, scale);
    QFETCH(int, d);
    QFETCH(QString, expected);
    Int128 sum = 0;
    // The minus is skipped while the digits are gathered and applied after the loop. "-60" first
    // becomes 60, then -60, which at scale 2 stands for -0.60.
    for (const QChar c : scaled)
        sum = c == QLatin1Char('-') ? sum : sum * 10 + (c.unicode() - u'0');
    if (scaled.startsWith(QLatin1Char('-')))
        sum = -sum;
    const QChar comma(QLatin1Char(','));
    QCOMPARE(regional::totalText(std::optional<Int128>(sum), scale, d, comma), expected);
    // Formats the same sum as a double and expects the identical text, so the two overloads cannot
    // drift apart unnoticed.
    QCOMPARE(regional::totalText(double(sum) / std::pow(10.0, scale), d, comma), expected);
}

QTEST_GUILESS_MAIN(TestTotalText)
#include "tst_totaltext.moc"
