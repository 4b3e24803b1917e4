// The locale's conventions as the program reads them: from a locale's name and
// from the environment, without touching the process's own locale.

#include "regional/formatsettings.h"
#include "support/testenv.h"

#include <QTest>

#include <clocale>

using namespace sorvanti;
using namespace sorvanti::regional;
using namespace Qt::StringLiterals;

namespace {

FormatSettings localeSettings(const QByteArray& name)
{
    return FormatSettings::fromLocaleName(name.constData());
}

} // namespace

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
};

void TestRegional::initTestCase()
{
    // The named-locale rows need these generated; say so rather than fail obscurely.
    test::requireLocales({"pt_BR.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"});
}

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
    QTest::newRow("pt_BR") << QByteArray("pt_BR.UTF-8") << 2 << QChar(u',') << u","_s << u"."_s << threes << u"R$"_s
                           << true << 1 << 1 << u"-"_s << u"%d/%m/%Y"_s;
    QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << 2 << QChar(u'.') << u"."_s << u","_s << threes << u"$"_s
                           << true << 0 << 1 << u"-"_s << u"%m/%d/%Y"_s;
    QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << 2 << QChar(u',') << u","_s << u"."_s << threes
                           << QString(QChar(0x20AC)) << false << 1 << 1 << u"-"_s << u"%d.%m.%Y"_s;
    // C gives nothing for money: no decimals, no symbol, the defaults for placement.
    QTest::newRow("C") << QByteArray("C") << 0 << QChar(u'.') << u"."_s << QString() << QString() << QString() << true
                       << 0 << 1 << u"-"_s << u"%m/%d/%y"_s;
    QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8") << 0 << QChar(u'.') << u"."_s << QString() << QString()
                             << QString() << true << 0 << 1 << u"-"_s << u"%m/%d/%y"_s;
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
    const test::EnvGuard guard;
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
        const test::EnvGuard guard;
        qputenv("LC_ALL", "de_DE.UTF-8");
        FormatSettings::fromEnvironment();
    }
    QCOMPARE(QByteArray(std::setlocale(LC_ALL, nullptr)), before);
    QCOMPARE(*std::localeconv()->decimal_point, point);
}

QTEST_GUILESS_MAIN(TestRegional)
#include "tst_regional.moc"
