// The payments query and the in-memory result set against real databases
// (the embedded engine, a database file per test).

#include "core/exceptions.h"
#include "dataaccess/fberror.h"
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

/// The window's data components pointed at a test database; nothing opened.
struct Fixture
{
    // The executable path is set before TForm1 is built, so whatever the form looks up beside the
    // executable while it is constructed meets a fresh folder and not a real installation. The
    // override is global to the process; cleanup() clears it after the test.
    explicit Fixture(TestDatabase& database)
        : db(database)
    {
        setExecutableFilePathForTesting(test::freshDir(QStringLiteral("exe")) + QStringLiteral("/Sorvanti"));
        form = std::make_unique<TForm1>();
        form->SQL->setDriverName(QStringLiteral("Interbase"));
        // The database is given as host, colon, path. WIN1252 has to agree with the bytes that
        // charactersRoundTrip stores. Dialect 3 keeps DATE and TIMESTAMP as separate types; in
        // dialect 1 a DATE carries a time, and the field checks on DATA would see another type.
        form->SQL->setParams({QStringLiteral("Database=") + db.host() + QLatin1Char(':') + db.path(),
                              QStringLiteral("User_Name=") + db.user(), QStringLiteral("Password=") + db.password(),
                              QStringLiteral("ServerCharSet=WIN1252"), QStringLiteral("SQLDialect=3")});
        // Texts in a fixed locale; the display-form tests choose their own.
        form->ClientDataSet1->setFormatSettings(regional::FormatSettings::fromLocaleName("en_US.UTF-8"));
    }

    ClientDataSet& ds() { return *form->ClientDataSet1; }
    Field& field(const char* name) { return *ds().fieldByName(QString::fromLatin1(name)); }

    // Runs a search the way the data components expect: close, set the parameter, open. Closing
    // first makes open() run the query again even if an earlier search left the set open. The text
    // goes between two per cent signs unescaped, so an empty text becomes "%%" and wildcards
    // inside it keep their meaning.
    void search(const QString& text)
    {
        ds().close();
        ds().params()[0].setAsString(QLatin1Char('%') + text + QLatin1Char('%'));
        ds().open();
    }

    // Reads one column of the fetched rows by row index, without moving the current record, so
    // tests can call it and still check recNo() afterwards. With forEditing the text is the one an
    // editor would hold: "10.50" in en_US, where the display text is "$10.50".
    QStringList column(const char* name, bool forEditing = true)
    {
        QStringList values;
        for (int row = 0; row < ds().recordCount(); ++row) {
            // Null is tested on the value and not on the text, so a null field can be told from an
            // empty string.
            const Value v = ds().cellValue(row, field(name));
            values << (isNull(v) ? QStringLiteral("<null>") : ds().cellText(row, field(name), forEditing));
        }
        return values;
    }

    /// The sum in cents, or -1 for null.
    qint64 totalCents()
    {
        // The two negative results are markers: -1 for a null sum, -2 for a sum whose scale is not
        // 2. Test data must therefore not add up to -0.01 or -0.02, or a real sum would read as a
        // marker.
        const Value v = form->ClientDataSet1Total->value();
        if (isNull(v))
            return -1;
        const auto d = std::get<Decimal>(v);
        return d.scale == 2 ? d.scaled : -2;
    }

    // Held by reference, so the TestDatabase has to be declared before the Fixture. Locals are
    // destroyed in reverse order, and the form with its connection then goes before the database
    // it uses.
    TestDatabase& db;
    std::unique_ptr<TForm1> form;
};

// Runs the action and turns its outcome into text that can be compared. An action that throws
// nothing gives "<no error>", so a missing exception fails the comparison with a readable message
// instead of passing unnoticed.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        return exceptionMessage(std::current_exception());
    }
    return QStringLiteral("<no error>");
}

/// A small set of payments: several for one client, one client without
/// payments, one payment whose client is gone, a client without a name.
void standardRows(TestDatabase& db)
{
    db.addClient(1, QStringLiteral("ANA PAULA"));
    db.addClient(2, QStringLiteral("BRUNO"));
    // A null name matches no LIKE pattern, not even "%%", so payment 12 of this client stays out
    // of the results.
    db.addClient(3, std::nullopt);
    db.addClient(4, QStringLiteral("CARLA"));
    // The payments that a search for every name finds are 10, 11 and 14: 10.50 - 0.25 + 1000.00 =
    // 1010.25, the 101025 cents that several tests expect.
    db.addPayment(10, 1, QDate(2024, 1, 2), QStringLiteral("10.50"));
    db.addPayment(11, 1, QDate(2024, 1, 3), QStringLiteral("-0.25"));
    db.addPayment(12, 3, QDate(2024, 1, 4), QStringLiteral("99.00"));
    // Client 77 does not exist, so the join drops this payment.
    db.addPayment(13, 77, QDate(2024, 1, 5), QStringLiteral("5.00"));
    db.addPayment(14, 4, QDate(2024, 1, 6), QStringLiteral("1000.00"));
}

} // namespace

// Qt Test runs the private slots as tests, and one with a matching _data slot once per row of that
// table. Each test makes its own database and its own Fixture, so edits, dropped tables and
// changed formats do not leak from one test into the next.
class TestResultSet : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and data row, also after a failed one, and takes back the
    // path that the Fixture set.
    void cleanup() { setExecutableFilePathForTesting(QString()); }

    void joinsAndNulls()
    {
        TestDatabase db(TestDatabase::Access::Embedded, false);
        standardRows(db);
        // A payment with a client but with no id, date or value. It must still be joined and
        // listed, as the join depends on the client alone.
        db.addPayment(std::nullopt, 4, std::nullopt, std::nullopt);

        Fixture f(db);
        f.search(QString());
        // Server order; a payment per row; no row for BRUNO, the unnamed client or the missing one.
        QCOMPARE(f.column("ID_PAGAMENTOS"), (QStringList{"10", "11", "14", "<null>"}));
        QCOMPARE(f.column("ID_CLIENTE"), (QStringList{"1", "1", "4", "4"}));
        QCOMPARE(f.column("NOME"), (QStringList{"ANA PAULA", "ANA PAULA", "CARLA", "CARLA"}));
        QCOMPARE(f.column("DATA").last(), QStringLiteral("<null>"));
        QCOMPARE(f.column("VALOR").last(), QStringLiteral("<null>"));
        QVERIFY(f.ds().active());
        // Opening the client set reads the rows into memory and closes the query again; the set
        // stays active without a cursor on the server.
        QVERIFY(!f.form->SQLQuery1->active());
        QCOMPARE(f.ds().recNo(), 0);
        // A null value adds nothing to the sum.
        QCOMPARE(f.totalCents(), 101025);
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("empty: every named client") << "" << QStringList{"10", "11", "14"};
        // With its per cent signs the pattern has 11 characters. Cut to nine it would be "%ANA
        // PAUL", which matches nobody because the closing wildcard is gone.
        QTest::newRow("longer than the declared size") << "ANA PAULA" << QStringList{"10", "11"};
        QTest::newRow("inside the name") << "RL" << QStringList{"14"};
        // The names are stored in capitals and LIKE compares case, so lower case finds nothing. No
        // layer below the window may change the case of the text.
        QTest::newRow("case is the server's") << "ana" << QStringList{};
        QTest::newRow("underscore is a wildcard") << "C_RLA" << QStringList{"14"};
        // The pattern becomes "%A%A%", two letters A anywhere. ANA PAULA and CARLA both fit; BRUNO
        // does not, and has no payments anyway.
        QTest::newRow("per cent is a wildcard") << "A%A" << QStringList{"10", "11", "14"};
        QTest::newRow("blank kept") << "ANA " << QStringList{"10", "11"};
        // The stored name ends at PAULA with no blank after it. If the blank were trimmed on the
        // way, payments 10 and 11 would turn up here.
        QTest::newRow("trailing blank kept") << "PAULA " << QStringList{};
        QTest::newRow("no match") << "ZZZ" << QStringList{};
        // The text travels as a parameter value and never becomes part of the statement, so it is
        // just a name that nobody has.
        QTest::newRow("SQL is only text") << "'; DROP TABLE CLIENTES; --" << QStringList{};
    }

    void patterns()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.search(text);
        QCOMPARE(f.column("ID_PAGAMENTOS"), ids);
        // The sum of no rows is null, not zero, and totalCents() gives -1 for it. The comparison
        // works because each non-empty result in the table has a positive sum, such as 1025 cents
        // for payments 10 and 11.
        QCOMPARE(f.totalCents() < 0, ids.isEmpty());
        // An empty set has no current record and reports -1; otherwise opening puts the cursor on
        // the first row.
        QCOMPARE(f.ds().recNo(), ids.isEmpty() ? -1 : 0);
        // The tables are still there.
        QCOMPARE(db.admin().query(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).front().front(), fb::SqlValue(std::int64_t(4)));
    }

    void eachOpenReadsTheServerAgain()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.search(QStringLiteral("CARLA"));
        QCOMPARE(f.column("VALOR"), QStringList{"1000.00"});
        // Changed behind the client set's back. A search that reused its rows, or read in a
        // transaction started before this change, would still show 1000.00.
        db.exec(QStringLiteral("UPDATE PAGAMENTOS SET VALOR = 7.77 WHERE ID_PAGAMENTOS = 14"));
        db.addPayment(15, 4, QDate(2024, 3, 1), QStringLiteral("1.00"));
        f.search(QStringLiteral("CARLA"));
        QCOMPARE(f.column("VALOR"), (QStringList{"7.77", "1.00"}));
        // 7.77 + 1.00 = 8.77.
        QCOMPARE(f.totalCents(), 877);
    }

    void firstSearchDropsTheStartupCursor()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        // Opening the query directly leaves it with a cursor and the old parameter. The following
        // search goes through the client set, which has to close that cursor, hand over its own
        // parameter and run the query again.
        f.form->SQLQuery1->open(); // as start-up does, with the stored "%%"
        QVERIFY(f.form->SQLQuery1->active());
        f.search(QStringLiteral("BRUNO"));
        // BRUNO exists but has no payments, so the search succeeds with no rows.
        QCOMPARE(f.ds().recordCount(), 0);
        QVERIFY(!f.form->SQLQuery1->active());
        QCOMPARE(f.form->SQLQuery1->params()[0].asString(), QStringLiteral("%BRUNO%"));
    }

    void noTransactionStaysOpen()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        // Counts the transactions of other user connections; the fixture's own connection and the
        // engine's system attachments are left out. Firebird freezes the monitoring tables for the
        // length of a transaction, so each count needs a transaction of its own to see the number
        // change.
        const QString count = QStringLiteral(
            "SELECT COUNT(*) FROM MON$TRANSACTIONS T JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = T.MON$ATTACHMENT_ID"
            " WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0");
        // An open cursor needs its transaction, which makes the count 1 and proves that the query
        // can see one. Without this step the zeros below would mean little.
        f.form->SQLQuery1->open();
        QCOMPARE(db.admin().query(count).front().front(), fb::SqlValue(std::int64_t(1)));
        f.search(QString());
        QCOMPARE(db.admin().query(count).front().front(), fb::SqlValue(std::int64_t(0)));
        f.search(QStringLiteral("ANA"));
        QCOMPARE(db.admin().query(count).front().front(), fb::SqlValue(std::int64_t(0)));
    }

    void extraColumnsAreIgnored()
    {
        TestDatabase db;
        db.exec(QStringLiteral("ALTER TABLE CLIENTES ADD CIDADE VARCHAR(40)"));
        db.exec(QStringLiteral("ALTER TABLE PAGAMENTOS ADD OBS BLOB SUB_TYPE TEXT"));
        db.exec(QStringLiteral("INSERT INTO CLIENTES (ID, NOME, CIDADE) VALUES (1, 'ANA', 'RECIFE')"));
        // There is no column list, so the values follow the table's order; OBS was added by ALTER
        // TABLE and comes last.
        db.exec(QStringLiteral("INSERT INTO PAGAMENTOS VALUES (1, 1, '2024-01-01', 2.5, 'nota')"));
        Fixture f(db);
        f.search(QString());
        QCOMPARE(f.column("NOME"), QStringList{"ANA"});
        // The set has the five fields it defines: the payment's id, client, date and value, and
        // the client's name. CIDADE and OBS add no column.
        QCOMPARE(f.ds().rows().columnCount(), 5);
    }

    // Each row gives the statements that build the tables and the exact error that opening must
    // raise. Messages starting with "SQLQuery1:" come from matching the returned columns to the
    // defined fields; those starting with "Dynamic SQL Error" come from the server, before there
    // are columns to match.
    void fieldErrors_data()
    {
        QTest::addColumn<QStringList>("schema");
        QTest::addColumn<QString>("message");
        QTest::newRow("DATA missing")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER, DT DATE, VALOR NUMERIC(15,2))"}
            << "SQLQuery1: Field 'DATA' not found";
        QTest::newRow("VALOR missing")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER, DATA DATE)"}
            << "SQLQuery1: Field 'VALOR' not found";
        // The condition names it, so the server refuses the statement first.
        QTest::newRow("NOME missing")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, APELIDO VARCHAR(30))",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER, DATA DATE, VALOR NUMERIC(15,2))"}
            << "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-NOME\n-At line 5, column 1";
        // DOUBLE PRECISION could hold the amounts, but the field expects an exact decimal, and a
        // different type is an error rather than a conversion.
        QTest::newRow("VALOR as a double")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER, DATA DATE, VALOR DOUBLE PRECISION)"}
            << "SQLQuery1: Type mismatch for field 'VALOR', expecting: FMTBcd actual: Float";
        QTest::newRow("DATA as a timestamp")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER, DATA TIMESTAMP, VALOR NUMERIC(15,2))"}
            << "SQLQuery1: Type mismatch for field 'DATA', expecting: Date actual: TimeStamp";
        // Even an integer that would fit without loss is refused: the column type has to match the
        // field's type, not merely be convertible.
        QTest::newRow("ID_PAGAMENTOS as a small integer")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS SMALLINT, ID_CLIENTE INTEGER, DATA DATE, VALOR NUMERIC(15,2))"}
            << "SQLQuery1: Type mismatch for field 'ID_PAGAMENTOS', expecting: Integer actual: SmallInt";
        // The OCTETS character set marks the column as raw bytes, so it is reported as VarBytes
        // although it is declared VARCHAR.
        QTest::newRow("NOME as binary")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30) CHARACTER SET OCTETS)",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER, DATA DATE, VALOR NUMERIC(15,2))"}
            << "SQLQuery1: Type mismatch for field 'NOME', expecting: String actual: VarBytes";
        QTest::newRow("table missing")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))"}
            << "Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-PAGAMENTOS\n-At line 1, column 16";
    }

    void fieldErrors()
    {
        QFETCH(QStringList, schema);
        QFETCH(QString, message);
        TestDatabase db;
        // The standard tables go first so that the row's own versions can be created under the
        // same names.
        db.exec(QStringLiteral("DROP TABLE PAGAMENTOS"));
        db.exec(QStringLiteral("DROP TABLE CLIENTES"));
        for (const QString& statement : schema)
            db.exec(statement);
        Fixture f(db);
        // The tables are empty and the search still fails, since the columns are checked when the
        // set opens and not when a value is read.
        QCOMPARE(errorOf([&] { f.search(QString()); }), message);
        QVERIFY(!f.ds().active());
        QVERIFY(!f.form->SQLQuery1->active());
        // The connection survives a failure that is not about the link.
        QVERIFY(f.form->SQL->connected());
    }

    void charactersRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("accents") << QByteArray("JO\xc3O CONCEI\xc7\xc3O") << QStringLiteral("JOÃO CONCEIÇÃO");
        // These bytes lie between 0x80 and 0x9F, where Windows-1252 has printable characters and
        // Latin-1 has control codes. Decoding as Latin-1 would pass the accents row and fail this
        // one.
        QTest::newRow("euro and S caron") << QByteArray("\x80 \x8a\x9a\x8e\x9e") << QStringLiteral("€ ŠšŽž");
        QTest::newRow("quotes and dashes") << QByteArray("\x91\x92\x93\x94\x96\x97") << QStringLiteral("‘’“”–—");
        QTest::newRow("latin-1 top") << QByteArray("\xff\xe9\xfc\xdf") << QStringLiteral("ÿéüß");
        // With the two per cent signs the whole-name search sends a pattern of 32 characters.
        QTest::newRow("thirty of them") << QByteArray(30, '\xc7') << QString(30, QChar(0xC7));
    }

    void charactersRoundTrip()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        TestDatabase db;
        // Stores the bytes as given, so the test checks how the program decodes them and not how
        // the fixture encodes them.
        db.addClientBytes(1, stored);
        db.addPayment(1, 1, QDate(2024, 1, 1), QStringLiteral("1.00"));
        Fixture f(db);
        f.search(QString());
        QCOMPARE(f.column("NOME"), QStringList{shown});
        // The same characters find the row again, the whole name included:
        // the pattern is longer than the column.
        f.search(shown.mid(1, 3));
        QCOMPARE(f.ds().recordCount(), 1);
        f.search(shown);
        QCOMPARE(f.ds().recordCount(), 1);
    }

    void dateAndValueLimits()
    {
        TestDatabase db;
        db.addClient(1, QStringLiteral("X"));
        // The largest amounts with 15 digits, one positive and one negative. They cancel in the
        // sum, which leaves the 0.01 of the third payment, or 1 cent.
        db.addPayment(1, 1, QDate(1, 1, 1), QStringLiteral("9999999999999.99"));
        db.addPayment(2, 1, QDate(9999, 12, 31), QStringLiteral("-9999999999999.99"));
        db.addPayment(3, 1, QDate(2000, 2, 29), QStringLiteral("0.01"));
        Fixture f(db);
        f.search(QString());
        QCOMPARE(f.field("DATA").dataSet()->formatSettings().shortDateFormat.isEmpty(), false);
        QCOMPARE(std::get<QDate>(f.ds().cellValue(0, f.field("DATA"))), QDate(1, 1, 1));
        QCOMPARE(std::get<QDate>(f.ds().cellValue(1, f.field("DATA"))), QDate(9999, 12, 31));
        // The decimal holds the amount as an integer scaled by its two decimal places, so
        // 9999999999999.99 is fifteen nines, exact to the last digit.
        QCOMPARE(std::get<Decimal>(f.ds().cellValue(0, f.field("VALOR"))).scaled, 999999999999999LL);
        QCOMPARE(f.totalCents(), 1);
    }

    void totalFollowsChanges()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.search(QStringLiteral("A"));
        QCOMPARE(f.totalCents(), 101025);
        ClientDataSet& ds = f.ds();

        // Editing: the sum changes only when the row is posted.
        ds.moveTo(1);
        ds.edit();
        f.field("VALOR").setEditText(QStringLiteral("1.25"));
        QCOMPARE(f.totalCents(), 101025);
        ds.post();
        // Row 1 is payment 11. Its value goes from -0.25 to 1.25, so the sum rises by 1.50, from
        // 1010.25 to 1011.75.
        QCOMPARE(f.totalCents(), 101175);
        // Cancelling restores it.
        ds.edit();
        f.field("VALOR").setValue(Decimal{5, 0});
        ds.cancel();
        QCOMPARE(f.totalCents(), 101175);
        QCOMPARE(f.field("VALOR").asString(), QStringLiteral("1.25"));
        // Null adds nothing; a value again adds it.
        ds.edit();
        f.field("VALOR").clear();
        ds.post();
        // The 1.25 leaves the sum: 1011.75 - 1.25 = 1010.50.
        QCOMPARE(f.totalCents(), 101050);
        // Inserting and appending.
        ds.insert();
        f.field("ID_CLIENTE").setValue(std::int32_t(9));
        f.field("VALOR").setEditText(QStringLiteral("-50.05"));
        ds.post();
        // 1010.50 - 50.05 = 960.45.
        QCOMPARE(f.totalCents(), 96045);
        ds.append();
        ds.cancel();
        QCOMPARE(f.totalCents(), 96045);
        // Deleting.
        ds.first();
        ds.deleteRecord();
        // The first row is still payment 10, so 10.50 goes: 960.45 - 10.50 = 949.95.
        QCOMPARE(f.totalCents(), 94995);
        while (!ds.isEmpty())
            ds.deleteRecord();
        // Once the last row is deleted the sum is null again, as after a search that finds
        // nothing.
        QCOMPARE(f.totalCents(), -1);
        // Nothing of it reached the server.
        f.search(QStringLiteral("A"));
        QCOMPARE(f.totalCents(), 101025);
        QCOMPARE(f.ds().recordCount(), 3);
    }

    void editedNameStaysInItsRow()
    {
        // Rows of one client may share the stored name: a change to one row
        // must not show in the others, nor move with inserts and deletes.
        TestDatabase db;
        standardRows(db);
        // A third payment for ANA PAULA, so that rows with the same name remain both before and
        // after the one being edited.
        db.addPayment(15, 1, QDate(2024, 1, 7), QStringLiteral("1.00"));
        Fixture f(db);
        f.search(QStringLiteral("A"));
        // Pairs each payment with its name and sorts the pairs. The comparison then checks which
        // name belongs to which payment, wherever an insert has put the row.
        auto rows = [&f] {
            QStringList pairs;
            const QStringList ids = f.column("ID_PAGAMENTOS");
            const QStringList names = f.column("NOME");
            for (qsizetype i = 0; i < ids.size(); ++i)
                pairs << ids[i] + QLatin1Char('=') + names[i];
            pairs.sort();
            return pairs;
        };
        QCOMPARE(rows(), (QStringList{"10=ANA PAULA", "11=ANA PAULA", "14=CARLA", "15=ANA PAULA"}));
        ClientDataSet& ds = f.ds();
        // The row is found by its payment id, so the test does not depend on the position the
        // server gave it.
        ds.moveTo(int(f.column("ID_PAGAMENTOS").indexOf(QStringLiteral("11"))));
        ds.edit();
        f.field("NOME").setAsString(QStringLiteral("ANA MARIA"));
        ds.post();
        QCOMPARE(rows(), (QStringList{"10=ANA PAULA", "11=ANA MARIA", "14=CARLA", "15=ANA PAULA"}));
        ds.insert();
        f.field("ID_PAGAMENTOS").setValue(std::int32_t(20));
        f.field("ID_CLIENTE").setValue(std::int32_t(1));
        f.field("NOME").setAsString(QStringLiteral("JOÃO"));
        ds.post();
        QCOMPARE(rows(), (QStringList{"10=ANA PAULA", "11=ANA MARIA", "14=CARLA", "15=ANA PAULA", "20=JOÃO"}));
        ds.moveTo(int(f.column("ID_PAGAMENTOS").indexOf(QStringLiteral("10"))));
        // Deleting a row shifts the ones after it. Names kept by row position instead of with
        // their row would now appear beside the wrong payment.
        ds.deleteRecord();
        QCOMPARE(rows(), (QStringList{"11=ANA MARIA", "14=CARLA", "15=ANA PAULA", "20=JOÃO"}));
    }

    void requiredClient()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.search(QString());
        ClientDataSet& ds = f.ds();
        ds.append();
        f.field("NOME").setAsString(QStringLiteral("NOVO"));
        // The check runs in post(), not while typing. A refused post leaves the set in insert
        // state with the entered values, so the user can fill in the missing one and post again.
        QCOMPARE(errorOf([&] { ds.post(); }), QStringLiteral("Field 'ID_CLIENTE' must have a value"));
        QCOMPARE(ds.state(), DataSetState::Insert);
        QCOMPARE(f.field("NOME").asString(), QStringLiteral("NOVO"));
        f.field("ID_CLIENTE").setValue(std::int32_t(1));
        ds.post();
        QCOMPARE(ds.state(), DataSetState::Browse);
        QCOMPARE(ds.recordCount(), 4);
        // An edit that empties it fails the same way.
        ds.first();
        ds.edit();
        f.field("ID_CLIENTE").clear();
        // Leaving a row posts its pending edit first, so next() raises the same error. The cursor
        // stays on row 0 and the row stays in editing.
        QCOMPARE(errorOf([&] { ds.next(); }), QStringLiteral("Field 'ID_CLIENTE' must have a value"));
        QCOMPARE(ds.recNo(), 0);
        QCOMPARE(ds.state(), DataSetState::Edit);
    }

    void valuesThatDoNotFit_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters in VALOR") << "VALOR" << "abc" << "'abc' is not a valid number";
        QTest::newRow("letters in ID_PAGAMENTOS") << "ID_PAGAMENTOS" << "1x" << "'1x' is not a valid integer value";
        // Under the pt_BR formats set below this is 31 February: in the right form, but no real
        // date.
        QTest::newRow("impossible date") << "DATA" << "31/02/2024" << "'31/02/2024' is not a valid date";
        // With two decimals this number would still fit a 64-bit integer, so a check for overflow
        // alone would let it through.
        QTest::newRow("too many digits") << "VALOR" << "12345678901234567" << "'12345678901234567' is not a valid number";
    }

    void valuesThatDoNotFit()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.form->ClientDataSet1->setFormatSettings(regional::FormatSettings::fromLocaleName("pt_BR.UTF-8"));
        f.search(QString());
        f.ds().edit();
        const QString before = f.ds().fieldByName(field)->asString();
        QCOMPARE(errorOf([&] { f.ds().fieldByName(field)->setEditText(text); }), message);
        // A refused text must leave nothing behind: the field keeps its old value, and the record
        // does not count as modified.
        QCOMPARE(f.ds().fieldByName(field)->asString(), before);
        QVERIFY(!f.ds().modified());
    }

    void notifications()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        QSignalSpy spy(f.form->DataSource1, &DataSource::dataChange);
        ClientDataSet& ds = f.ds();
        // Returns the number of signals since the last call and starts again from zero, so each
        // check covers just the step before it. A bare fired() discards the signals of a step that
        // is not being checked.
        auto fired = [&spy] {
            const auto n = spy.count();
            spy.clear();
            return n;
        };

        f.search(QString());
        // The search closes before it opens, yet one signal arrives, since closing sends none.
        QCOMPARE(fired(), 1); // open
        QCOMPARE(spy.isEmpty(), true);
        ds.next();
        QCOMPARE(fired(), 1); // moved
        ds.moveTo(1);
        // The cursor is already on row 1 after next(), so there is no change to report.
        QCOMPARE(fired(), 0); // did not move
        ds.edit();
        QCOMPARE(fired(), 1); // put into editing
        f.field("VALOR").setEditText(QStringLiteral("3"));
        // The spy is read without clearing it because the signal's arguments are needed next: the
        // data source first, then the changed field. A change to one field names that field.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.front().at(1).value<Field*>(), &f.field("VALOR"));
        QCOMPARE(spy.front().at(0).value<QObject*>(), f.form->DataSource1);
        spy.clear();
        ds.post();
        QCOMPARE(fired(), 1);
        ds.edit();
        fired();
        ds.cancel();
        QCOMPARE(fired(), 1);
        ds.insert();
        QCOMPARE(fired(), 1);
        ds.cancel();
        QCOMPARE(fired(), 1);
        ds.append();
        QCOMPARE(fired(), 1);
        ds.cancel();
        fired();
        ds.deleteRecord();
        QCOMPARE(fired(), 1);
        ds.refresh();
        QCOMPARE(fired(), 1);
        // Closing, a failed open and anything while closed: nothing.
        ds.close();
        QCOMPARE(fired(), 0);
        db.exec(QStringLiteral("DROP TABLE PAGAMENTOS"));
        // The table is gone, so opening fails. The set stays closed, and moving in a closed set is
        // an error of its own; neither step may send a signal.
        QVERIFY_THROWS_EXCEPTION(ESQLError, ds.open());
        QVERIFY(!ds.active());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.next());
        QCOMPARE(fired(), 0);
    }

    // Display text and edit text differ by the currency sign. The date of 2 January also shows
    // whether day or month comes first.
    void displayTexts_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QStringList>("display");
        QTest::addColumn<QStringList>("edit");
        QTest::newRow("pt_BR") << QByteArray("pt_BR.UTF-8")
                               << QStringList{"10", "ANA PAULA", "02/01/2024", "R$ 10,50"}
                               << QStringList{"10", "ANA PAULA", "02/01/2024", "10,50"};
        QTest::newRow("en_US") << QByteArray("en_US.UTF-8")
                               << QStringList{"10", "ANA PAULA", "01/02/2024", "$10.50"}
                               << QStringList{"10", "ANA PAULA", "01/02/2024", "10.50"};
        // The C locale has no currency decimals, so 10.50 is rounded to a whole number. The result
        // is 11, so a half goes up; rounding halves to the even digit would give 10.
        QTest::newRow("C") << QByteArray("C")
                           << QStringList{"10", "ANA PAULA", "01/02/24", "11"}
                           << QStringList{"10", "ANA PAULA", "01/02/24", "11"};
    }

    void displayTexts()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QStringList, display);
        QFETCH(QStringList, edit);
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        // Replaces the en_US formats that the Fixture has set.
        f.form->ClientDataSet1->setFormatSettings(regional::FormatSettings::fromLocaleName(locale.constData()));
        f.search(QStringLiteral("ANA"));
        QStringList shown, edited;
        for (const char* name : {"ID_PAGAMENTOS", "NOME", "DATA", "VALOR"}) {
            shown << f.ds().cellText(0, f.field(name), false);
            edited << f.ds().cellText(0, f.field(name), true);
        }
        QCOMPARE(shown, display);
        QCOMPARE(edited, edit);
        QCOMPARE(f.field("ID_PAGAMENTOS").alignment(), Qt::AlignRight);
        QCOMPARE(f.field("VALOR").alignment(), Qt::AlignRight);
        QCOMPARE(f.field("NOME").alignment(), Qt::AlignLeft);
        QCOMPARE(f.field("DATA").alignment(), Qt::AlignLeft);
    }
};

SORVANTI_TEST_MAIN(TestResultSet)
#include "tst_resultset.moc"
