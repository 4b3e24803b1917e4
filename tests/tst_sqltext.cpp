// The payments query as it is sent, the search pattern built from the typed
// text, and the refusal of a character the database cannot take.

#include "core/exceptions.h"
#include "payments/paymentsearch.h"
#include "support/refusedtextcases.h"

#include <QTest>

using namespace sorvanti::payments;

class TestSqlText : public QObject
{
    Q_OBJECT

private slots:
    void paymentsQueryAsSent()
    {
        // The pattern travels as a text as long as a message can carry, so a
        // pattern longer than the 30-character column is not refused.
        QCOMPARE(paymentQueryText(),
                 QStringLiteral(
                     "SELECT * FROM  PAGAMENTOS INNER JOIN CLIENTES\nON\nPAGAMENTOS.ID_CLIENTE = CLIENTES.ID\nWHERE\n"
                     "NOME LIKE CAST(? AS VARCHAR(32765) CHARACTER SET WIN1252)"));
    }

    void searchPattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("empty") << ""
                               << "%%";
        // A null QString, unlike the empty one above, must still become the two wildcards, since
        // %% is what finds every name.
        QTest::newRow("null") << QString() << "%%";
        QTest::newRow("blanks kept") << " ANA  "
                                     << "% ANA  %";
        // Typed % and _ keep their meaning in LIKE: nothing is escaped, the text only gains a % at
        // each end.
        QTest::newRow("wildcards kept") << "A%_B"
                                        << "%A%_B%";
        QTest::newRow("quotes untouched") << "O'NEIL \"X\""
                                          << "%O'NEIL \"X\"%";
        QTest::newRow("case untouched") << "ana"
                                        << "%ana%";
        QTest::newRow("a control character")
            << QString(QChar(1)) << QString(QLatin1Char('%') + QChar(1) + QLatin1Char('%'));
    }

    void searchPattern()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        // Qualified because the slot of the same name hides the function inside this class.
        QCOMPARE(sorvanti::payments::searchPattern(text), pattern);
    }

    void characterTheDatabaseCannotTake_data()
    {
        sorvanti::test::addRefusedTextRows();
        QTest::newRow("plain") << "%JOÃO DA SILVA%"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("WIN1252's own upper half") << "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"
                                                  << "";
        QTest::newRow("the codes WIN1252 leaves unused") << QString(QChar(0x81)) + QChar(0x8D) + QChar(0x9D) << "";
    }

    // The message names the first such character, whole; a text WIN1252
    // holds passes.
    void characterTheDatabaseCannotTake()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QString message;
        try {
            checkSearchPattern(text);
        } catch (const sorvanti::DatabaseError& e) {
            message = e.message();
        }
        QCOMPARE(message, first.isEmpty() ? QString() : sorvanti::test::refusedTextMessage(first));
    }
};

QTEST_APPLESS_MAIN(TestSqlText)
#include "tst_sqltext.moc"
