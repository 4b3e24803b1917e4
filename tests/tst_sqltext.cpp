// Parameter markers in statement text, the payments query as it is sent, and
// the search pattern built from the typed text.

#include "payments/paymentsearch.h"

#include <QTest>

using namespace sorvanti::payments;

class TestSqlText : public QObject
{
    Q_OBJECT

private slots:
    void markers_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("the payments query")
            << "SELECT * FROM  PAGAMENTOS INNER JOIN CLIENTES\nON\nPAGAMENTOS.ID_CLIENTE = CLIENTES.ID\nWHERE\nNOME "
               "LIKE :P_ID"
            << "SELECT * FROM  PAGAMENTOS INNER JOIN CLIENTES\nON\nPAGAMENTOS.ID_CLIENTE = CLIENTES.ID\nWHERE\nNOME "
               "LIKE ?"
            << QStringList{"P_ID"};
        QTest::newRow("two markers, digits and underscore") << "a = :x1 AND b = :_y"
                                                            << "a = ? AND b = ?" << QStringList{"x1", "_y"};
        QTest::newRow("doubled colon is one colon") << "SELECT '::' || x::y"
                                                    << "SELECT '::' || x:y" << QStringList{};
        QTest::newRow("inside single quotes") << "WHERE a = ':p' AND b = :q"
                                              << "WHERE a = ':p' AND b = ?" << QStringList{"q"};
        QTest::newRow("doubled quote inside quotes") << "'it''s :p' :q"
                                                     << "'it''s :p' ?" << QStringList{"q"};
        QTest::newRow("inside double quotes") << "SELECT \":p\" FROM t WHERE c = :p"
                                              << "SELECT \":p\" FROM t WHERE c = ?" << QStringList{"p"};
        QTest::newRow("line comment") << "x -- :a\n= :b"
                                      << "x -- :a\n= ?" << QStringList{"b"};
        QTest::newRow("block comment") << "/* :a */ :b /* :c"
                                       << "/* :a */ ? /* :c" << QStringList{"b"};
        QTest::newRow("colon without a name") << "a : b :"
                                              << "a : b :" << QStringList{};
        QTest::newRow("unterminated quote") << "'abc :p"
                                            << "'abc :p" << QStringList{};
        QTest::newRow("accented name") << ":NÚMERO"
                                       << "?" << QStringList{"NÚMERO"};
        QTest::newRow("dollar in a name") << ":A$B+1"
                                          << "?+1" << QStringList{"A$B"};
    }

    void markers()
    {
        QFETCH(QString, sql);
        QFETCH(QString, sent);
        QFETCH(QStringList, names);
        const PreparedText prepared = replaceParameterMarkers(sql);
        QCOMPARE(prepared.text, sent);
        QCOMPARE(prepared.parameterNames, names);
    }

    void markerChosenPerName()
    {
        const PreparedText prepared = replaceParameterMarkers(
            QStringLiteral("NOME LIKE :P_ID AND ID = :N AND ':P_ID' = :P_ID"), [](const QString& name) {
                return name == QLatin1String("P_ID") ? QStringLiteral("CAST(? AS T)") : QStringLiteral("?");
            });
        QCOMPARE(prepared.text, QStringLiteral("NOME LIKE CAST(? AS T) AND ID = ? AND ':P_ID' = CAST(? AS T)"));
        QCOMPARE(prepared.parameterNames, (QStringList{"P_ID", "N", "P_ID"}));
    }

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
        QTest::newRow("null") << QString() << "%%";
        QTest::newRow("blanks kept") << " ANA  "
                                     << "% ANA  %";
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
        QCOMPARE(sorvanti::payments::searchPattern(text), pattern);
    }

    void firstUnencodable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::newRow("plain") << "%JOÃO DA SILVA%"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("WIN1252's own upper half") << "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"
                                                  << "";
        QTest::newRow("the codes WIN1252 leaves unused") << QString(QChar(0x81)) + QChar(0x8D) + QChar(0x9D) << "";
        QTest::newRow("another C1 control") << QString(QChar(0x80)) << QString(QChar(0x80));
        QTest::newRow("snowman") << "ANA ☃ ☃"
                                 << "☃";
        QTest::newRow("emoji: both halves") << "%😀ANA%"
                                            << "😀";
        QTest::newRow("cyrillic") << "АНА"
                                  << "А";
        QTest::newRow("right-to-left mark") << QString(QLatin1String("A")) + QChar(0x200F) << QString(QChar(0x200F));
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + QLatin1Char('A') << QString(QChar(0xD83D));
    }

    void firstUnencodable()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QCOMPARE(sorvanti::payments::firstUnencodable(text), first);
    }
};

QTEST_APPLESS_MAIN(TestSqlText)
#include "tst_sqltext.moc"
