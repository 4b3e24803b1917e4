// The error box's text and the start-up failure text, from the errors the
// program raises.

#include "core/exceptions.h"
#include "shell/application.h"
#include "shell/startup.h"

#include <QTest>

#include <stdexcept>

using namespace sorvanti;

namespace {

std::exception_ptr make(const QString& message)
{
    return std::make_exception_ptr(Exception(message));
}

} // namespace

class TestExceptions : public QObject
{
    Q_OBJECT

private slots:
    void applicationTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("upper case exe") << "C:\\Programas\\PAGTO.EXE" << "Pagto";
        QTest::newRow("two dots") << "C:\\Consulta.Pagamentos.exe" << "Consulta";
        QTest::newRow("unix path") << "/usr/local/bin/Sorvanti" << "Sorvanti";
        QTest::newRow("lower-case first letter stays") << "/usr/local/bin/sorvanti" << "sorvanti";
        QTest::newRow("no folder") << "Sorvanti" << "Sorvanti";
        QTest::newRow("mixed separators") << "/opt\\app/Dir\\CONSULTA" << "Consulta";
        QTest::newRow("first keeps its case") << "/x/sORVANTI.bin" << "sorvanti";
        QTest::newRow("dot in folder only") << "/opt/app.d/PAGTO" << "Pagto";
        QTest::newRow("accented") << "/x/ÉDITO.exe" << "Édito";
        QTest::newRow("leading dot") << "/x/.hidden" << "";
        QTest::newRow("empty") << "" << "";
    }

    void applicationTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(shell::applicationTitle(path), title);
    }

    void boxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Table unknown" << "Table unknown.";
        QTest::newRow("digit") << "Error 42" << "Error 42.";
        QTest::newRow("colon") << "Reason:" << "Reason:.";
        QTest::newRow("question mark") << "Why?" << "Why?.";
        QTest::newRow("accented letter") << "Não" << "Não.";
        QTest::newRow("slash is above full stop") << "a/b/" << "a/b/.";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("closing parenthesis") << "Failed (x)" << "Failed (x)";
        QTest::newRow("exclamation mark") << "Stop!" << "Stop!";
        QTest::newRow("comma") << "one, two," << "one, two,";
        QTest::newRow("space") << "trailing " << "trailing ";
        QTest::newRow("hyphen") << "a -" << "a -";
        QTest::newRow("empty") << "" << "";
    }

    void boxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(sorvanti::errorBoxText(make(message)), shown);
    }

    void innermostMessageWins_data()
    {
        QTest::addColumn<QStringList>("chain"); // outermost first
        QTest::addColumn<QString>("shown");
        QTest::newRow("single") << QStringList{"outer"} << "outer.";
        QTest::newRow("inner wins") << QStringList{"outer", "inner"} << "inner.";
        QTest::newRow("innermost of three") << QStringList{"a", "b", "c"} << "c.";
        QTest::newRow("empty innermost falls back to outer") << QStringList{"outer", ""} << "outer.";
        QTest::newRow("empty innermost skips the middle") << QStringList{"outer", "middle", ""} << "outer.";
    }

    void innermostMessageWins()
    {
        QFETCH(QStringList, chain);
        QFETCH(QString, shown);
        std::exception_ptr error;
        for (qsizetype i = chain.size() - 1; i >= 0; --i)
            error = error ? std::make_exception_ptr(Exception(chain[i], error)) : make(chain[i]);
        QCOMPARE(sorvanti::errorBoxText(error), shown);
    }

    void foreignErrors()
    {
        QCOMPARE(sorvanti::errorBoxText(std::make_exception_ptr(std::runtime_error("disk full"))), QStringLiteral("disk full."));
        QCOMPARE(exceptionClassName(std::make_exception_ptr(std::runtime_error("x"))), QStringLiteral("runtime_error"));
        QCOMPARE(exceptionClassName(std::make_exception_ptr(42)), QStringLiteral("int"));
        QCOMPARE(exceptionMessage(std::make_exception_ptr(42)), QStringLiteral("Unknown error"));
        QVERIFY(isAbort(std::make_exception_ptr(EAbort(QString()))));
        QVERIFY(!isAbort(make(QStringLiteral("x"))));
        QCOMPARE(sorvanti::errorBoxText(nullptr), QString());
    }

    void startupFailureText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << "Error reading SQL.DriverName: boom" << "Error reading SQL.DriverName: boom.";
        QTest::newRow("ends with full stop") << "Done." << "Done.";
        QTest::newRow("ends with parenthesis") << "x (y)" << "x (y).";
        QTest::newRow("empty") << "" << "";
    }

    void startupFailureText()
    {
        QFETCH(QString, message);
        QFETCH(QString, line);
        EReadError error(message);
        const QString text = shell::startupFailureText(std::make_exception_ptr(error), QStringLiteral("sorvanti"));
        const QString address = QStringLiteral("%1").arg(reinterpret_cast<quintptr>(error.address()), int(sizeof(void*) * 2), 16,
                                                         QLatin1Char('0')).toUpper();
        QCOMPARE(text, QStringLiteral("Exception EReadError in module sorvanti at %1.\n%2\n").arg(address, line));
        QVERIFY(error.address() != nullptr);
    }
};

QTEST_GUILESS_MAIN(TestExceptions)
#include "tst_exceptions.moc"
