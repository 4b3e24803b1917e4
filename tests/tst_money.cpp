// Money: the grid's display form, the editor's form, and reading a typed amount.

#include "regional/formatsettings.h"
#include "regional/money.h"
#include "support/namedlocales.h"

#include <QTest>

#include <limits>
#include <optional>

using namespace sorvanti;
using namespace sorvanti::regional;
using namespace Qt::StringLiterals;
using sorvanti::test::localeSettings;

namespace {

// Numbers of one locale and money of another, as a session may set them.
const QByteArray kEnglishNumbersBrazilianMoney("LANG=en_US.UTF-8;LC_MONETARY=pt_BR.UTF-8");
// The mirror of the pair above. LC_MONETARY overrides LANG for money only, so a formatter that
// took its separator or symbol from the wrong category would pass rows with one plain locale and
// fail on one of these two.
const QByteArray kBrazilianNumbersEnglishMoney("LANG=pt_BR.UTF-8;LC_MONETARY=en_US.UTF-8");

// Hand-made conventions for the placement rules: "$", "-", no grouping.
FormatSettings plainDollars()
{
    // Only the fields below are overridden. Sign position, symbol side and spacing keep the
    // defaults of FormatSettings until a test sets them, as currencyPlacement() does.
    FormatSettings fs;
    fs.currencyDecimals = 2;
    // The numbers' separator is a single character, while the money's separators are strings and
    // can be empty or longer. Both are a point here, so these settings cannot show which of the
    // two a function reads.
    fs.decimalSeparator = QLatin1Char('.');
    fs.monetaryDecimalSeparator = QStringLiteral(".");
    fs.monetaryThousandsSeparator.clear();
    fs.monetaryGrouping.clear();
    fs.currencySymbol = QStringLiteral("$");
    // Empty, so a positive amount shows no sign. This is why a positive text in the placement
    // table can have one space less than its negative twin.
    fs.positiveSign.clear();
    fs.negativeSign = QStringLiteral("-");
    return fs;
}

} // namespace

// Checks currencyText(), fixedText() and parseDecimal() through Qt Test tables. Each slot ending
// in _data fills a table, and the slot of the same name without that ending runs once per row. The
// last pair chains fixedText() into parseDecimal() to show that a value survives the trip through
// the editor.
class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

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
};

void TestMoney::initTestCase()
{
    // Qt Test runs initTestCase() once ahead of the other slots and skips them if it fails, so a
    // problem with the locales shows up here and not as many wrong texts later.
    test::requireNamedLocales();
}

void TestMoney::currencyText_data()
{
    // Each row must stream its values in the order of these columns and with exactly these types,
    // and QFETCH must use the same names. That is why the rows wrap literals in qint64(): a bare
    // int would not match the column.
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<qint64>("scaled");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("expected");

    const QByteArray pt("pt_BR.UTF-8"), en("en_US.UTF-8"), de("de_DE.UTF-8"), c("C");
    // The limit is on digits, not on the type: this value has fifteen, and one more unit makes
    // sixteen, which still fits easily in qint64 but must give the overflow text.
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
    // The smallest qint64 has no positive counterpart, so code that took its absolute value by
    // plain negation would overflow. The row expects the ordinary overflow text.
    QTest::newRow("pt_BR int64 min") << pt << std::numeric_limits<qint64>::min() << 2 << u"BCD overflow"_s;
    // 12345 at scale 3 is 12.345. The third decimal is a half, which goes away from zero to 12.35,
    // while 12.344 in the next row falls to 12.34.
    QTest::newRow("pt_BR scale 3 rounds up") << pt << qint64(12345) << 3 << u"R$ 12,35"_s;
    QTest::newRow("pt_BR scale 3 rounds down") << pt << qint64(12344) << 3 << u"R$ 12,34"_s;
    // 999.995 rounds to 1000.00 and gains a digit, so the groups must be cut after rounding.
    // Grouping first would miss the thousands separator.
    QTest::newRow("pt_BR scale 3 carries") << pt << qint64(999995) << 3 << u"R$ 1.000,00"_s;
    QTest::newRow("pt_BR -0.005 away from zero") << pt << qint64(-5) << 3 << u"-R$ 0,01"_s;
    // The sign is settled on the rounded value: -0.004 becomes zero and loses its minus, whereas
    // -0.005 above becomes -0.01 and keeps it.
    QTest::newRow("pt_BR -0.004 rounds to unsigned 0") << pt << qint64(-4) << 3 << u"R$ 0,00"_s;
    QTest::newRow("pt_BR scale 0 padded") << pt << qint64(7) << 0 << u"R$ 7,00"_s;
    // 18 is the largest scale accepted. Ten to the 18th still fits in qint64, ten to the 19th does
    // not, and the next two rows expect overflow text for 19 and for a negative scale.
    QTest::newRow("pt_BR scale 18") << pt << qint64(5) << 18 << u"R$ 0,00"_s;
    QTest::newRow("pt_BR scale 19") << pt << qint64(5) << 19 << u"BCD overflow"_s;
    QTest::newRow("pt_BR negative scale") << pt << qint64(5) << -1 << u"BCD overflow"_s;

    QTest::newRow("en_US positive") << en << qint64(123450) << 2 << u"$1,234.50"_s;
    QTest::newRow("en_US negative") << en << qint64(-123450) << 2 << u"-$1,234.50"_s;
    QTest::newRow("en_US zero") << en << qint64(0) << 2 << u"$0.00"_s;
    QTest::newRow("en_US millions") << en << qint64(123456789) << 2 << u"$1,234,567.89"_s;
    QTest::newRow("en_US largest") << en << max << 2 << u"$9,999,999,999,999.99"_s;

    // In this locale the symbol follows the number after a space, but the minus still leads the
    // whole text.
    QTest::newRow("de_DE positive") << de << qint64(123450) << 2 << u"1.234,50"_s + euro;
    QTest::newRow("de_DE negative") << de << qint64(-123450) << 2 << u"-1.234,50"_s + euro;

    // Money follows LC_MONETARY alone.
    const QByteArray enPt = kEnglishNumbersBrazilianMoney, ptEn = kBrazilianNumbersEnglishMoney;
    QTest::newRow("en_US numbers, pt_BR money") << enPt << qint64(123450) << 2 << u"R$ 1.234,50"_s;
    QTest::newRow("en_US numbers, pt_BR money, negative") << enPt << qint64(-123450) << 2 << u"-R$ 1.234,50"_s;
    QTest::newRow("pt_BR numbers, en_US money") << ptEn << qint64(123450) << 2 << u"$1,234.50"_s;

    // C: no decimals, no symbol, no grouping; the sign still shows.
    QTest::newRow("C positive") << c << qint64(123450) << 2 << u"1235"_s;
    QTest::newRow("C negative") << c << qint64(-123450) << 2 << u"-1235"_s;
    QTest::newRow("C zero") << c << qint64(0) << 2 << u"0"_s;
    QTest::newRow("C 1.49") << c << qint64(149) << 2 << u"1"_s;
    QTest::newRow("C -1.50") << c << qint64(-150) << 2 << u"-2"_s;
    QTest::newRow("C -0.49 unsigned") << c << qint64(-49) << 2 << u"0"_s;
    // 9999999999999.99 rounds up to a whole number of fourteen digits, which is accepted.
    QTest::newRow("C largest carries") << c << max << 2 << u"10000000000000"_s;
    // The digit limit applies to the scaled value as passed in. Rounded to no decimals this amount
    // would need only fourteen digits, yet its sixteen scaled digits are refused.
    QTest::newRow("C 16 digits") << c << max + 1 << 2 << u"BCD overflow"_s;
}

void TestMoney::currencyText()
{
    QFETCH(QByteArray, locale);
    QFETCH(qint64, scaled);
    QFETCH(int, scale);
    QFETCH(QString, expected);
    // The full qualification is needed: inside the class the plain name finds the test slot, which
    // hides the free function.
    QCOMPARE(sorvanti::regional::currencyText(Decimal{scaled, scale}, localeSettings(locale)), expected);
}

void TestMoney::currencyPlacement_data()
{
    QTest::addColumn<bool>("precedes");
    QTest::addColumn<int>("sepBySpace");
    QTest::addColumn<int>("signPosition");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("negative");
    QTest::addColumn<QString>("positive");

    const QString dollar = QStringLiteral("$");
    // From the rows, sep 0 adds no space, 1 parts the symbol from the number, and 2 parts the sign
    // from its neighbour. Position 0 means parentheses, 1 a sign before everything, 2 after
    // everything, 3 just before the symbol and 4 just after it.
    auto row = [&](bool p, int sep, int posn, const char* neg, const char* pos) {
        QTest::addRow("%s sep%d posn%d", p ? "before" : "after", sep, posn)
            << p << sep << posn << dollar << QString::fromUtf8(neg) << QString::fromUtf8(pos);
    };
    // With an empty positive sign, a space that parts the sign goes too.
    row(true, 0, 0, "($1234.50)", "($1234.50)");
    // Parentheses take the place of a sign string, so the positive amount gets them too when its
    // position is 0. The space of sep 1 stays inside, between symbol and number.
    row(true, 1, 0, "($ 1234.50)", "($ 1234.50)");
    row(true, 2, 0, "($1234.50)", "($1234.50)");
    row(true, 0, 1, "-$1234.50", "$1234.50");
    row(true, 1, 1, "-$ 1234.50", "$ 1234.50");
    row(true, 2, 1, "- $1234.50", "$1234.50");
    row(true, 0, 2, "$1234.50-", "$1234.50");
    row(true, 1, 2, "$ 1234.50-", "$ 1234.50");
    // Sign and symbol are not neighbours here, so the space of sep 2 falls between the number and
    // the trailing minus. With the empty positive sign it disappears and leaves no trailing blank.
    row(true, 2, 2, "$1234.50 -", "$1234.50");
    row(true, 1, 3, "-$ 1234.50", "$ 1234.50");
    row(true, 2, 3, "- $1234.50", "$1234.50");
    row(true, 0, 4, "$-1234.50", "$1234.50");
    // With position 4 the sign sticks to the symbol, so the space of sep 1 comes after the pair:
    // "$- 1234.50". With sep 2 in the next row it moves between the two: "$ -1234.50".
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

    // These rows ask for a space between symbol and number, but with an empty symbol there is
    // nothing to part, so no stray blank may remain.
    QTest::newRow("no symbol, sign before") << true << 1 << 1 << QString() << u"-1234.50"_s << u"1234.50"_s;
    QTest::newRow("no symbol, sign after") << true << 1 << 2 << QString() << u"1234.50-"_s << u"1234.50"_s;
    QTest::newRow("no symbol, parentheses") << true << 1 << 0 << QString() << u"(1234.50)"_s << u"(1234.50)"_s;
}

void TestMoney::currencyPlacement()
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
    // Positive and negative fields get the same values, so the two expected texts of a row differ
    // only through the sign strings.
    fs.positiveSignPosition = fs.negativeSignPosition = signPosition;
    QCOMPARE(sorvanti::regional::currencyText(Decimal{-123450, 2}, fs), negative);
    QCOMPARE(sorvanti::regional::currencyText(Decimal{123450, 2}, fs), positive);
}

void TestMoney::currencyGrouping_data()
{
    QTest::addColumn<QString>("grouping");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<qint64>("whole");
    QTest::addColumn<QString>("expected");

    // A grouping string holds group sizes as character codes, not as digit characters. They are
    // read from the right end of the number, and the last size repeats.
    const QString threes(QChar(3));
    QTest::newRow("threes repeat") << threes << u","_s << qint64(123456789012345) << u"123,456,789,012,345"_s;
    QTest::newRow("short number") << threes << u","_s << qint64(123) << u"123"_s;
    QTest::newRow("one digit past a group") << threes << u","_s << qint64(1234) << u"1,234"_s;
    // 123456789 first gives up 789, then the size 2 repeats: 56, 34, 12.
    QTest::newRow("three then twos") << QString(QChar(3)) + QChar(2) << u","_s << qint64(123456789)
                                     << u"12,34,56,789"_s;
    // The code 0x7F stops grouping instead of giving a size: 789 is cut off and the other six
    // digits stay together. 0xFF in the next row does the same from the start.
    QTest::newRow("one group then none") << QString(QChar(3)) + QChar(0x7F) << u","_s << qint64(123456789)
                                         << u"123456,789"_s;
    QTest::newRow("no grouping at all") << QString(QChar(0xFF)) << u","_s << qint64(123456789) << u"123456789"_s;
    QTest::newRow("empty grouping") << QString() << u","_s << qint64(123456789) << u"123456789"_s;
    QTest::newRow("no separator") << threes << QString() << qint64(123456789) << u"123456789"_s;
    QTest::newRow("narrow no-break space")
        << threes << QString(QChar(0x202F)) << qint64(1234567) << QStringLiteral("1\u202F234\u202F567");
}

void TestMoney::currencyGrouping()
{
    QFETCH(QString, grouping);
    QFETCH(QString, separator);
    QFETCH(qint64, whole);
    QFETCH(QString, expected);

    FormatSettings fs = plainDollars();
    // With scale 0 and no decimals the text is only the whole part, so grouping is seen without
    // rounding or a separator for decimals.
    fs.currencyDecimals = 0;
    fs.currencySymbol.clear();
    fs.monetaryGrouping = grouping;
    fs.monetaryThousandsSeparator = separator;
    QCOMPARE(sorvanti::regional::currencyText(Decimal{whole, 0}, fs), expected);
    // The negative run shows that the sign is not counted as a digit: -123 must not become
    // "-,123". It relies on the default sign position putting the minus in front.
    QCOMPARE(sorvanti::regional::currencyText(Decimal{-whole, 0}, fs), QLatin1Char('-') + expected);
}

void TestMoney::fixedText_data()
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
    // All nineteen digits must come out, although this value cannot be negated in qint64.
    // currencyText() refuses the same input.
    QTest::newRow("pt_BR int64 min") << pt << std::numeric_limits<qint64>::min() << 2 << u"-92233720368547758,08"_s;
    // A scale out of range is refused here as well, so the overflow text is still possible even
    // though large values are not limited to fifteen digits.
    QTest::newRow("pt_BR bad scale") << pt << qint64(1) << 40 << u"BCD overflow"_s;
    QTest::newRow("en_US positive") << en << qint64(123456789) << 2 << u"1234567.89"_s;
    QTest::newRow("en_US negative") << en << qint64(-5) << 2 << u"-0.05"_s;
    QTest::newRow("C positive") << c << qint64(123450) << 2 << u"1235"_s;
    QTest::newRow("C negative") << c << qint64(-123450) << 2 << u"-1235"_s;
    QTest::newRow("C zero") << c << qint64(0) << 2 << u"0"_s;
    // The separator is the numbers', the decimals the money's.
    QTest::newRow("en_US numbers, pt_BR money")
        << kEnglishNumbersBrazilianMoney << qint64(-123450) << 2 << u"-1234.50"_s;
    QTest::newRow("pt_BR numbers, en_US money") << kBrazilianNumbersEnglishMoney << qint64(123450) << 2 << u"1234,50"_s;
    // The money locale has no decimals, so 1234.50 rounds to 1235 and the numbers' comma is not
    // used at all.
    QTest::newRow("pt_BR numbers, C money")
        << QByteArray("LANG=pt_BR.UTF-8;LC_MONETARY=C") << qint64(123450) << 2 << u"1235"_s;
}

void TestMoney::fixedText()
{
    QFETCH(QByteArray, locale);
    QFETCH(qint64, scaled);
    QFETCH(int, scale);
    QFETCH(QString, expected);
    QCOMPARE(sorvanti::regional::fixedText(Decimal{scaled, scale}, localeSettings(locale)), expected);
}

void TestMoney::parseDecimal_data()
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
    // The zero only fills the column. parseDecimal() compares the scaled value just when a result
    // came back, so it is not looked at for these rows.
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
    // Rounding looks at the first dropped digit, here 4, so the nines behind it must not carry
    // upward step by step.
    ok("pt_BR below half", pt, u"0,0049999"_s, 2, 0);
    ok("pt_BR third decimal", pt, u"1,239"_s, 2, 124);
    ok("pt_BR long tail", pt, u"1,00000000000000000000000000001"_s, 2, 100);
    ok("pt_BR largest", pt, u"9999999999999,99"_s, 2, 999999999999999);
    ok("pt_BR smallest", pt, u"-9999999999999,99"_s, 2, -999999999999999);
    // Leading zeros do not count toward the fifteen digits. A check on text length alone would
    // wrongly refuse this.
    ok("pt_BR leading zeros", pt, u"0000000000000000000001"_s, 2, 100);
    ok("pt_BR scale 0 rounds", pt, u"2,5"_s, 0, 3);
    ok("pt_BR scale 0 negative rounds", pt, u"-2,5"_s, 0, -3);
    ok("pt_BR scale 3", pt, u"1,2345"_s, 3, 1235);
    ok("pt_BR scale 15", pt, u"0,123456789012345"_s, 15, 123456789012345);
    ok("pt_BR no-break space around", pt, u"\u00A012,5\u00A0"_s, 2, 1250);
    ok("en_US plain", en, u"1234.50"_s, 2, 123450);
    ok("C plain", c, u"-1234.5"_s, 2, -123450);
    ok("en_US numbers, pt_BR money", kEnglishNumbersBrazilianMoney, u"1234.50"_s, 2, 123450);

    bad("pt_BR empty", pt, QString(), 2);
    bad("pt_BR blanks", pt, u"   "_s, 2);
    bad("pt_BR letters", pt, u"abc"_s, 2);
    bad("pt_BR trailing letter", pt, u"12a"_s, 2);
    bad("pt_BR exponent", pt, u"1e3"_s, 2);
    // Grouped text is refused, so what currencyText() shows cannot be read back. The editor has to
    // be filled from fixedText().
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
    // Qt's QChar::isDigit() is true for these characters as well, so the parser must test for 0 to
    // 9 itself.
    bad("pt_BR arabic-indic digits", pt, u"\u0661\u0662"_s, 2);
    bad("pt_BR fullwidth digit", pt, u"\uFF15"_s, 2);
    bad("pt_BR unicode minus", pt, u"\u22125"_s, 2);
    // Fourteen digits typed at scale 2 become sixteen once the two decimals are added, so the
    // limit is on the scaled result.
    bad("pt_BR 14 integer digits", pt, u"99999999999999"_s, 2);
    bad("pt_BR 16 integer digits", pt, u"1234567890123456"_s, 0);
    // The typed digits round up to 10000000000000.00, which is sixteen scaled digits. The limit
    // must therefore be checked after the carry too.
    bad("pt_BR rounding carries past 15", pt, u"9999999999999,995"_s, 2);
    bad("pt_BR huge", pt, QString(5000, QLatin1Char('9')), 2);
    // 1.5 at scale 18 would fit in qint64, but it needs nineteen digits.
    bad("pt_BR scale too big for digits", pt, u"1,5"_s, 18);
    bad("pt_BR scale 19", pt, u"1"_s, 19);
    bad("pt_BR negative scale", pt, u"1"_s, -1);
    // The _s literal takes its length from the array, so the string really holds two characters,
    // the digit and a NUL.
    bad("pt_BR NUL", pt, QString(u"1\0"_s), 2);
    bad("en_US comma", en, u"1234,50"_s, 2);
    bad("en_US numbers, pt_BR money: the money's separator", kEnglishNumbersBrazilianMoney, u"1234,50"_s, 2);
}

void TestMoney::parseDecimal()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, text);
    QFETCH(int, scale);
    QFETCH(bool, valid);
    QFETCH(qint64, scaled);

    const std::optional<Decimal> d = sorvanti::regional::parseDecimal(text, scale, localeSettings(locale));
    // Compared first, so a wrongly accepted or refused text fails here. The check below then skips
    // rows that rightly have no value.
    QCOMPARE(d.has_value(), valid);
    if (d) {
        QCOMPARE(d->scaled, scaled);
        // The result carries the requested scale, not the number of decimals typed: "1234,5" at
        // scale 2 gives 123450 with scale 2.
        QCOMPARE(d->scale, scale);
    }
}

void TestMoney::decimalRoundTrip_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<qint64>("scaled");

    // C is left out because its money has no decimals: fixedText() would turn 1234.50 into 1235
    // and the cents could not come back.
    for (const QByteArray& loc : {QByteArray("pt_BR.UTF-8"), QByteArray("en_US.UTF-8"), QByteArray("de_DE.UTF-8"),
                                  kEnglishNumbersBrazilianMoney, kBrazilianNumbersEnglishMoney}) {
        // The values cover zero, single cents of both signs, the last amount below one unit, and
        // both ends of the fifteen-digit range that parseDecimal() accepts.
        for (qint64 v : {qint64(0), qint64(1), qint64(-1), qint64(99), qint64(-100), qint64(123450),
                         qint64(999999999999999), qint64(-999999999999999)})
            QTest::addRow("%s %lld", loc.constData(), static_cast<long long>(v)) << loc << v;
    }
}

void TestMoney::decimalRoundTrip()
{
    // The grid puts the edit form into the editor and reads it back on post.
    QFETCH(QByteArray, locale);
    QFETCH(qint64, scaled);
    // One settings object serves both directions, because the text can be read back only with the
    // decimal separator it was written with.
    const FormatSettings fs = localeSettings(locale);
    const QString text = sorvanti::regional::fixedText(Decimal{scaled, 2}, fs);
    const std::optional<Decimal> back = sorvanti::regional::parseDecimal(text, 2, fs);
    // Stops the row before the empty optional is dereferenced, and prints the text that could not
    // be read.
    QVERIFY2(back.has_value(), qPrintable(text));
    QCOMPARE(back->scaled, scaled);
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
