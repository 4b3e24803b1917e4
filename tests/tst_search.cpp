// The search and the total box, end to end on the real window, started from
// a settings file as the user starts it, against real databases.

#include "dataaccess/sqlconnection.h"
#include "dataset/clientdataset.h"
#include "dataset/datasource.h"
#include "dataset/field.h"
#include "dataset/gridmodel.h"
#include "settings/settingslocation.h"
#include "support/dialogcloser.h"
#include "support/keyboard.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "support/testserver.h"
#include "window/bitbtn.h"
#include "window/dbgrid.h"
#include "window/edit.h"
#include "window/principal.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace sorvanti;
using sorvanti::test::DialogCloser;
using sorvanti::test::TestDatabase;

Q_DECLARE_METATYPE(TestDatabase::Access)

namespace {

/// Runs with LC_ALL set to a locale, restoring the old value afterwards.
class LocaleScope
{
public:
    explicit LocaleScope(const QByteArray& locale) : m_old(qgetenv("LC_ALL")) { qputenv("LC_ALL", locale); }
    ~LocaleScope() { qputenv("LC_ALL", m_old); }

private:
    QByteArray m_old;
};

void payments(TestDatabase& db)
{
    db.addClient(1, QStringLiteral("ANA PAULA"));
    db.addClient(2, QStringLiteral("JOÃO DA SILVA"));
    db.addClient(3, QStringLiteral("MARIANA"));
    db.addClient(4, std::nullopt);
    db.addClient(5, QStringLiteral(" ANA"));
    db.addPayment(1, 1, QDate(2024, 1, 10), QStringLiteral("1000.00"));
    db.addPayment(2, 1, QDate(2024, 2, 10), QStringLiteral("234.50"));
    db.addPayment(3, 2, QDate(2024, 3, 10), QStringLiteral("-10.25"));
    db.addPayment(4, 3, QDate(2024, 4, 10), QStringLiteral("5.00"));
    db.addPayment(5, 4, QDate(2024, 5, 10), QStringLiteral("99.00"));
    db.addPayment(6, 5, QDate(2024, 6, 10), QStringLiteral("0.75"));
}

/// The window as the user starts it: settings file beside the executable.
struct Program
{
    Program(const TestDatabase& db, const QByteArray& locale = "pt_BR.UTF-8")
        : localeScope(locale)
    {
        const QString exe = test::freshDir(QStringLiteral("exe"));
        setExecutableFilePathForTesting(exe + QStringLiteral("/Sorvanti"));
        db.writeSettings(exe);
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
    }

    /// Clicks into the search box, types the text and presses Enter.
    void searchByEnter(const QString& text)
    {
        QTest::mouseClick(form->Edit1, Qt::LeftButton);
        form->Edit1->selectAll();
        if (text.isEmpty())
            QTest::keyClick(form->Edit1, Qt::Key_Delete);
        else
            test::typeText(form->Edit1, text);
        QTest::keyClick(form->Edit1, Qt::Key_Return);
    }

    void searchByClick(const QString& text)
    {
        form->Edit1->setText(text);
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    }

    QStringList ids()
    {
        QStringList out;
        GridModel* model = form->DBGrid1->gridModel();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }

    QString total() const { return form->Edit2->text(); }

    LocaleScope localeScope;
    std::unique_ptr<TForm1> form;
};

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setExecutableFilePathForTesting(QString()); }

    void enterAndClickAgree_data()
    {
        QTest::addColumn<TestDatabase::Access>("access");
        QTest::newRow("embedded") << TestDatabase::Access::Embedded;
        QTest::newRow("server over TCP") << TestDatabase::Access::Server;
    }

    void enterAndClickAgree()
    {
        QFETCH(TestDatabase::Access, access);
        if (access == TestDatabase::Access::Server)
            SORVANTI_REQUIRE_SERVER();
        TestDatabase db(access);
        payments(db);
        DialogCloser boxes;
        Program p(db);
        QVERIFY(boxes.seen().isEmpty());
        QVERIFY(p.form->SQL->connected());
        QCOMPARE(p.total(), QString());

        p.searchByEnter(QStringLiteral("ana"));
        QCOMPARE(p.form->Edit1->text(), QStringLiteral("ANA"));
        QCOMPARE(p.ids(), (QStringList{"1", "2", "4", "6"}));
        QCOMPARE(p.total(), QStringLiteral("1240,25"));
        QCOMPARE(p.form->ClientDataSet1->params()[0].asString(), QStringLiteral("%ANA%"));

        p.form->Edit2->setText(QStringLiteral("x"));
        p.searchByClick(QStringLiteral("ANA"));
        QCOMPARE(p.ids(), (QStringList{"1", "2", "4", "6"}));
        QCOMPARE(p.total(), QStringLiteral("1240,25"));

        // Space and Enter on the focused button search as well.
        p.form->BitBtn1->setFocus(Qt::TabFocusReason);
        p.form->Edit1->setText(QStringLiteral("SILVA"));
        QTest::keyClick(p.form->BitBtn1, Qt::Key_Space);
        QCOMPARE(p.ids(), QStringList{"3"});
        p.form->Edit1->setText(QStringLiteral("MARI"));
        QTest::keyClick(p.form->BitBtn1, Qt::Key_Return);
        QCOMPARE(p.ids(), QStringList{"4"});
        QVERIFY(boxes.seen().isEmpty());
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("total");
        QTest::newRow("empty box: every named client") << "" << QStringList{"1", "2", "3", "4", "6"} << "1230,00";
        QTest::newRow("per cent") << "A%A" << QStringList{"1", "2", "3", "4", "6"} << "1230,00";
        QTest::newRow("underscore") << "M_RIANA" << QStringList{"4"} << "5,00";
        QTest::newRow("leading blank stays") << " ANA" << QStringList{"6"} << "0,75";
        QTest::newRow("trailing blank stays") << "ANA " << QStringList{"1", "2"} << "1234,50";
        QTest::newRow("blank inside") << "A P" << QStringList{"1", "2"} << "1234,50";
        QTest::newRow("accents") << "JOÃO" << QStringList{"3"} << "-10,25";
        QTest::newRow("no match") << "ZZZ" << QStringList{} << "";
        QTest::newRow("quotes are text") << "'; DROP TABLE CLIENTES; --" << QStringList{} << "";
    }

    void patterns()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        QFETCH(QString, total);
        TestDatabase db;
        payments(db);
        DialogCloser boxes;
        Program p(db);
        p.searchByClick(QStringLiteral("PAULA"));
        QCOMPARE(p.total(), QStringLiteral("1234,50"));
        p.searchByClick(text);
        QCOMPARE(p.ids(), ids);
        QCOMPARE(p.total(), total);
        QVERIFY(boxes.seen().isEmpty());
        QCOMPARE(db.admin().query(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).front().front(),
                 fb::SqlValue(std::int64_t(5)));
    }

    void onlyEnterSearches()
    {
        TestDatabase db;
        payments(db);
        Program p(db);
        QSignalSpy changes(p.form->DataSource1, &DataSource::dataChange);
        QTest::mouseClick(p.form->Edit1, Qt::LeftButton);
        test::typeText(p.form->Edit1, QStringLiteral("ana\tx"));
        QTest::keyClick(p.form->Edit1, Qt::Key_Tab);
        QVERIFY(changes.isEmpty());
        QVERIFY(!p.form->ClientDataSet1->active());
        QVERIFY(p.total().isEmpty());
    }

    void failedSearchKeepsTheTotal()
    {
        TestDatabase db;
        payments(db);
        DialogCloser boxes;
        Program p(db);
        p.searchByEnter(QStringLiteral("PAULA"));
        QCOMPARE(p.total(), QStringLiteral("1234,50"));
        db.exec(QStringLiteral("DROP TABLE PAGAMENTOS"));
        p.searchByEnter(QStringLiteral("ANA"));
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().caption, shell::Application::instance()->title());
        QVERIFY2(boxes.seen().front().text.startsWith(QStringLiteral("Dynamic SQL Error")), qPrintable(boxes.seen().front().text));
        QVERIFY(boxes.seen().front().text.contains(QStringLiteral("PAGAMENTOS")));
        QVERIFY(!p.form->ClientDataSet1->active());
        QCOMPARE(p.ids(), QStringList{});
        QCOMPARE(p.total(), QStringLiteral("1234,50"));
        QCOMPARE(p.form->ClientDataSet1->params()[0].asString(), QStringLiteral("%ANA%"));
        QVERIFY(p.form->SQL->connected());
    }

    void characterTheDatabaseCannotTake_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("snowman") << QStringLiteral("ANA ☃") << QStringLiteral("☃");
        QTest::newRow("emoji") << QStringLiteral("😀ANA") << QStringLiteral("😀");
        QTest::newRow("cyrillic") << QStringLiteral("АНА") << QStringLiteral("А");
    }

    void characterTheDatabaseCannotTake()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        TestDatabase db;
        payments(db);
        DialogCloser boxes;
        Program p(db);
        p.searchByClick(QStringLiteral("PAULA"));
        p.searchByClick(text);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().text,
                 QStringLiteral("O texto pesquisado contém um caractere que o banco de dados não aceita: ") + shown
                     + QLatin1Char('.'));
        QVERIFY(!p.form->ClientDataSet1->active());
        QCOMPARE(p.total(), QStringLiteral("1234,50"));
    }

    void waitCursorWhileSearching()
    {
        TestDatabase db;
        payments(db);
        Program p(db);
        int shapeDuringSearch = -1;
        connect(p.form->DataSource1, &DataSource::dataChange, this, [&] {
            if (const QCursor* cursor = QGuiApplication::overrideCursor())
                shapeDuringSearch = cursor->shape();
        });
        p.searchByClick(QString());
        QCOMPARE(shapeDuringSearch, int(Qt::WaitCursor));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // A failed search gives the cursor back too.
        DialogCloser boxes;
        db.exec(QStringLiteral("DROP TABLE PAGAMENTOS"));
        p.searchByClick(QString());
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void totalBoxFollowsTheResultSet()
    {
        TestDatabase db;
        payments(db);
        Program p(db);
        p.searchByClick(QStringLiteral("ANA"));
        ClientDataSet& ds = *p.form->ClientDataSet1;
        QCOMPARE(p.total(), QStringLiteral("1240,25"));
        // The box is written only when its text changes.
        QSignalSpy writes(p.form->Edit2, &QLineEdit::textChanged);
        ds.next();
        ds.prior();
        QVERIFY(writes.isEmpty());
        // Typed text stays until the next change of the result set.
        p.form->Edit2->setText(QStringLiteral("999"));
        QCOMPARE(p.total(), QStringLiteral("999"));
        ds.next();
        QCOMPARE(p.total(), QStringLiteral("1240,25"));
        // While a row is edited the box shows the posted rows' sum.
        ds.edit();
        p.form->ClientDataSet1VALOR->setEditText(QStringLiteral("1,50"));
        QCOMPARE(p.total(), QStringLiteral("1240,25"));
        ds.post();
        QCOMPARE(p.total(), QStringLiteral("1007,25"));
        ds.edit();
        p.form->ClientDataSet1VALOR->setEditText(QStringLiteral("100"));
        ds.cancel();
        QCOMPARE(p.total(), QStringLiteral("1007,25"));
        ds.deleteRecord();
        QCOMPARE(p.total(), QStringLiteral("1005,75"));
        // The next search brings the server's values back.
        p.searchByClick(QStringLiteral("ANA"));
        QCOMPARE(p.total(), QStringLiteral("1240,25"));
    }

    void totalUnderLocales_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("total");
        QTest::newRow("pt_BR") << QByteArray("pt_BR.UTF-8") << QStringList{"1000.00", "234.50"} << "1234,50";
        QTest::newRow("pt_BR negative") << QByteArray("pt_BR.UTF-8") << QStringList{"-1000.00", "-234.50"} << "-1234,50";
        QTest::newRow("pt_BR zero") << QByteArray("pt_BR.UTF-8") << QStringList{"5.00", "-5.00"} << "0,00";
        QTest::newRow("pt_BR 14 digits")
            << QByteArray("pt_BR.UTF-8") << QStringList{"9999999999999.99", "2345678901234.57"} << "12345678901234,60";
        QTest::newRow("pt_BR past 10^15")
            << QByteArray("pt_BR.UTF-8") << QStringList(101, "9999999999999.99") << "1,01E15";
        QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << QStringList{"1000.00", "234.50"} << "1234.50";
        QTest::newRow("C: no currency decimals") << QByteArray("C") << QStringList{"1000.00", "234.50"} << "1235";
        QTest::newRow("only nulls") << QByteArray("pt_BR.UTF-8") << QStringList{"", ""} << "";
    }

    void totalUnderLocales()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QStringList, values);
        QFETCH(QString, total);
        TestDatabase db;
        db.addClient(1, QStringLiteral("ANA"));
        for (int i = 0; i < values.size(); ++i)
            db.addPayment(i + 1, 1, QDate(2024, 1, 1), values[i].isEmpty() ? std::nullopt : std::optional(values[i]));
        Program p(db, locale);
        p.searchByClick(QString());
        QCOMPARE(p.total(), total);
    }

    void localeChangeTakesEffectAtTheNextRefresh()
    {
        TestDatabase db;
        payments(db);
        Program p(db, "pt_BR.UTF-8");
        p.searchByClick(QStringLiteral("PAULA"));
        QCOMPARE(p.total(), QStringLiteral("1234,50"));
        qputenv("LC_ALL", "en_US.UTF-8");
        QEvent change(QEvent::LocaleChange);
        QApplication::sendEvent(p.form.get(), &change);
        QCOMPARE(p.total(), QStringLiteral("1234,50"));
        p.form->ClientDataSet1->next();
        QCOMPARE(p.total(), QStringLiteral("1234.50"));
        QCOMPARE(p.form->DBGrid1->gridModel()->index(0, 3).data().toString(), QStringLiteral("$1,000.00"));
    }

    void serverGoneAndBack()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        test::TestServer server;
        QVERIFY(server.start());
        TestDatabase db(server);
        payments(db);
        db.release();
        DialogCloser boxes;
        Program p(db);
        QVERIFY(boxes.seen().isEmpty());
        p.searchByClick(QStringLiteral("PAULA"));
        QCOMPARE(p.total(), QStringLiteral("1234,50"));

        server.stop();
        p.searchByClick(QStringLiteral("ANA"));
        QTRY_COMPARE(boxes.seen().size(), 1);
        QVERIFY(!p.form->ClientDataSet1->active());
        QCOMPARE(p.total(), QStringLiteral("1234,50"));
        // The dead attachment is dropped, so the next search connects again.
        QVERIFY(!p.form->SQL->connected());

        QVERIFY(server.start());
        p.searchByClick(QStringLiteral("ANA"));
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(p.ids(), (QStringList{"1", "2", "4", "6"}));
        QCOMPARE(p.total(), QStringLiteral("1240,25"));
        p.form.reset();
    }
};

SORVANTI_TEST_MAIN(TestSearch)
#include "tst_search.moc"
