// Rows as tab-separated text: each field as the table's edit text gives
// it (the copy writes amounts its own way for speed), quoted where a
// spreadsheet needs it, under the locales the program meets.

#include "payments/paymentcopy.h"
#include "payments/paymentmodel.h"
#include "support/testenv.h"

#include <QTest>

#include <array>

using namespace sorvanti;
using namespace sorvanti::payments;
using sorvanti::test::LocaleScope;

namespace {

constexpr std::array<int, 4> kColumns = {IdPagamentos, Nome, Data, Valor};

// The fields of a line, unquoted as a spreadsheet reads them.
QStringList readLine(const QString& text, qsizetype& at)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (; at < text.size(); ++at) {
        const QChar c = text[at];
        if (quoted) {
            if (c == u'"' && at + 1 < text.size() && text[at + 1] == u'"') {
                field += c;
                ++at;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty()) {
            quoted = true;
        } else if (c == u'\t') {
            fields << field;
            field.clear();
        } else if (c == u'\n') {
            ++at;
            break;
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

} // namespace

class TestPaymentCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::requireLocales({"pt_BR.UTF-8", "en_US.UTF-8"}); }

    void fieldsAreTheEditTexts_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<int>("scale");
        for (const char* locale : {"pt_BR.UTF-8", "en_US.UTF-8", "C"}) {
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
            for (int column : kColumns)
                expected << table.editText(row, column);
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
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("tab") << "A\tB"
                             << "\"A\tB\"";
        QTest::newRow("line feed") << "A\nB"
                                   << "\"A\nB\"";
        QTest::newRow("carriage return") << "A\rB"
                                         << "\"A\rB\"";
        QTest::newRow("quotes") << "DIZ \"OI\""
                                << "\"DIZ \"\"OI\"\"\"";
        QTest::newRow("quote alone") << "\""
                                     << "\"\"\"\"";
        QTest::newRow("comma and semicolon need none") << "A, B; C"
                                                       << "A, B; C";
    }

    void quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(tsvField(text), field);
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
        QVERIFY(table.setField(1, Nome, QStringLiteral("BIA")));
        QVERIFY(table.setField(1, Valor, QStringLiteral("9,99")));
        QCOMPARE(table.editedRow(), 1);
        const QString text = copyRows(table, kColumns, 0, 100);
        const QString date = table.editText(0, Data);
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
