// The payments query and the in-memory result set against a real database
// (the embedded engine, a database file per test).

#include "dataaccess/sqlconnection.h"
#include "dataaccess/sqlquery.h"
#include "dataset/clientdataset.h"
#include "dataset/datasetprovider.h"
#include "dataset/datasource.h"
#include "dataset/field.h"
#include "settings/settingslocation.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "window/principal.h"

#include <QSignalSpy>
#include <QTest>

using namespace sorvanti;
using sorvanti::test::TestDatabase;

namespace {

/// The window's data components pointed at a test database, not yet opened.
struct Fixture
{
    explicit Fixture(TestDatabase& db)
    {
        setExecutableFilePathForTesting(test::freshDir(QStringLiteral("exe")) + QStringLiteral("/Sorvanti"));
        form = std::make_unique<TForm1>();
        form->SQL->setDriverName(QStringLiteral("Interbase"));
        form->SQL->setParams({QStringLiteral("Database=") + db.host() + QLatin1Char(':') + db.path(),
                              QStringLiteral("User_Name=") + db.user(), QStringLiteral("Password=") + db.password(),
                              QStringLiteral("ServerCharSet=WIN1252"), QStringLiteral("SQLDialect=3")});
    }

    void search(const QString& text)
    {
        form->ClientDataSet1->close();
        form->ClientDataSet1->params()[0].setAsString(QLatin1Char('%') + text + QLatin1Char('%'));
        form->ClientDataSet1->open();
    }

    QStringList column(const char* name)
    {
        ClientDataSet* ds = form->ClientDataSet1;
        Field* field = ds->fieldByName(QString::fromLatin1(name));
        QStringList values;
        for (int row = 0; row < ds->recordCount(); ++row) {
            const Value v = ds->cellValue(row, *field);
            values << (isNull(v) ? QStringLiteral("<null>") : ds->cellText(row, *field, true));
        }
        return values;
    }

    std::unique_ptr<TForm1> form;
};

} // namespace

class TestResultSet : public QObject
{
    Q_OBJECT

private slots:
    void joinsAndNulls()
    {
        TestDatabase db(TestDatabase::Access::Embedded, false);
        db.addClient(1, QStringLiteral("ANA PAULA"));
        db.addClient(2, QStringLiteral("BRUNO"));          // no payments
        db.addClient(3, std::nullopt);                      // name NULL
        db.addClient(4, QStringLiteral("CARLA"));
        db.addPayment(10, 1, QDate(2024, 1, 2), QStringLiteral("10.50"));
        db.addPayment(11, 1, QDate(2024, 1, 3), QStringLiteral("-0.25"));
        db.addPayment(12, 3, QDate(2024, 1, 4), QStringLiteral("99.00")); // client without a name
        db.addPayment(13, 77, QDate(2024, 1, 5), QStringLiteral("5.00")); // client missing
        db.addPayment(std::nullopt, 4, std::nullopt, std::nullopt);        // all nullable fields NULL

        Fixture f(db);
        f.search(QString());
        QCOMPARE(f.column("ID_PAGAMENTOS"), (QStringList{"10", "11", "<null>"}));
        QCOMPARE(f.column("NOME"), (QStringList{"ANA PAULA", "ANA PAULA", "CARLA"}));
        QCOMPARE(f.column("DATA").last(), QStringLiteral("<null>"));
        QCOMPARE(f.column("VALOR").last(), QStringLiteral("<null>"));
        QVERIFY(f.form->ClientDataSet1->active());
        QVERIFY(!f.form->SQLQuery1->active());
        const Value total = f.form->ClientDataSet1Total->value();
        QVERIFY(std::holds_alternative<regional::Decimal>(total));
        QCOMPARE(std::get<regional::Decimal>(total).scaled, 1025);
    }
};

SORVANTI_TEST_MAIN(TestResultSet)
#include "tst_resultset.moc"
