// Rows as tab-separated text: each field as the table's edit text gives
// it, an amount exact at its scale (the copy writes amounts its own way for
// speed), quoted where a spreadsheet needs it and never read as a formula,
// under the locales the program meets; read back by a real spreadsheet
// where the machine has one.

#include "payments/paymentcopy.h"
#include "payments/paymentmodel.h"
#include "regional/dates.h"
#include "regional/money.h"
#include "support/formulacases.h"
#include "support/modelfields.h"
#include "support/spreadsheets.h"
#include "support/testenv.h"

#include <QTest>

#include <array>
#include <cstring>
#include <map>

using namespace sorvanti;
using namespace sorvanti::payments;
using sorvanti::test::LocaleScope;

namespace {

// The order here is the order of the copied fields, and the header lines expected below follow it.
constexpr std::array<int, 4> kColumns = {IdPagamentos, Nome, Data, Valor};

// The fields of a line, unquoted as a spreadsheet reads them.
QStringList readLine(const QString& text, qsizetype& at)
{
    // at is both input and output: it starts at the line's first character and is left just after
    // its line feed, so repeated calls walk through the whole text.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (; at < text.size(); ++at) {
        const QChar c = text[at];
        // Inside quotes, tabs and line breaks are ordinary text. Only a quote is special there.
        if (quoted) {
            // A doubled quote stands for one quote, and the extra step skips its second half. In
            // "DIZ ""OI""" the last three quotes are such a pair followed by the closing one,
            // which gives DIZ "OI".
            if (c == u'"' && at + 1 < text.size() && text[at + 1] == u'"') {
                field += c;
                ++at;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty()) {
            // A quote opens a quoted field only where nothing has been collected yet; further on
            // it is part of the text.
            quoted = true;
        } else if (c == u'\t') {
            fields << field;
            field.clear();
        } else if (c == u'\n') {
            // The break skips the loop's own increment, so the line feed is stepped over here.
            // Without this the next call would start on it and return a single empty field.
            ++at;
            break;
        } else {
            field += c;
        }
    }
    // The last field has no tab after it and is added here. An empty line therefore gives one
    // empty field, not an empty list.
    fields << field;
    return fields;
}

/// An amount's exact text by the general way: the edit form at as many
/// currency decimals as the value has.
QString exactText(Decimal value, regional::FormatSettings fs)
{
    // fs is a copy, so the caller's settings stay as they are. With as many decimals as the scale
    // nothing is rounded: 125721 at scale 2 stays 1257.21 even where the currency would show 1257.
    fs.currencyDecimals = value.scale;
    return regional::fixedText(value, fs);
}

} // namespace

class TestPaymentCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::requireLocales({"pt_BR.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8"}); }

    // Every field is the table's edit text, but the amount, which keeps all
    // its decimals also where the currency has none (ja_JP, C), and the
    // date, in a form spreadsheets read also where the grid's is not one
    // (C's two-digit year, ja_JP's).
    void fieldsAreTheEditTexts_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<int>("scale");
        for (const char* locale :
             {"pt_BR.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8", "C", "LANG=en_US.UTF-8;LC_MONETARY=pt_BR.UTF-8"}) {
            for (int scale : {2, 0, 4}) {
                QTest::addRow("%s, VALOR at %d decimals", locale, scale) << QByteArray(locale) << scale;
            }
        }
    }

    void fieldsAreTheEditTexts()
    {
        QFETCH(QByteArray, locale);
        QFETCH(int, scale);
        LocaleScope scope(locale);
        PaymentRows rows(scale);
        const std::int64_t values[] = {0,
                                       1,
                                       -1,
                                       5,
                                       -5,
                                       123456,
                                       -123456,
                                       999999999999999,
                                       -999999999999999,
                                       std::numeric_limits<std::int64_t>::max(),
                                       std::numeric_limits<std::int64_t>::min() + 1};
        int id = 1;
        for (const std::int64_t v : values) {
            rows.appendRow(0, id, 1, 60000 + id, v, "ANA");
            ++id;
        }
        rows.appendRow(PaymentRows::NullMask((1u << Data) | (1u << Valor)), id++, 1, 0, 0, "ANA");
        rows.appendRow(0, -7, 1, 1, 0, "A\tB");
        rows.appendRow(0, id++, 1, 60000, 1, "DIZ \"OI\"");
        rows.appendRow(PaymentRows::NullMask(1u << Nome), id++, 1, 60001, 1, {});
        rows.appendRow(0, id++, 1, 60002, 2, "LINHA\r\nDOIS");
        PaymentModel table;
        table.setFormatSettings(regional::FormatSettings::fromEnvironment());
        table.setRows(std::move(rows));

        const QString text = copyRows(table, kColumns, 0, table.rowCount());
        QVERIFY(text.endsWith(u'\n'));
        qsizetype at = 0;
        QCOMPARE(readLine(text, at), (QStringList{"ID_PAGAMENTOS", "NOME", "DATA", "VALOR"}));
        for (int row = 0; row < table.rowCount(); ++row) {
            QStringList expected;
            for (int column : kColumns) {
                const Cell cell = test::fieldValue(table, row, column);
                if (column == Valor && std::holds_alternative<Decimal>(cell))
                    expected << exactText(std::get<Decimal>(cell), table.formatSettings());
                else if (column == Data && std::holds_alternative<QDate>(cell))
                    expected << regional::copiedDateText(std::get<QDate>(cell), table.formatSettings());
                else
                    expected << test::fieldText(table, row, column);
            }
            QCOMPARE(readLine(text, at), expected);
        }
        QCOMPARE(at, text.size());
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "ANA SILVA"
                               << "ANA SILVA";
        // An empty text stays empty and is not written as a pair of quotes.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("tab") << "A\tB"
                             << "\"A\tB\"";
        QTest::newRow("line feed") << "A\nB"
                                   << "\"A\nB\"";
        // A carriage return alone is enough to need quotes, just as a line feed is.
        QTest::newRow("carriage return") << "A\rB"
                                         << "\"A\rB\"";
        QTest::newRow("quotes") << "DIZ \"OI\""
                                << "\"DIZ \"\"OI\"\"\"";
        // The single quote is doubled and then enclosed, which makes four.
        QTest::newRow("quote alone") << "\""
                                     << "\"\"\"\"";
        // Only the tab parts fields in this format, so the separators of other formats pass
        // without quotes.
        QTest::newRow("comma and semicolon need none") << "A, B; C"
                                                       << "A, B; C";
    }

    void quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        // Compared as written, without readLine(), so needless quotes would fail here although
        // they read back the same.
        QCOMPARE(tsvField(text), field);
    }

    // A text a spreadsheet would run as a formula gets an apostrophe first
    // (inside the quotes, where it needs them); one that only holds such a
    // character elsewhere stays as it is.
    void formulas_data() { test::addFormulaRows(); }

    // The rows come from the shared helper, which has to name its columns text and field for these
    // fetches to work.
    void formulas()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(tsvField(text), field);
    }

    // An amount exact to its last decimal, with the locale's separator,
    // whatever the currency's decimals.
    void amounts_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<qint64>("scaled");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("field");
        for (const char* locale : {"ja_JP.UTF-8", "C", "pt_BR.UTF-8"}) {
            // Compares the characters; == on two const char pointers would compare addresses.
            const bool comma = std::strcmp(locale, "pt_BR.UTF-8") == 0;
            // Expected texts are written once with a point, which becomes a comma for pt_BR. The
            // rows with scale 0 have no separator and do without it.
            const auto sep = [comma](const char* text) {
                return comma ? QString::fromLatin1(text).replace(QLatin1Char('.'), QLatin1Char(',')) : text;
            };
            QTest::addRow("%s, 1257.21", locale) << QByteArray(locale) << qint64(125721) << 2 << sep("1257.21");
            QTest::addRow("%s, -0.50", locale) << QByteArray(locale) << qint64(-50) << 2 << sep("-0.50");
            QTest::addRow("%s, 0.01", locale) << QByteArray(locale) << qint64(1) << 2 << sep("0.01");
            QTest::addRow("%s, -0.01", locale) << QByteArray(locale) << qint64(-1) << 2 << sep("-0.01");
            QTest::addRow("%s, 1234567.89", locale)
                << QByteArray(locale) << qint64(123456789) << 2 << sep("1234567.89");
            QTest::addRow("%s, zero", locale) << QByteArray(locale) << qint64(0) << 2 << sep("0.00");
            QTest::addRow("%s, the column's largest", locale)
                << QByteArray(locale) << qint64(999999999999999) << 2 << sep("9999999999999.99");
            QTest::addRow("%s, scale 0", locale) << QByteArray(locale) << qint64(-7) << 0 << "-7";
            // 50 at scale 4 is 0.0050: zeros are filled in after the separator, and the trailing
            // one is kept because it belongs to the scale.
            QTest::addRow("%s, scale 4", locale) << QByteArray(locale) << qint64(50) << 4 << sep("0.0050");
        }
    }

    void amounts()
    {
        QFETCH(QByteArray, locale);
        QFETCH(qint64, scaled);
        QFETCH(int, scale);
        QFETCH(QString, field);
        QCOMPARE(amountField(Decimal{scaled, scale}, regional::FormatSettings::fromLocaleName(locale.constData())),
                 field);
    }

    // What the copy writes, read through a real spreadsheet's text import
    // under the same locale: names arrive as the same text and never as a
    // formula or a number; amounts as the same numbers, cents included.
    void readBySpreadsheet_data()
    {
        // One locale writes a decimal comma, and the other has a currency without decimals, where
        // cents would be the first thing lost.
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("pt_BR") << QByteArray("pt_BR.UTF-8");
        QTest::newRow("ja_JP") << QByteArray("ja_JP.UTF-8");
    }

    void readBySpreadsheet()
    {
        QFETCH(QByteArray, locale);
        if (const QString missing = test::spreadsheetMissing(test::Spreadsheet::Gnumeric); !missing.isEmpty()) {
            if (test::inCi())
                QFAIL(qPrintable(missing + QStringLiteral(": tools/install-deps.sh test installs it")));
            QSKIP(qPrintable(missing));
        }
        const QStringList names = {QStringLiteral("=1+1"),       QStringLiteral("=HYPERLINK(\"http://x\";\"y\")"),
                                   QStringLiteral("=SOMA(1;2)"), QStringLiteral("+5"),
                                   QStringLiteral("-2+3"),       QStringLiteral("@SOMA(1;2)"),
                                   QStringLiteral(" =1+1"),      QStringLiteral("\t=1+1"),
                                   QStringLiteral("\n=1+1"),     QStringLiteral("JOÃO \"ZÉ\" DA SILVA"),
                                   QStringLiteral("ANA-MARIA")};
        const std::int64_t values[] = {125721, -50, 1, 123456789, 0, -1, 999999999999999, 5, 10, 20, 30};
        const regional::FormatSettings fs = regional::FormatSettings::fromLocaleName(locale.constData());
        QString text = QStringLiteral("NOME\tVALOR\n");
        for (qsizetype i = 0; i < names.size(); ++i)
            text += tsvField(names[i]) + u'\t' + amountField(Decimal{values[i], 2}, fs) + u'\n';

        QString error;
        const auto sheets = test::readBySpreadsheet(test::Spreadsheet::Gnumeric, {text}, locale, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const test::Sheet& cells = sheets.front();
        for (qsizetype i = 0; i < names.size(); ++i) {
            const int row = int(i) + 1;
            const auto name = cells.find({row, 0});
            QVERIFY2(name != cells.end(), qPrintable(names[i]));
            QVERIFY2(name->second.kind == test::SheetCell::Kind::Text,
                     qPrintable(names[i] + QStringLiteral(" read as ") + test::kindName(name->second.kind)
                                + QStringLiteral(": ") + name->second.content));
            QCOMPARE(name->second.content, names[i]);
            const auto value = cells.find({row, 1});
            QVERIFY(value != cells.end());
            QCOMPARE(value->second.kind, test::SheetCell::Kind::Number);
            QCOMPARE(QString::number(value->second.content.toDouble(), 'f', 2),
                     exactText(Decimal{values[i], 2}, regional::FormatSettings()));
        }
    }

    // The row being edited gives its pending values; a range is cut to the rows there are.
    void pendingRowAndRange()
    {
        LocaleScope scope("pt_BR.UTF-8");
        PaymentRows rows(2);
        rows.appendRow(0, 1, 1, 60000, 150, "ANA");
        rows.appendRow(0, 2, 1, 60000, 250, "ANA");
        rows.appendRow(0, 3, 1, 60000, 350, "ANA");
        PaymentModel table;
        table.setFormatSettings(regional::FormatSettings::fromEnvironment());
        table.setRows(std::move(rows));
        QVERIFY(test::setField(table, 1, Nome, QStringLiteral("BIA")));
        QVERIFY(test::setField(table, 1, Valor, QStringLiteral("9,99")));
        QCOMPARE(table.editedRow(), 1);
        const QString text = copyRows(table, kColumns, 0, 100);
        const QString date = test::fieldText(table, 0, Data);
        QCOMPARE(text, QStringLiteral(
                           "ID_PAGAMENTOS\tNOME\tDATA\tVALOR\n1\tANA\t%1\t1,50\n2\tBIA\t%1\t9,99\n3\tANA\t%1\t3,50\n")
                           .arg(date));
        QCOMPARE(table.editedRow(), 1);
        QCOMPARE(table.totalText(), QStringLiteral("7,50"));
        QCOMPARE(copyRows(table, kColumns, 2, 1),
                 QStringLiteral("ID_PAGAMENTOS\tNOME\tDATA\tVALOR\n3\tANA\t%1\t3,50\n").arg(date));
        QCOMPARE(copyRows(table, kColumns, 5, 1), QStringLiteral("ID_PAGAMENTOS\tNOME\tDATA\tVALOR\n"));
    }
};

QTEST_GUILESS_MAIN(TestPaymentCopy)
#include "tst_paymentcopy.moc"
