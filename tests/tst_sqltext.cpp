// Parameter markers in statement text, and the parameters bound to them.

#include "dataaccess/params.h"
#include "dataaccess/sqltext.h"

#include <QTest>

using namespace sorvanti;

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
            << "SELECT * FROM  PAGAMENTOS INNER JOIN CLIENTES\nON\nPAGAMENTOS.ID_CLIENTE = CLIENTES.ID\nWHERE\nNOME LIKE :P_ID"
            << "SELECT * FROM  PAGAMENTOS INNER JOIN CLIENTES\nON\nPAGAMENTOS.ID_CLIENTE = CLIENTES.ID\nWHERE\nNOME LIKE ?"
            << QStringList{"P_ID"};
        QTest::newRow("two markers, digits and underscore") << "a = :x1 AND b = :_y" << "a = ? AND b = ?" << QStringList{"x1", "_y"};
        QTest::newRow("doubled colon is one colon") << "SELECT '::' || x::y" << "SELECT '::' || x:y" << QStringList{};
        QTest::newRow("inside single quotes") << "WHERE a = ':p' AND b = :q" << "WHERE a = ':p' AND b = ?" << QStringList{"q"};
        QTest::newRow("doubled quote inside quotes") << "'it''s :p' :q" << "'it''s :p' ?" << QStringList{"q"};
        QTest::newRow("inside double quotes") << "SELECT \":p\" FROM t WHERE c = :p" << "SELECT \":p\" FROM t WHERE c = ?"
                                              << QStringList{"p"};
        QTest::newRow("line comment") << "x -- :a\n= :b" << "x -- :a\n= ?" << QStringList{"b"};
        QTest::newRow("block comment") << "/* :a */ :b /* :c" << "/* :a */ ? /* :c" << QStringList{"b"};
        QTest::newRow("colon without a name") << "a : b :" << "a : b :" << QStringList{};
        QTest::newRow("unterminated quote") << "'abc :p" << "'abc :p" << QStringList{};
        QTest::newRow("accented name") << ":NÚMERO" << "?" << QStringList{"NÚMERO"};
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

    void textParametersAreWidened()
    {
        const PreparedText prepared = replaceParameterMarkers(QStringLiteral("NOME LIKE :P_ID AND ID = :N"),
                                                             [](const QString& name) {
                                                                 return name == QLatin1String("P_ID") ? textParameterMarker(QStringLiteral("WIN1252"))
                                                                                                       : QStringLiteral("?");
                                                             });
        QCOMPARE(prepared.text, QStringLiteral("NOME LIKE CAST(? AS VARCHAR(32765) CHARACTER SET WIN1252) AND ID = ?"));
        QCOMPARE(textParameterMarker(QStringLiteral("UTF8")), QStringLiteral("CAST(? AS VARCHAR(8191) CHARACTER SET UTF8)"));
        QCOMPARE(textParameterMarker(QString()), QStringLiteral("CAST(? AS VARCHAR(32765) CHARACTER SET NONE)"));
    }

    void searchPatternParameter()
    {
        Param stored(QStringLiteral("P_ID"), FieldType::String, ParamType::Input, 3);
        stored.setStoredString(QStringLiteral("%%"));
        Param typed = stored;
        typed.setAsString(QStringLiteral("%%"));
        // The same text, but one stored by the window's definition and one set
        // by the search: they differ, so the first search drops the start-up cursor.
        QVERIFY(!stored.sameAs(typed));
        QVERIFY(stored.handedOver().sameAs(typed));
        QVERIFY(!typed.isNull());
        QVERIFY(typed.bound());
        QCOMPARE(typed.size(), 3);

        // The declared size is not compared and limits nothing.
        Param wider(QStringLiteral("P_ID"), FieldType::String, ParamType::Input, 50);
        wider.setAsString(QStringLiteral("%ANA PAULA DA SILVA%"));
        Param same(QStringLiteral("P_ID"), FieldType::String, ParamType::Input, 3);
        same.setAsString(QStringLiteral("%ANA PAULA DA SILVA%"));
        QVERIFY(wider.sameAs(same));
        QCOMPARE(same.asString().size(), 20);

        // An empty text is still a value, never null.
        Param empty(QStringLiteral("P_ID"), FieldType::String, ParamType::Input, 3);
        empty.setAsString(QString());
        QVERIFY(!empty.isNull());

        // A fixed-length string keeps its type; any other becomes String.
        Param fixed(QStringLiteral("P"), FieldType::FixedChar, ParamType::Input, 3);
        fixed.setAsString(QStringLiteral("x"));
        QCOMPARE(fixed.dataType(), FieldType::FixedChar);
        Param untyped(QStringLiteral("P"), FieldType::Unknown, ParamType::Input, 0);
        untyped.setAsString(QStringLiteral("x"));
        QCOMPARE(untyped.dataType(), FieldType::String);

        Params list;
        list.add(stored);
        QVERIFY(list.find(QStringLiteral("p_id")) != nullptr);
        QVERIFY(list.find(QStringLiteral("X")) == nullptr);
        Params other;
        other.add(typed);
        QVERIFY(!list.sameAs(other));
        QVERIFY(list.handedOver().sameAs(other));
    }
};

QTEST_APPLESS_MAIN(TestSqlText)
#include "tst_sqltext.moc"
