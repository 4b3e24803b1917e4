// The payments query, the search and the in-memory model against real
// databases (the embedded engine on a database file per test, the shared
// server where one runs, a server of the test's own for a lost link).

#include "core/exceptions.h"
#include "core/secret.h"
#include "firebird/attachment.h"
#include "firebird/lockfolder.h"
#include "payments/paymentdatabase.h"
#include "payments/paymentmodel.h"
#include "payments/paymentsearch.h"
#include "regional/formatsettings.h"
#include "settings/connectionsettings.h"
#include "support/modelfields.h"
#include "support/refusedtextcases.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testserver.h"
#include "support/totalcases.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTest>

#include <functional>

using namespace sorvanti;
using namespace sorvanti::payments;
using sorvanti::test::TestDatabase;

// Drives payment searches from typed text to rows in a model and checks the texts, sums, signals
// and error messages that come back. Most tests build a TestDatabase, fill it with standardRows()
// or SQL of their own and wrap it in a Fixture, whose search() turns the text into a pattern,
// fetches the rows and hands them to the model. Edits stay in the model until the next search
// replaces them, while db.exec() and db.admin() work on the server over another attachment, so a
// test can change one side and watch the other. Helpers return texts or marker values instead of
// failing themselves, which makes a failed comparison show what was found.
Q_DECLARE_METATYPE(TestDatabase::Access)

namespace {

// Takes the connection values from the test database's own accessors. Tests that need faulty
// settings start from this result and alter one field, as with the blank added to the host or the
// wrong password, so the rest is known to work.
settings::ConnectionSettings settingsFor(const TestDatabase& db)
{
    settings::ConnectionSettings s;
    s.host = db.host();
    s.location = db.path();
    s.user = db.user();
    s.password = Secret::fromUtf8(db.password().toUtf8());
    return s;
}

// Runs the action and turns whatever it throws into its message text. An action that throws
// nothing gives "<no error>", so a test that expects a failure ends in a readable mismatch instead
// of passing unnoticed.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (...) {
        // The exception has to be taken inside the handler: std::current_exception() is null once
        // the handler is left.
        return exceptionMessage(std::current_exception());
    }
    return QStringLiteral("<no error>");
}

// Reads a count or flag whichever of the two integer widths it arrives in. A null or a value of
// another type gives -999, a number no check here expects, so it turns up as a failed comparison
// and not as an exception from std::get.
qint64 integer(const firebird::SqlValue& v)
{
    if (auto i = std::get_if<std::int32_t>(&v))
        return *i;
    if (auto l = std::get_if<std::int64_t>(&v))
        return *l;
    return -999;
}

/// The transactions of attachments other than the fixture's own: read-only
/// flag and isolation mode of each.
QList<QPair<qint64, qint64>> otherTransactions(TestDatabase& db)
{
    QList<QPair<qint64, qint64>> out;
    // The join leaves out the attachment that asks (CURRENT_CONNECTION) and the engine's own
    // system attachments, so what remains belongs to the database object under test. Without both
    // conditions the query would count its own transaction.
    const auto rows =
        query(db.admin(), QStringLiteral("SELECT T.MON$READ_ONLY, T.MON$ISOLATION_MODE FROM MON$TRANSACTIONS T"
                                         " JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = T.MON$ATTACHMENT_ID"
                                         " WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0"));
    for (const auto& row : rows)
        out.append({integer(row.at(0)), integer(row.at(1))});
    return out;
}

// MON$ISOLATION_MODE of the two read-committed kinds (record version or not).
bool readOnlyReadCommitted(const QPair<qint64, qint64>& transaction)
{
    return transaction.first == 1 && (transaction.second == 2 || transaction.second == 3);
}

/// The model and database of a search, pointed at a test database.
struct Fixture
{
    explicit Fixture(TestDatabase& testDatabase)
        : db(testDatabase)
    {
        // Settings are handed over without connecting; the link is made by the first call that
        // needs it. Tests can therefore build the Fixture before they stop a server or move a
        // file.
        database.configure(settingsFor(db));
        // Texts in a fixed locale; the display-form tests choose their own.
        model.setFormatSettings(regional::FormatSettings::fromLocaleName("en_US.UTF-8"));
        // The lambda keeps this, so a Fixture has to stay where it was built as long as its model
        // may report errors. The model's calls return false on a refusal and leave the reason
        // here, where refusal() picks it up.
        model.setErrorSink([this](std::exception_ptr e) { error = std::move(e); });
    }

    /// The window's search, without the window: the rows go first, and a
    /// failure leaves none.
    void search(const QString& text)
    {
        model.clear();
        const QString pattern = searchPattern(text);
        checkSearchPattern(pattern);
        model.setRows(fetchPayments(database, pattern));
    }

    /// What a call of the model reported when it returned false.
    QString refusal(const std::function<bool()>& call)
    {
        // Cleared first, so that an error left by an earlier call is not taken for this one's.
        error = nullptr;
        if (call())
            return QStringLiteral("<no error>");
        // A false without a report has a marker of its own. Tests use it to tell a quiet refusal,
        // such as a cell outside the model, from one the user would be told about.
        return error ? exceptionMessage(error) : QStringLiteral("<nothing reported>");
    }

    // Goes by field number through the support functions and not by model index, because
    // ID_CLIENTE is a field of the rows but no column of the grid. A null becomes "<null>", which
    // keeps it apart from an empty text. With forEditing an amount under en_US reads "10.50";
    // without it, "$10.50".
    QStringList column(int c, bool forEditing = true) const
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row) {
            const Cell v = test::fieldValue(model, row, c);
            values << (std::holds_alternative<std::monostate>(v) ? QStringLiteral("<null>")
                       : forEditing                              ? test::fieldText(model, row, c)
                                                                 : test::fieldText(model, row, c, Qt::DisplayRole));
        }
        return values;
    }

    /// The sum in cents, or -1 for none.
    qint64 totalCents() const
    {
        // Counts as empty when no value went into the sum, which differs from a sum of zero. At
        // scale 2 the stored sum is the number of cents, so 101025 stands for 1010.25. Another
        // scale gives -2, since its digits would not be cents and could match an expected number
        // by chance.
        const PaymentRows& rows = model.rows();
        if (rows.valorCount() == 0)
            return -1;
        return rows.valorScale() == 2 ? qint64(rows.valorSum()) : -2;
    }

    // A reference, so the TestDatabase must outlive the Fixture. The tests declare it first, which
    // makes the Fixture, and with it the connection, go before the database does.
    TestDatabase& db;
    PaymentDatabase database;
    PaymentModel model;
    std::exception_ptr error;
};

/// A small set of payments: several for one client, one client without
/// payments, one payment whose client is gone, a client without a name.
void standardRows(TestDatabase& db)
{
    // With an empty search the join keeps payments 10, 11 and 14, and their sum is 10.50 - 0.25 +
    // 1000.00 = 1010.25, the 101025 cents that many tests compare with. Payment 12 drops out
    // because client 3 has a null name, 13 because client 77 does not exist, and BRUNO has no
    // payment to show. Changing a row here shifts the expected ids, row numbers and totals
    // throughout the tests.
    db.addClient(1, QStringLiteral("ANA PAULA"));
    db.addClient(2, QStringLiteral("BRUNO"));
    db.addClient(3, std::nullopt);
    db.addClient(4, QStringLiteral("CARLA"));
    db.addPayment(10, 1, QDate(2024, 1, 2), QStringLiteral("10.50"));
    db.addPayment(11, 1, QDate(2024, 1, 3), QStringLiteral("-0.25"));
    db.addPayment(12, 3, QDate(2024, 1, 4), QStringLiteral("99.00"));
    db.addPayment(13, 77, QDate(2024, 1, 5), QStringLiteral("5.00"));
    db.addPayment(14, 4, QDate(2024, 1, 6), QStringLiteral("1000.00"));
}

/// Every signal of a model, in the order they come: "changed r" for a whole
/// row, "changed r,c" for a cell, "state r" for a row's edit state.
struct SignalLog
{
    // The connections capture this and have no context object, so they last as long as the model.
    // The log must not be moved, and the model must not emit once the log is gone.
    explicit SignalLog(PaymentModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset,
                         [this] { add(QStringLiteral("aboutToReset")); });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { add(QStringLiteral("reset")); });
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted,
                         [this](const QModelIndex&, int r) { add(QStringLiteral("aboutToInsert %1").arg(r)); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int r) { add(QStringLiteral("inserted %1").arg(r)); });
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                         [this](const QModelIndex&, int r) { add(QStringLiteral("aboutToRemove %1").arg(r)); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int r) { add(QStringLiteral("removed %1").arg(r)); });
        // Equal corners mean one cell and give "changed 1,3"; different corners give "changed 1",
        // read as the whole row. Which columns the wider range covers is not recorded.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& a, const QModelIndex& b) {
            // A change that spans several rows fails the test. QCOMPARE leaves just this lambda
            // when it fails, so the entry is not added and the caller runs on with the failure
            // already recorded.
            QCOMPARE(a.row(), b.row());
            add(a == b ? QStringLiteral("changed %1,%2").arg(a.row()).arg(a.column())
                       : QStringLiteral("changed %1").arg(a.row()));
        });
        QObject::connect(&model, &QAbstractItemModel::headerDataChanged,
                         [this](Qt::Orientation o, int first, int last) {
                             // A row's edit state belongs to its vertical header section, the
                             // grid's indicator column, so a horizontal header change or a range
                             // of several rows counts as a failure.
                             QCOMPARE(o, Qt::Vertical);
                             QCOMPARE(first, last);
                             add(QStringLiteral("state %1").arg(first));
                         });
        QObject::connect(&model, &PaymentModel::totalChanged, [this] { add(QStringLiteral("total")); });
    }

    void add(const QString& entry) { entries << entry; }
    // Hands out the entries and empties the log in one step, so each comparison covers just the
    // signals since the one before. A test that skips a take() finds the older entries in front of
    // the new ones.
    QStringList take() { return std::exchange(entries, {}); }

    QStringList entries;
};

} // namespace

// QtTest runs the private slots in the order they are declared and feeds a test from the slot of
// the same name ending in _data, once per row. Tests make their own databases, so they can be
// added or reordered freely; only initTestCase() has to come first, which QtTest sees to by its
// name.
class TestPayments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The client reads the lock folder at its first attachment, which may
        // be a server's here; the embedded cases need the user's own folder.
        firebird::prepareEmbeddedLockFolder(QStringLiteral("local.fdb"));
    }

    // The same rows and expectations run over both ways of access, so a difference between the
    // embedded engine and the network protocol shows as a failure of one data row.
    void joinsAndNulls_data()
    {
        QTest::addColumn<TestDatabase::Access>("access");
        QTest::newRow("embedded") << TestDatabase::Access::Embedded;
        QTest::newRow("server over TCP") << TestDatabase::Access::Server;
    }

    void joinsAndNulls()
    {
        QFETCH(TestDatabase::Access, access);
        // Tested before the database is built, since creating one with server access already needs
        // the server. The embedded row does not depend on it.
        if (access == TestDatabase::Access::Server)
            SORVANTI_REQUIRE_SERVER();
        TestDatabase db(access, false);
        standardRows(db);
        // Id, date and value are null but the client is real, so the row passes the join and shows
        // that nulls come through as nulls in those columns. It sorts last because it was inserted
        // last.
        db.addPayment(std::nullopt, 4, std::nullopt, std::nullopt);

        Fixture f(db);
        f.search(QString());
        // Server order; a payment per row; no row for BRUNO, the unnamed client or the missing one.
        QCOMPARE(f.column(IdPagamentos), (QStringList{"10", "11", "14", "<null>"}));
        QCOMPARE(f.column(IdCliente), (QStringList{"1", "1", "4", "4"}));
        QCOMPARE(f.column(Nome), (QStringList{"ANA PAULA", "ANA PAULA", "CARLA", "CARLA"}));
        // The fixture's en_US settings put the month first: 2 January 2024 reads 01/02/2024.
        QCOMPARE(f.column(Data), (QStringList{"01/02/2024", "01/03/2024", "01/06/2024", "<null>"}));
        QCOMPARE(f.column(Valor), (QStringList{"10.50", "-0.25", "1000.00", "<null>"}));
        QVERIFY(f.model.isOpen());
        // -1 stands for no row in editing, the state right after a search.
        QCOMPARE(f.model.editedRow(), -1);
        // A null value adds nothing to the sum.
        QCOMPARE(f.totalCents(), 101025);
        // The total's text carries two decimals but neither currency sign nor grouping: 10.50 -
        // 0.25 + 1000.00 gives 1010.25, although a cell would show its amount with the sign.
        QCOMPARE(f.model.totalText(), QStringLiteral("1010.25"));
    }

    // The text is matched anywhere in the name, so "RL" finds CARLA. Blanks take part in the
    // match: "ANA " is found inside ANA PAULA, while "PAULA " is not, as nothing follows PAULA
    // there. A typed % or _ keeps its SQL meaning, so "A%A" fits both ANA PAULA and CARLA. The
    // expected ids are in server order, and an empty list means a search that works and finds
    // nothing, not one that fails.
    void patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("empty: every named client") << "" << QStringList{"10", "11", "14"};
        QTest::newRow("per cents typed: the same") << "%%" << QStringList{"10", "11", "14"};
        QTest::newRow("longer than the declared size") << "ANA PAULA" << QStringList{"10", "11"};
        QTest::newRow("inside the name") << "RL" << QStringList{"14"};
        QTest::newRow("case is the server's") << "ana" << QStringList{};
        QTest::newRow("underscore is a wildcard") << "C_RLA" << QStringList{"14"};
        QTest::newRow("per cent is a wildcard") << "A%A" << QStringList{"10", "11", "14"};
        QTest::newRow("blank kept") << "ANA " << QStringList{"10", "11"};
        QTest::newRow("leading blank kept") << " PAULA" << QStringList{"10", "11"};
        QTest::newRow("trailing blank kept") << "PAULA " << QStringList{};
        QTest::newRow("no match") << "ZZZ" << QStringList{};
        QTest::newRow("SQL is only text") << "'; DROP TABLE CLIENTES; --" << QStringList{};
        QTest::newRow("a marker is only text") << ":P_ID" << QStringList{};
        QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('A')) << QStringList{};
    }

    void patterns()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        // A fresh database per data row, so a text that managed to change the tables could not
        // disturb the next one.
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.search(text);
        QCOMPARE(f.column(IdPagamentos), ids);
        // Works by sign: the sums that can match here are positive, 1025 cents for ANA PAULA,
        // 100000 for CARLA and 101025 for both, and no rows give -1. The -0.25 of payment 11 is
        // never found without the 10.50 beside it.
        QCOMPARE(f.totalCents() < 0, ids.isEmpty());
        QCOMPARE(f.model.rowCount(), ids.size());
        // The tables are still there.
        QCOMPARE(integer(query(db.admin(), QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).front().front()), 4);
    }

    // Changes the server's rows between searches of one and the same pattern. Rows kept from an
    // earlier search, or from the start-up run, would show up as old values.
    void eachSearchReadsTheServerAgain()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.database.runStartupQuery();
        // The start-up run's pattern, then the same again: each time the
        // server's current rows, whatever was changed in between.
        f.search(QString());
        QCOMPARE(f.column(Valor), (QStringList{"10.50", "-0.25", "1000.00"}));
        // Goes over the test's own attachment, so the model's side learns of it just by searching
        // again.
        db.exec(QStringLiteral("UPDATE PAGAMENTOS SET VALOR = 7.77 WHERE ID_PAGAMENTOS = 14"));
        db.addPayment(15, 4, QDate(2024, 3, 1), QStringLiteral("1.00"));
        f.search(QString());
        QCOMPARE(f.column(Valor), (QStringList{"10.50", "-0.25", "7.77", "1.00"}));
        // 10.50 - 0.25 + 7.77 + 1.00 = 19.02.
        QCOMPARE(f.totalCents(), 1902);
        // Changes made in memory are dropped by the next search.
        QVERIFY(test::setField(f.model, 0, Valor, QStringLiteral("1")));
        // Posting writes into the rows in memory. The next search brings back payment 10 with its
        // 10.50, which proves that neither the edit nor the removal went to the server.
        QVERIFY(f.model.submit());
        QVERIFY(f.model.removeRow(0));
        // Payment 11 is deleted on the server itself, so unlike payment 10 it stays away after the
        // search.
        db.exec(QStringLiteral("DELETE FROM PAGAMENTOS WHERE ID_PAGAMENTOS = 11"));
        f.search(QString());
        QCOMPARE(f.column(Valor), (QStringList{"10.50", "7.77", "1.00"}));
    }

    // The start-up run opens its query and leaves the rows unfetched. This follows that cursor and
    // its transaction up to the two events that end it, a search and a disconnect.
    void startupCursorIsDroppedUnread()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.database.runStartupQuery();
        QVERIFY(f.database.isConnected());
        QVERIFY(f.database.hasStartupCursor());
        // Its transaction stays open, unread, until the first search.
        const auto during = otherTransactions(db);
        // One transaction and no more, so the start-up run leaves nothing behind besides the
        // cursor's own.
        QCOMPARE(during.size(), 1);
        QVERIFY(readOnlyReadCommitted(during.front()));
        // The first search runs its own pattern, not the start-up run's "%%".
        f.search(QStringLiteral("BRUNO"));
        // BRUNO has no payments, so a row here could come only from the start-up cursor, whose
        // pattern matches every named client.
        QCOMPARE(f.model.rowCount(), 0);
        QVERIFY(!f.database.hasStartupCursor());
        // Both are gone at once, the cursor's transaction and the one of the search itself.
        QVERIFY(otherTransactions(db).isEmpty());
        // Disconnecting lets it go as well.
        f.database.runStartupQuery();
        QVERIFY(f.database.hasStartupCursor());
        f.database.disconnect();
        QVERIFY(!f.database.hasStartupCursor());
        QVERIFY(!f.database.isConnected());
    }

    // Looks at the server from a second attachment while a fetch is under way, then again after
    // it. A transaction left open would hold back the server's cleaning up of old record versions
    // for as long as the window stands.
    void noTransactionOutlivesTheRows()
    {
        TestDatabase db;
        standardRows(db);
        // Enough rows for the fetch to report progress on its way.
        db.exec(
            QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN"
                           " WHILE (I < 9000) DO BEGIN"
                           " INSERT INTO PAGAMENTOS VALUES (1000 + :I, 4, '2024-02-01', 0.01); I = I + 1; END END"));
        Fixture f(db);
        f.database.connect();
        QList<QPair<qint64, qint64>> whileFetching;
        QStringList statements;
        QList<qint64> reported;
        FetchControl control;
        // Called from inside fetchPayments(), while its cursor is open. It captures the locals by
        // reference, so they have to live until the fetch returns.
        control.progress = [&](qint64 count) {
            // The server is asked at the first report alone. By then 4096 of 9003 rows have come,
            // so the statement is certain to be still open.
            if (reported.isEmpty()) {
                whileFetching = otherTransactions(db);
                // A state of 0 is an idle statement, so the condition leaves those that are
                // running or have an open cursor. MON$SQL_TEXT is a blob; the cast makes it arrive
                // as a text that compares directly.
                for (const auto& row :
                     query(db.admin(),
                           QStringLiteral("SELECT CAST(S.MON$SQL_TEXT AS VARCHAR(8000)) FROM MON$STATEMENTS S"
                                          " JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID"
                                          " WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0"
                                          " AND S.MON$STATE <> 0")))
                    statements << (std::holds_alternative<QString>(row.front()) ? std::get<QString>(row.front())
                                                                                : QStringLiteral("<no text>"));
            }
            reported << count;
        };
        const PaymentRows rows = fetchPayments(f.database, QStringLiteral("%%"), control);
        // 9000 rows added for client 4, whose name is not null, and the three that standardRows()
        // lets through the join.
        QCOMPARE(rows.rowCount(), 9003);
        // A report comes every 4096 rows and none at the end: the third would be due at 12288,
        // beyond the 9003 there are. A changed interval has to be changed here as well.
        QCOMPARE(reported, (QList<qint64>{4096, 8192}));
        QCOMPARE(whileFetching.size(), 1);
        QVERIFY(readOnlyReadCommitted(whileFetching.front()));
        // What the server runs is the query text, to the byte.
        QCOMPARE(statements, QStringList{paymentQueryText()});
        QVERIFY(otherTransactions(db).isEmpty());
        // A short search that never reaches a progress report must end its transaction just the
        // same, and the connection stays open through both.
        f.search(QStringLiteral("ANA"));
        QVERIFY(otherTransactions(db).isEmpty());
        QVERIFY(f.database.isConnected());
    }

    // Tables in use may have grown columns the program knows nothing of. A text blob and a further
    // name-like column must not disturb the field checks or shift the values into wrong columns.
    void extraColumnsAreIgnored()
    {
        TestDatabase db;
        db.exec(QStringLiteral("ALTER TABLE CLIENTES ADD CIDADE VARCHAR(40)"));
        db.exec(QStringLiteral("ALTER TABLE PAGAMENTOS ADD OBS BLOB SUB_TYPE TEXT"));
        db.exec(QStringLiteral("INSERT INTO CLIENTES (ID, NOME, CIDADE) VALUES (1, 'ANA', 'RECIFE')"));
        // With no column list the INSERT has to give a value for the added column too, in last
        // place. 2.5 comes back as 2.50 because the column has two decimals.
        db.exec(QStringLiteral("INSERT INTO PAGAMENTOS VALUES (1, 1, '2024-01-01', 2.5, 'nota')"));
        Fixture f(db);
        f.search(QString());
        QCOMPARE(f.column(Nome), QStringList{"ANA"});
        QCOMPARE(f.column(Valor), QStringList{"2.50"});
        QCOMPARE(f.column(Data), QStringList{"01/01/2024"});
    }

    // A NUMERIC is stored in 16, 32 or 64 bits depending on its precision, and the fetch has to
    // widen each of them correctly, sign included. The expected shown texts are separate from the
    // values put in, because display rounds to the currency's decimals while the sum keeps the
    // column's.
    void columnsOfOtherWidths_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("total");
        // Up to four digits take 16 bits. -99.99 + 12.34 = -87.65, with a negative value first, so
        // a lost sign would show in the cell and in the total.
        QTest::newRow("VALOR in 16 bits")
            << "NUMERIC(4,2)"
            << "VARCHAR(30)" << QStringList{"-99.99", "12.34"} << QStringList{"-99.99", "12.34"} << "ANA"
            << "-87.65";
        // Five to nine digits take 32 bits. 9999999.99 - 0.01 = 9999999.98, the largest amount of
        // this precision in the sum.
        QTest::newRow("VALOR in 32 bits")
            << "NUMERIC(9,2)"
            << "VARCHAR(30)" << QStringList{"9999999.99", "-0.01"} << QStringList{"9999999.99", "-0.01"} << "ANA"
            << "9999999.98";
        // Shown with the currency's decimals, summed exactly at the column's.
        QTest::newRow("VALOR with four decimals")
            << "NUMERIC(18,4)"
            << "VARCHAR(30)" << QStringList{"1.2345", "2.0051"} << QStringList{"1.23", "2.01"} << "ANA"
            << "3.24";
        // A CHAR(10) is filled up with blanks by the server, so ANA comes back with seven of them.
        // They are not trimmed.
        QTest::newRow("NOME of fixed length keeps its padding")
            << "NUMERIC(15,2)"
            << "CHAR(10)" << QStringList{"1.00"} << QStringList{"1.00"} << "ANA       "
            << "1.00";
        // The limit of thirty characters applies to what is typed into the model, not to what is
        // read: a stored name of 300 characters comes through whole.
        QTest::newRow("NOME longer than thirty") << "NUMERIC(15,2)"
                                                 << "VARCHAR(300)" << QStringList{"1.00", "2.00"}
                                                 << QStringList{"1.00", "2.00"} << QString(300, QChar(0xC7)) << "3.00";
    }

    void columnsOfOtherWidths()
    {
        QFETCH(QString, valor);
        QFETCH(QString, nome);
        QFETCH(QStringList, values);
        QFETCH(QStringList, shown);
        QFETCH(QString, name);
        QFETCH(QString, total);
        TestDatabase db;
        // Replaces the tables the test database came with, since the types of two columns are what
        // is being varied.
        db.exec(QStringLiteral("DROP TABLE PAGAMENTOS"));
        db.exec(QStringLiteral("DROP TABLE CLIENTES"));
        db.exec(QStringLiteral("CREATE TABLE CLIENTES (ID INTEGER, NOME %1)").arg(nome));
        db.exec(
            QStringLiteral("CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER, DATA DATE, VALOR %1)")
                .arg(valor));
        db.addClient(1, name);
        // As literals, which the server fits to the column itself.
        for (int i = 0; i < values.size(); ++i)
            db.exec(
                QStringLiteral("INSERT INTO PAGAMENTOS VALUES (%1, 1, '2024-01-01', %2)").arg(i + 1).arg(values[i]));
        Fixture f(db);
        f.search(QString());
        // One client owns all the payments, so its name is expected once per row.
        QCOMPARE(f.column(Nome), QStringList(values.size(), name));
        QCOMPARE(f.column(Valor), shown);
        QCOMPARE(f.model.totalText(), total);
    }

    // A column that is absent or of another type is refused by the program, with the field named;
    // a fault in the statement itself is refused by the server, whose status lines are joined by
    // "\n-". The types are matched strictly, with no quiet conversion. The line and column numbers
    // in the server's messages follow the query text, so laying that text out differently changes
    // them.
    void fieldErrors_data()
    {
        QTest::addColumn<QStringList>("schema");
        QTest::addColumn<QString>("message");
        // The date column is there under another name, DT, and is not accepted in its place.
        QTest::newRow("DATA missing") << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))",
                                                     "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE "
                                                     "INTEGER, DT DATE, VALOR NUMERIC(15,2))"}
                                      << "SQLQuery1: Field 'DATA' not found";
        QTest::newRow("VALOR missing")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER, DATA DATE)"}
            << "SQLQuery1: Field 'VALOR' not found";
        // The condition names it, so the server refuses the statement first.
        QTest::newRow("NOME missing")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, APELIDO VARCHAR(30))",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER, DATA DATE, VALOR "
                           "NUMERIC(15,2))"}
            << "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-NOME\n-At line 5, column 1";
        // A binary double cannot hold most cent amounts exactly, so it is refused rather than
        // converted.
        QTest::newRow("VALOR as a double")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER, DATA DATE, VALOR "
                           "DOUBLE PRECISION)"}
            << "SQLQuery1: Type mismatch for field 'VALOR', expecting: FMTBcd actual: Float";
        QTest::newRow("VALOR as a big integer")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER, DATA DATE, VALOR "
                           "BIGINT)"}
            << "SQLQuery1: Type mismatch for field 'VALOR', expecting: FMTBcd actual: LargeInt";
        // Refused even though a timestamp contains a date; taking it would drop the time of day
        // without a word.
        QTest::newRow("DATA as a timestamp")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER, DATA TIMESTAMP, VALOR "
                           "NUMERIC(15,2))"}
            << "SQLQuery1: Type mismatch for field 'DATA', expecting: Date actual: TimeStamp";
        // Each SMALLINT would fit into an integer, yet it is refused: the check goes by the type,
        // not by the range.
        QTest::newRow("ID_PAGAMENTOS as a small integer")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS SMALLINT, ID_CLIENTE INTEGER, DATA DATE, VALOR "
                           "NUMERIC(15,2))"}
            << "SQLQuery1: Type mismatch for field 'ID_PAGAMENTOS', expecting: Integer actual: SmallInt";
        // NUMERIC(9,0) holds whole numbers, but the server declares it as a fixed-point type, and
        // the check sees it as such.
        QTest::newRow("ID_CLIENTE as a fixed-point number")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))",
                           "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE NUMERIC(9,0), DATA DATE, VALOR "
                           "NUMERIC(15,2))"}
            << "SQLQuery1: Type mismatch for field 'ID_CLIENTE', expecting: Integer actual: FMTBcd";
        // The character set OCTETS marks bytes without an encoding, so there is no rule for
        // reading them as a name.
        QTest::newRow("NOME as binary") << QStringList{
            "CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30) CHARACTER SET OCTETS)",
            "CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER, DATA DATE, VALOR "
            "NUMERIC(15,2))"} << "SQLQuery1: Type mismatch for field 'NOME', expecting: String actual: VarBytes";
        QTest::newRow("table missing")
            << QStringList{"CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))"}
            << "Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-PAGAMENTOS\n-At line 1, column 16";
    }

    void fieldErrors()
    {
        QFETCH(QStringList, schema);
        QFETCH(QString, message);
        TestDatabase db;
        db.exec(QStringLiteral("DROP TABLE PAGAMENTOS"));
        db.exec(QStringLiteral("DROP TABLE CLIENTES"));
        for (const QString& statement : schema)
            db.exec(statement);
        Fixture f(db);
        // At start-up and at every search alike.
        QCOMPARE(errorOf([&] { f.database.runStartupQuery(); }), message);
        // The error comes from the start-up run, and a failed run must not count as a waiting
        // cursor.
        QVERIFY(!f.database.hasStartupCursor());
        QCOMPARE(errorOf([&] { f.search(QString()); }), message);
        QVERIFY(!f.model.isOpen());
        // The failures happen after a transaction was needed to prepare the statement, so this
        // shows that it is ended on the error path too.
        QVERIFY(otherTransactions(db).isEmpty());
        // The connection survives a failure that is not about the link.
        QVERIFY(f.database.isConnected());
    }

    // The bytes are Windows-1252, where the codes 0x80 to 0x9F hold printable characters that
    // Latin-1 lacks. Between them the rows cover the 27 characters assigned there; the five codes
    // 81, 8D, 8F, 90 and 9D have none and are left out. A decoder that took the bytes for Latin-1
    // would pass the accents and fail on the euro sign.
    void charactersRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("accents") << QByteArray("JO\xc3O CONCEI\xc7\xc3O") << QStringLiteral("JOÃO CONCEIÇÃO");
        QTest::newRow("euro and S caron") << QByteArray("\x80 \x8a\x9a\x8e\x9e") << QStringLiteral("€ ŠšŽž");
        QTest::newRow("quotes and dashes") << QByteArray("\x91\x92\x93\x94\x96\x97") << QStringLiteral("‘’“”–—");
        QTest::newRow("the rest of 0x80-0x9F")
            << QByteArray("\x82\x83\x84\x85\x86\x87\x88\x89\x8b\x8c\x95\x98\x99\x9b\x9c\x9f")
            << QStringLiteral("‚ƒ„…†‡ˆ‰‹Œ•˜™›œŸ");
        QTest::newRow("latin-1 top") << QByteArray("\xff\xe9\xfc\xdf") << QStringLiteral("ÿéüß");
        QTest::newRow("thirty of them") << QByteArray(30, '\xc7') << QString(30, QChar(0xC7));
    }

    void charactersRoundTrip()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        TestDatabase db;
        // The name goes in as bytes, so the test knows exactly what is stored, and a conversion
        // fault in writing cannot cancel out the same fault in reading.
        db.addClientBytes(1, stored);
        db.addPayment(1, 1, QDate(2024, 1, 1), QStringLiteral("1.00"));
        Fixture f(db);
        f.search(QString());
        QCOMPARE(f.column(Nome), QStringList{shown});
        // The same characters find the row again, the whole name included:
        // the pattern is longer than the column.
        f.search(shown.mid(1, 3));
        // For JOÃO CONCEIÇÃO the part searched for is "OÃO". It has to be encoded the same way as
        // the stored name, or the server finds nothing.
        QCOMPARE(f.model.rowCount(), 1);
        f.search(shown);
        QCOMPARE(f.model.rowCount(), 1);
    }

    void characterTheDatabaseCannotTake_data() { test::addRefusedTextRows(); }

    // The message depends on the first character that does not fit, which the data row names in
    // first.
    void characterTheDatabaseCannotTake()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.database.runStartupQuery();
        // A search that works comes first, so that rows are on show when the refused one arrives.
        // The refusal must take them away but keep the connection, as the link is not at fault.
        f.search(QStringLiteral("PAULA"));
        QCOMPARE(errorOf([&] { f.search(text); }), test::refusedTextMessage(first));
        QVERIFY(!f.model.isOpen());
        QVERIFY(f.database.isConnected());
    }

    // Uses the first and last day of the years 1 to 9999, a leap day, and amounts of fifteen
    // digits. The two large amounts cancel out, so the total is the one cent of the third row.
    void dateAndValueLimits()
    {
        TestDatabase db;
        db.addClient(1, QStringLiteral("X"));
        db.addPayment(1, 1, QDate(1, 1, 1), QStringLiteral("9999999999999.99"));
        db.addPayment(2, 1, QDate(9999, 12, 31), QStringLiteral("-9999999999999.99"));
        db.addPayment(3, 1, QDate(2000, 2, 29), QStringLiteral("0.01"));
        Fixture f(db);
        f.search(QString());
        QCOMPARE(test::fieldValue(f.model, 0, Data), Cell(QDate(1, 1, 1)));
        QCOMPARE(test::fieldValue(f.model, 1, Data), Cell(QDate(9999, 12, 31)));
        QCOMPARE(test::fieldValue(f.model, 2, Data), Cell(QDate(2000, 2, 29)));
        // The amount is held as an unscaled integer and a scale: 999999999999999 with two decimals
        // is 9999999999999.99.
        QCOMPARE(test::fieldValue(f.model, 0, Valor), Cell(Decimal{999999999999999LL, 2}));
        QCOMPARE(f.totalCents(), 1);
    }

    // Follows one total through edits, cancels, nulls, inserts and deletes. The model adjusts the
    // sum when a change is posted, so the numbers build on each other and a step left out changes
    // those after it.
    void totalFollowsChanges()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.search(QStringLiteral("A"));
        QCOMPARE(f.totalCents(), 101025);
        PaymentModel& t = f.model;

        // Editing: the sum changes only when the row is posted.
        QVERIFY(t.beginEdit(1));
        QVERIFY(test::setField(t, 1, Valor, QStringLiteral("1.25")));
        QCOMPARE(f.totalCents(), 101025);
        QCOMPARE(t.totalText(), QStringLiteral("1010.25"));
        // Posting row 1 replaces -0.25 by 1.25, a difference of 150 cents: 101025 + 150 = 101175.
        QVERIFY(t.submit());
        QCOMPARE(f.totalCents(), 101175);
        QCOMPARE(t.totalText(), QStringLiteral("1011.75"));
        // Cancelling restores it.
        QVERIFY(test::setField(t, 1, Valor, 5));
        // The cell already shows the typed value although the total does not count it yet.
        QCOMPARE(test::fieldText(t, 1, Valor), QStringLiteral("5.00"));
        t.revert();
        QCOMPARE(f.totalCents(), 101175);
        QCOMPARE(test::fieldText(t, 1, Valor), QStringLiteral("1.25"));
        // Null adds nothing; a value again adds it.
        QVERIFY(test::setField(t, 1, Valor, QVariant()));
        // The posted 1.25 becomes null, so 101175 - 125 = 101050.
        QVERIFY(t.submit());
        QCOMPARE(f.totalCents(), 101050);
        // Inserting and appending.
        QVERIFY(t.insertRow(1));
        // A new row without ID_CLIENTE would be refused on posting, so it is filled in although
        // the sum does not need it. The row then adds -50.05: 101050 - 5005 = 96045.
        QVERIFY(test::setField(t, 1, IdCliente, 9));
        QVERIFY(test::setField(t, 1, Valor, QStringLiteral("-50.05")));
        QVERIFY(t.submit());
        QCOMPARE(f.totalCents(), 96045);
        // Inserting at rowCount() appends. The row is cancelled before it has a value, so the sum
        // stays.
        QVERIFY(t.insertRow(t.rowCount()));
        t.revert();
        QCOMPARE(f.totalCents(), 96045);
        // Deleting.
        QVERIFY(t.removeRow(0));
        // Row 0 is payment 10 with its 10.50: 96045 - 1050 = 94995.
        QCOMPARE(f.totalCents(), 94995);
        while (t.rowCount() > 0)
            QVERIFY(t.removeRow(0));
        QCOMPARE(f.totalCents(), -1);
        // With nothing to add up the total is an empty text, not 0.00.
        QCOMPARE(t.totalText(), QString());
        // Nothing of it reached the server.
        f.search(QStringLiteral("A"));
        QCOMPARE(f.totalCents(), 101025);
        QCOMPARE(t.rowCount(), 3);
    }

    // New rows given without clear() take whatever was pending with them: a
    // row in editing, a new row.
    void newRowsDropThePendingEdit()
    {
        // Two cases in turn, an edited row and a new one. Both go on to call submit() after the
        // new rows have come, because an edit that survived would show only when it is posted onto
        // them.
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.search(QString());
        PaymentModel& m = f.model;
        // Fetches without clearing the model, unlike Fixture::search(), so the change is still
        // pending when setRows() is called.
        const auto again = [&f] { return fetchPayments(f.database, searchPattern(QString())); };
        const QString value = m.index(1, 3).data(Qt::EditRole).toString();
        const QString total = m.totalText();
        QVERIFY(m.setData(m.index(1, 3), QStringLiteral("7")));
        m.setRows(again());
        QCOMPARE(m.index(1, 3).data(Qt::EditRole).toString(), value);
        // True because nothing is left to post. Had the 7 been kept, this call would write it into
        // row 1 of the new rows.
        QVERIFY(m.submit());
        QCOMPARE(m.index(1, 3).data(Qt::EditRole).toString(), value);
        QCOMPARE(m.totalText(), total);

        const int rows = m.rowCount();
        const QString first = m.index(0, 0).data().toString();
        const QString firstName = m.index(0, 1).data().toString();
        QVERIFY(m.insertRow(0));
        // The row is touched but has no client. If it were still pending, the submit() further
        // down would be refused, and the row count would be off by one.
        QVERIFY(m.setData(m.index(0, 1), QStringLiteral("NOVO")));
        m.setRows(again());
        QCOMPARE(m.rowCount(), rows);
        QCOMPARE(m.index(0, 0).data().toString(), first);
        QVERIFY(m.submit());
        QCOMPARE(m.rowCount(), rows);
        QCOMPARE(m.index(0, 1).data().toString(), firstName);
        QCOMPARE(m.totalText(), total);
    }

    // An untouched new row goes before another row is inserted, edited or
    // deleted: what is asked for is done to the row it was asked of, counted
    // as before.
    void rowsAfterAnUntouchedNewRow()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.search(QString());
        PaymentModel& m = f.model;
        // Checks on every signal that the model keeps the rules of QAbstractItemModel. Dropping
        // one row and inserting another in the same call is where the announced row numbers go
        // wrong most easily.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto ids = [&m] {
            QStringList out;
            for (int row = 0; row < m.rowCount(); ++row)
                out << m.index(row, 0).data().toString();
            return out;
        };
        const QStringList rows = ids();
        QCOMPARE(rows.size(), 3);
        // Leaves the blank row at 1, so rows[2] stands at 3. The next insert asks for position 3;
        // the blank row goes first, rows[2] moves up to 2, and the new row goes in there, still
        // right before it.
        QVERIFY(m.insertRow(1));
        QVERIFY(m.insertRow(3)); // before rows[2]
        // The empty text is the id of the one new row left.
        QCOMPARE(ids(), (QStringList{rows[0], rows[1], QString(), rows[2]}));
        m.revert();
        // Down on a new last row left untouched adds none after it.
        QVERIFY(m.insertRow(m.rowCount()));
        // Asks for position 4 while the blank row is at 3. That row is dropped, the position
        // becomes 3, and again there is one new row at the end.
        QVERIFY(m.insertRow(m.rowCount()));
        QCOMPARE(ids(), (QStringList{rows[0], rows[1], rows[2], QString()}));
        m.revert();

        // The same for a row edited or deleted below an untouched new row:
        // the one asked for, wherever it moved.
        const auto names = [&m] {
            QStringList out;
            for (int row = 0; row < m.rowCount(); ++row)
                out << m.index(row, 1).data().toString();
            return out;
        };
        const QStringList before = names();
        // The blank row at 0 pushes rows[1] down to 2, the number used next. The edit has to land
        // in rows[1] although it is back at 1 once the blank row is gone.
        QVERIFY(m.insertRow(0));
        QVERIFY(m.setData(m.index(2, 1), QStringLiteral("EDITADO"))); // rows[1]
        QVERIFY(m.submit());
        QCOMPARE(ids(), rows);
        QCOMPARE(names(), (QStringList{before[0], QStringLiteral("EDITADO"), before[2]}));
        QVERIFY(m.insertRow(0));
        QVERIFY(m.removeRow(2)); // rows[1]
        QCOMPARE(ids(), (QStringList{rows[0], rows[2]}));
    }

    void editedNameStaysInItsRow()
    {
        // Rows of one client may share the stored name: a change to one row
        // must not show in the others, nor move with inserts and deletes.
        TestDatabase db;
        standardRows(db);
        // Gives ANA PAULA a third payment, so that a name shared between rows has several places
        // to show a wrong change.
        db.addPayment(15, 1, QDate(2024, 1, 7), QStringLiteral("1.00"));
        Fixture f(db);
        f.search(QStringLiteral("A"));
        // Pairs each id with its name and sorts the pairs, which makes the comparison independent
        // of where the rows stand after an insert or a delete.
        auto rows = [&f] {
            QStringList pairs;
            const QStringList ids = f.column(IdPagamentos);
            const QStringList names = f.column(Nome);
            for (qsizetype i = 0; i < ids.size(); ++i)
                pairs << ids[i] + QLatin1Char('=') + names[i];
            pairs.sort();
            return pairs;
        };
        QCOMPARE(rows(), (QStringList{"10=ANA PAULA", "11=ANA PAULA", "14=CARLA", "15=ANA PAULA"}));
        PaymentModel& t = f.model;
        // Looks the row up by its id at the time of the call, since the inserts and deletes in
        // between move the rows. An id that is not there gives -1.
        const auto rowOf = [&f](const char* id) { return int(f.column(IdPagamentos).indexOf(QLatin1String(id))); };
        QVERIFY(test::setField(t, rowOf("11"), Nome, QStringLiteral("ANA MARIA")));
        QVERIFY(t.submit());
        QCOMPARE(rows(), (QStringList{"10=ANA PAULA", "11=ANA MARIA", "14=CARLA", "15=ANA PAULA"}));
        QVERIFY(t.insertRow(1));
        QVERIFY(test::setField(t, 1, IdPagamentos, 20));
        QVERIFY(test::setField(t, 1, IdCliente, 1));
        QVERIFY(test::setField(t, 1, Nome, QStringLiteral("JOÃO ☃"))); // more than WIN1252 holds, in memory only
        QVERIFY(t.submit());
        QCOMPARE(rows(), (QStringList{"10=ANA PAULA", "11=ANA MARIA", "14=CARLA", "15=ANA PAULA", "20=JOÃO ☃"}));
        QVERIFY(t.removeRow(rowOf("10")));
        QCOMPARE(rows(), (QStringList{"11=ANA MARIA", "14=CARLA", "15=ANA PAULA", "20=JOÃO ☃"}));
    }

    // Typing is cut to thirty characters at once, not refused and not left until the post, both
    // through the field and through the grid's setData(). Here the text has 38 characters, and the
    // cut falls right after the blank behind SANTOS; that blank is kept.
    void nameIsCutToThirtyCharacters()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.search(QStringLiteral("CARLA"));
        const QString typed = QStringLiteral("MARIA DA CONCEIÇÃO DOS SANTOS OLIVEIRA");
        QVERIFY(test::setField(f.model, 0, Nome, typed));
        QCOMPARE(test::fieldText(f.model, 0, Nome), typed.left(30));
        QVERIFY(f.model.setData(f.model.index(0, 1), typed));
        QVERIFY(f.model.submit());
        QCOMPARE(test::fieldText(f.model, 0, Nome, Qt::DisplayRole), typed.left(30));
        // The same limit is given to the view as the column's width and as the longest text an
        // editor should take.
        QCOMPARE(f.model.headerData(1, Qt::Horizontal, PaymentModel::WidthRole), QVariant(30));
        QCOMPARE(f.model.index(0, 1).data(PaymentModel::MaxLengthRole), QVariant(30));
    }

    // ID_CLIENTE is the one field that a row cannot be posted without. A refused post must lose
    // nothing: the row keeps its state and what was typed until it is completed or cancelled.
    void requiredClient()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.search(QString());
        PaymentModel& t = f.model;
        const QString required = QStringLiteral("Field 'ID_CLIENTE' must have a value");
        QVERIFY(t.insertRow(3));
        // Typing a name makes the row count as touched, so it has to be posted and is not simply
        // dropped as an untouched new row would be.
        QVERIFY(test::setField(t, 3, Nome, QStringLiteral("NOVO")));
        QCOMPARE(f.refusal([&] { return t.submit(); }), required);
        QCOMPARE(t.rowState(3), PaymentModel::RowState::New);
        QCOMPARE(test::fieldText(t, 3, Nome), QStringLiteral("NOVO"));
        QVERIFY(test::setField(t, 3, IdCliente, 1));
        QVERIFY(t.submit());
        QCOMPARE(t.rowState(3), PaymentModel::RowState::Posted);
        QCOMPARE(t.rowCount(), 4);
        // An edit that empties it fails the same way, also when another row
        // is edited, inserted or removed; the row stays in editing.
        QVERIFY(test::setField(t, 0, IdCliente, QString()));
        // Leaving a row for another one posts it first. Each of the next four calls fails on row 0
        // before it does its own work on row 1, so no row is added, removed or changed.
        QCOMPARE(f.refusal([&] { return t.beginEdit(1); }), required);
        QCOMPARE(f.refusal([&] { return test::setField(t, 1, Nome, QStringLiteral("X")); }), required);
        QCOMPARE(f.refusal([&] { return t.insertRow(1); }), required);
        QCOMPARE(f.refusal([&] { return t.removeRow(1); }), required);
        QCOMPARE(t.rowCount(), 4);
        // Still row 0, so the user can correct the client or give the edit up with revert().
        QCOMPARE(t.editedRow(), 0);
        QCOMPARE(test::fieldText(t, 1, Nome), QStringLiteral("ANA PAULA"));
        QCOMPARE(f.refusal([&] { return t.submit(); }), required);
        t.revert();
        QCOMPARE(test::fieldText(t, 0, IdCliente), QStringLiteral("1"));
    }

    // The texts are read under pt_BR settings, with a decimal comma and the day first. A thousands
    // separator is refused and not skipped, February has no 31st, and 2147483648 is one more than
    // a 32-bit integer holds. The long amount has 17 digits before the decimals, where 13 are
    // known to fit.
    void valuesThatDoNotFit_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters in VALOR") << int(Valor) << "abc"
                                          << "'abc' is not a valid number";
        QTest::newRow("thousands separator in VALOR") << int(Valor) << "1.000,00"
                                                      << "'1.000,00' is not a valid number";
        QTest::newRow("letters in ID_PAGAMENTOS") << int(IdPagamentos) << "1x"
                                                  << "'1x' is not a valid integer value";
        QTest::newRow("beyond 32 bits") << int(IdCliente) << "2147483648"
                                        << "'2147483648' is not a valid integer value";
        QTest::newRow("impossible date") << int(Data) << "31/02/2024"
                                         << "'31/02/2024' is not a valid date";
        QTest::newRow("too many digits") << int(Valor) << "12345678901234567"
                                         << "'12345678901234567' is not a valid number";
    }

    // Tries the same wrong text twice, because the two paths differ. While browsing, it must not
    // put the row into editing; while editing, it must leave the old text and not mark the row as
    // modified.
    void valuesThatDoNotFit()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.model.setFormatSettings(regional::FormatSettings::fromLocaleName("pt_BR.UTF-8"));
        f.search(QString());
        const QString before = test::fieldText(f.model, 0, column);
        // Browsing: nothing starts; editing: the row stays as it was.
        QCOMPARE(f.refusal([&] { return test::setField(f.model, 0, column, text); }), message);
        QCOMPARE(f.model.editedRow(), -1);
        QVERIFY(f.model.beginEdit(0));
        QCOMPARE(f.refusal([&] { return test::setField(f.model, 0, column, text); }), message);
        QCOMPARE(test::fieldText(f.model, 0, column), before);
        QVERIFY(!f.model.isModified());
    }

    // Numbers are read with blanks around them ignored, whereas a name keeps its blanks. "-1234,5"
    // becomes -123450 at two decimals, and "0,005" rounds up to one cent, where rounding half to
    // even would give zero. An empty text is a null, not a zero.
    void typedValues_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Cell>("value");
        QTest::newRow("integer with blanks") << int(IdPagamentos) << " 42 " << Cell(std::int32_t(42));
        QTest::newRow("negative integer") << int(IdCliente) << "-7" << Cell(std::int32_t(-7));
        QTest::newRow("date") << int(Data) << "29/02/2024" << Cell(QDate(2024, 2, 29));
        QTest::newRow("amount") << int(Valor) << "-1234,5" << Cell(Decimal{-123450, 2});
        QTest::newRow("amount rounded") << int(Valor) << "0,005" << Cell(Decimal{1, 2});
        QTest::newRow("empty is null") << int(Valor) << "" << Cell();
        QTest::newRow("name as typed") << int(Nome) << " ana " << Cell(QStringLiteral(" ana "));
    }

    void typedValues()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(Cell, value);
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.model.setFormatSettings(regional::FormatSettings::fromLocaleName("pt_BR.UTF-8"));
        f.search(QString());
        QVERIFY(test::setField(f.model, 0, column, text));
        // Setting a value from browsing starts the edit by itself, without beginEdit().
        QCOMPARE(f.model.rowState(0), PaymentModel::RowState::Edited);
        QVERIFY(f.model.isModified());
        // Compared before and after the post, since the value is converted when it is typed and
        // posting must not change it again.
        QCOMPARE(test::fieldValue(f.model, 0, column), value);
        QVERIFY(f.model.submit());
        QCOMPARE(test::fieldValue(f.model, 0, column), value);
    }

    // The model's signals: the views' (rows, cells, a row's edit state) and
    // the posted total's, which comes with the rows of a search and with a
    // post or removal that changes the sum, never with clear().
    void notifications()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        PaymentModel& t = f.model;
        QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Connected before the first search, so the reset and the first total are part of the log.
        SignalLog log(t);
        using L = QStringList;

        f.search(QString()); // rows 10, 11, 14
        QCOMPARE(log.take(), (L{"aboutToReset", "reset", "total"}));
        QVERIFY(t.beginEdit(1));
        QCOMPARE(log.take(), (L{"state 1"}));
        QVERIFY(t.beginEdit(1));
        QCOMPARE(log.take(), L{}); // already in editing
        QVERIFY(test::setField(t, 1, Valor, QStringLiteral("3")));
        QCOMPARE(log.take(), (L{"changed 1,3"})); // the sum waits for the post
        QVERIFY(t.submit());
        // The order matters to listeners: the cells come first, then the row's state, and the
        // total last, when the posted rows already hold the new value.
        QCOMPARE(log.take(), (L{"changed 1", "state 1", "total"}));
        // A value set while browsing puts the row into editing first.
        QVERIFY(test::setField(t, 1, Valor, QStringLiteral("4")));
        QCOMPARE(log.take(), (L{"state 1", "changed 1,3"}));
        t.revert();
        // Cancelling redraws the whole row with its old values. There is no "total", as the sum
        // never took the typed value in.
        QCOMPARE(log.take(), (L{"changed 1", "state 1"}));
        QVERIFY(t.insertRow(1));
        // An insert brings no "state" entry: the row is new to the views, which read its state
        // along with its cells.
        QCOMPARE(log.take(), (L{"aboutToInsert 1", "inserted 1"}));
        t.revert();
        QCOMPARE(log.take(), (L{"aboutToRemove 1", "removed 1"}));
        QVERIFY(t.insertRow(3));
        QCOMPARE(log.take(), (L{"aboutToInsert 3", "inserted 3"}));
        // Editing another row drops an untouched new row first.
        QVERIFY(t.beginEdit(0));
        // The untouched row is removed before row 0 changes its state, so a view never sees two
        // rows in editing. It stood below row 0, whose number therefore stays the same.
        QCOMPARE(log.take(), (L{"aboutToRemove 3", "removed 3", "state 0"}));
        QVERIFY(t.removeRow(0));
        QCOMPARE(log.take(), (L{"aboutToRemove 0", "removed 0", "total"}));
        // ID_CLIENTE, no column: the whole row changes; a failed post changes nothing and says nothing.
        QVERIFY(test::setField(t, 0, IdCliente, QVariant()));
        QCOMPARE(log.take(), (L{"state 0", "changed 0"}));
        // The client was just emptied, so the post is refused and the row stays in editing.
        QVERIFY(!t.submit());
        QCOMPARE(log.take(), L{});
        QCOMPARE(t.editedRow(), 0);
        // Deleting the row being edited.
        QVERIFY(t.removeRow(0));
        // Deleting does not post the row first; otherwise the empty client would have stopped it.
        // The total changes by the row's posted 3.00.
        QCOMPARE(log.take(), (L{"aboutToRemove 0", "removed 0", "total"}));
        QVERIFY(t.removeRow(0));
        QCOMPARE(log.take(), (L{"aboutToRemove 0", "removed 0", "total"}));
        // Nothing left to delete.
        QVERIFY(!t.removeRow(0));
        QCOMPARE(log.take(), L{});
        // Closing, a failed open and anything while closed: no total.
        t.clear();
        // An open model without rows still resets when it is closed; closing it once more does
        // nothing.
        QCOMPARE(log.take(), (L{"aboutToReset", "reset"}));
        t.clear();
        QCOMPARE(log.take(), L{});
        db.exec(QStringLiteral("DROP TABLE PAGAMENTOS"));
        // search() clears a model that is already closed and then fails in the fetch, before
        // setRows(), so the log stays empty for it too.
        QVERIFY_THROWS_EXCEPTION(SqlError, f.search(QString()));
        QVERIFY(!t.isOpen());
        QVERIFY(!t.insertRow(0));
        QVERIFY(!test::setField(t, 0, Valor, QVariant()));
        QVERIFY(!t.beginEdit(0));
        // True while closed: with nothing pending there is nothing that could be refused, so a
        // caller can post before closing without asking first.
        QVERIFY(t.submit());
        t.revert();
        QCOMPARE(log.take(), L{});
    }

    // A grid's view of the rows: only the four columns it shows, the titles
    // the fields' names, the indicator column empty, every cell editable;
    // edits through setData() read as typing, a date taken as it is, other
    // roles and cells that are not there refused quietly.
    void asTheGridSeesIt()
    {
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        f.model.setFormatSettings(regional::FormatSettings::fromLocaleName("pt_BR.UTF-8"));
        f.search(QStringLiteral("ANA"));
        PaymentModel& m = f.model;
        // Column numbers and field numbers are different things: column 1 is NOME, though
        // ID_CLIENTE comes before it among the fields shown in the display tests.
        QCOMPARE(m.columnCount(), 4);
        QStringList titles;
        for (int c = 0; c < m.columnCount(); ++c)
            titles << m.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"ID_PAGAMENTOS", "NOME", "DATA", "VALOR"}));
        // An empty text keeps the view from writing row numbers into the indicator column, which
        // it would do on a null value from the base class's numbering.
        QCOMPARE(m.headerData(0, Qt::Vertical), QVariant(QString()));
        QCOMPARE(m.index(1, 3).data().toString(), QStringLiteral("-R$ 0,25"));
        QCOMPARE(m.index(1, 3).data(Qt::EditRole).toString(), QStringLiteral("-0,25"));
        QVERIFY(m.flags(m.index(1, 2)) & Qt::ItemIsEditable);
        QVERIFY(m.setData(m.index(1, 2), QDate(2025, 12, 31)));
        QCOMPARE(test::fieldValue(m, 1, Data), Cell(QDate(2025, 12, 31)));
        // Blanks around a typed number are dropped, the same as when the field is set directly.
        QVERIFY(m.setData(m.index(1, 0), QStringLiteral(" 7 ")));
        QCOMPARE(test::fieldValue(m, 1, IdPagamentos), Cell(std::int32_t(7)));
        // A date is taken as it is by the DATA column alone. For a name it is refused with a
        // message instead of being turned into some text.
        QCOMPARE(f.refusal([&] { return m.setData(m.index(1, 1), QDate(2025, 1, 1)); }),
                 QStringLiteral("Value of the wrong kind for this column"));
        // These two refusals return false and report nothing, since a view may make such calls
        // without the user having done anything wrong.
        QCOMPARE(f.refusal([&] { return m.setData(m.index(1, 1), QStringLiteral("X"), Qt::DisplayRole); }),
                 QStringLiteral("<nothing reported>"));
        QCOMPARE(f.refusal([&] { return m.setData(m.index(9, 1), QStringLiteral("X")); }),
                 QStringLiteral("<nothing reported>"));
        QCOMPARE(test::fieldValue(m, 1, IdCliente), Cell(std::int32_t(1)));
        // The refused calls did not end the edit that the date had started in row 1.
        QCOMPARE(m.editedRow(), 1);
    }

    // The expected lists hold the fields of payment 10 in the order id, client, name, date and
    // value, first as shown and then as edited; negative is the shown form of payment 11's -0.25.
    // The mixed rows prove that money, numbers and dates each follow their own locale category.
    void displayTexts_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QStringList>("display");
        QTest::addColumn<QStringList>("edit");
        QTest::addColumn<QString>("negative");
        QTest::newRow("pt_BR") << QByteArray("pt_BR.UTF-8")
                               << QStringList{"10", "1", "ANA PAULA", "02/01/2024", "R$ 10,50"}
                               << QStringList{"10", "1", "ANA PAULA", "02/01/2024", "10,50"} << "-R$ 0,25";
        QTest::newRow("en_US") << QByteArray("en_US.UTF-8")
                               << QStringList{"10", "1", "ANA PAULA", "01/02/2024", "$10.50"}
                               << QStringList{"10", "1", "ANA PAULA", "01/02/2024", "10.50"} << "-$0.25";
        // Money by LC_MONETARY, the edit form by LC_NUMERIC, dates by LC_TIME.
        QTest::newRow("en_US, pt_BR money") << QByteArray("LANG=en_US.UTF-8;LC_MONETARY=pt_BR.UTF-8")
                                            << QStringList{"10", "1", "ANA PAULA", "01/02/2024", "R$ 10,50"}
                                            << QStringList{"10", "1", "ANA PAULA", "01/02/2024", "10.50"} << "-R$ 0,25";
        QTest::newRow("pt_BR, en_US numbers")
            << QByteArray("LANG=pt_BR.UTF-8;LC_NUMERIC=en_US.UTF-8")
            << QStringList{"10", "1", "ANA PAULA", "02/01/2024", "R$ 10,50"}
            << QStringList{"10", "1", "ANA PAULA", "02/01/2024", "10.50"} << "-R$ 0,25";
        // The C locale names no currency and no decimals for money, so amounts are rounded to
        // whole numbers: 10.50 reads 11, and -0.25 reads 0 without a sign.
        QTest::newRow("C") << QByteArray("C") << QStringList{"10", "1", "ANA PAULA", "01/02/24", "11"}
                           << QStringList{"10", "1", "ANA PAULA", "01/02/24", "11"} << "0";
    }

    void displayTexts()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QStringList, display);
        QFETCH(QStringList, edit);
        QFETCH(QString, negative);
        // Has to come before fromEnvironment(), which reads what is set here, and has to stay in
        // scope for the rest of the test.
        test::LocaleScope scope(locale);
        TestDatabase db;
        standardRows(db);
        Fixture f(db);
        // Replaces the fixed en_US settings that the Fixture gave the model.
        f.model.setFormatSettings(regional::FormatSettings::fromEnvironment());
        f.search(QStringLiteral("ANA"));
        QStringList shown, edited;
        for (int c : {int(IdPagamentos), int(IdCliente), int(Nome), int(Data), int(Valor)}) {
            shown << test::fieldText(f.model, 0, c, Qt::DisplayRole);
            edited << test::fieldText(f.model, 0, c);
        }
        QCOMPARE(shown, display);
        QCOMPARE(edited, edit);
        QCOMPARE(test::fieldText(f.model, 1, Valor, Qt::DisplayRole), negative);
        // Numbers right, the rest left.
        QList<Qt::Alignment> aligned;
        // The mask removes the vertical part of the alignment, which is not what is checked.
        for (int c = 0; c < f.model.columnCount(); ++c)
            aligned << (f.model.index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>()
                        & Qt::AlignHorizontal_Mask);
        QCOMPARE(aligned, (QList<Qt::Alignment>{Qt::AlignRight, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight}));
        // Null cells show nothing.
        QVERIFY(f.model.insertRow(2));
        for (int c = 0; c < PaymentColumnCount; ++c) {
            // A null amount must show nothing in either form, not a zero or a lone currency sign.
            QCOMPARE(test::fieldText(f.model, 2, c, Qt::DisplayRole), QString());
            QCOMPARE(test::fieldText(f.model, 2, c), QString());
        }
    }

    void totalUnderLocales_data() { test::addTotalUnderLocaleRows(); }

    void totalUnderLocales()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QStringList, values);
        QFETCH(QString, total);
        test::LocaleScope scope(locale);
        TestDatabase db;
        db.addClient(1, QStringLiteral("ANA"));
        // An empty text in the data row stands for a null value. The test is made here because an
        // empty text is no number that could be stored.
        for (int i = 0; i < values.size(); ++i)
            db.addPayment(i + 1, 1, QDate(2024, 1, 1), values[i].isEmpty() ? std::nullopt : std::optional(values[i]));
        Fixture f(db);
        f.model.setFormatSettings(regional::FormatSettings::fromEnvironment());
        f.search(QString());
        QCOMPARE(f.model.totalText(), total);
    }

    // Unconfigured, it names no database: it fails before any login, which
    // the client would send to a server on this machine.
    void unconfiguredDatabaseFailsAtOnce()
    {
        // A bare database object without configure(), so there is no TestDatabase in this test.
        PaymentDatabase database;
        QString message;
        try {
            fetchPayments(database, searchPattern(QString()));
            // Reached only if nothing was thrown. The handler takes DatabaseError alone, so a
            // failure of another kind escapes and fails the test, where errorOf() would have
            // accepted it.
            QFAIL("the search worked without a database");
        } catch (const DatabaseError& e) {
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("O local do banco de dados não foi indicado"));
        QVERIFY(!database.isConnected());
    }

    // Values copied from a settings file may have blanks or line ends around them. Control
    // characters such as \x01 and \x1f are trimmed along with the blanks.
    void settingsValuesAreTrimmed()
    {
        SORVANTI_REQUIRE_SERVER();
        TestDatabase db(TestDatabase::Access::Server);
        standardRows(db);
        settings::ConnectionSettings s;
        // The database string is trimmed as a whole: the host's start, the location's end.
        s.host = QStringLiteral(" \t") + db.host();
        s.location = db.path() + QStringLiteral("\r\n");
        s.user = QStringLiteral("\x01 ") + db.user() + QStringLiteral("\t");
        s.password = Secret::fromUtf8(QByteArray(" \t") + db.password().toUtf8() + QByteArray("\x1f "));
        PaymentDatabase database;
        database.configure(std::move(s));
        database.connect();
        QVERIFY(database.isConnected());
        // Host and location are joined by a colon, with the blanks at both ends of the joined
        // string gone.
        QCOMPARE(database.attachment().database(), db.host() + QLatin1Char(':') + db.path());
        QCOMPARE(database.attachment().charset(), QStringLiteral("WIN1252"));
        QCOMPARE(database.attachment().dialect(), 3);
        // A fetch shows that user and password were trimmed too; the login would have failed
        // otherwise.
        QCOMPARE(fetchPayments(database, searchPattern(QStringLiteral("CARLA"))).rowCount(), 1);

        // Blanks inside a value are kept: at the host's end they stand between it and the location.
        settings::ConnectionSettings inside = settingsFor(db);
        // The string becomes "host :path", and the blank is now in its middle, where trimming does
        // not reach it.
        inside.host += QLatin1Char(' ');
        database.configure(std::move(inside));
        // The object was still connected when it got the new settings. It must try them and fail,
        // not go on with the old link.
        QVERIFY_THROWS_EXCEPTION(SqlError, database.connect());
        QVERIFY(!database.isConnected());
    }

    // On a server of the test's own: a server answers repeated failed
    // logins ever more slowly, to every suite that logs in to it.
    void wrongPasswordSaysNothingOfItself()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        test::TestServer server;
        QVERIFY(server.start());
        TestDatabase db(server);
        db.release();
        // The real password with more behind it. It ends in a letter, so trimming cannot turn it
        // back into the right one.
        const QString wrong = db.password() + QStringLiteral(" x");
        settings::ConnectionSettings bad = settingsFor(db);
        bad.password = Secret::fromUtf8(wrong.toUtf8());
        PaymentDatabase database;
        database.configure(std::move(bad));
        QVERIFY(!database.isConnected());
        const QString message = errorOf([&] { database.connect(); });
        QVERIFY2(message.contains(QStringLiteral("password")), qPrintable(message));
        // The message may say that the password is wrong but must not repeat it, since messages
        // end up in windows and logs.
        QVERIFY(!message.contains(wrong));
        QVERIFY(!database.isConnected());
    }

    // An open file can be renamed or deleted under an attachment, which would go on reading the
    // old file. The search therefore has to notice that the path now leads nowhere or to another
    // file.
    void localFileGoneOrReplaced()
    {
        TestDatabase db;
        standardRows(db);
        db.release();
        Fixture f(db);
        f.search(QString());
        QCOMPARE(f.model.rowCount(), 3);

        // Gone: the search fails and the attachment is let go.
        const QString aside = db.path() + QStringLiteral(".aside");
        QVERIFY(QFile::rename(db.path(), aside));
        QCOMPARE(errorOf([&] { f.search(QString()); }),
                 QStringLiteral("The database file %1 cannot be reached: No such file or directory").arg(db.path()));
        // The attachment is dropped, so the next search opens the path anew without a call to
        // connect().
        QVERIFY(!f.database.isConnected());
        QVERIFY(!f.model.isOpen());
        // Back: the next search works.
        QVERIFY(QFile::rename(aside, db.path()));
        f.search(QString());
        QCOMPARE(f.model.rowCount(), 3);

        // Replaced by another copy: that one is read.
        f.database.disconnect();
        const QString copy = db.path() + QStringLiteral(".copy");
        // Copied while the program's own attachment is closed, so the copy is a complete database
        // and not one caught in the middle of a write.
        QVERIFY(QFile::copy(db.path(), copy));
        // Connects again to the first file, so that an attachment to it is open when the file is
        // replaced.
        f.search(QString());
        {
            // The braces end the second attachment before the copy is moved into place.
            firebird::AttachOptions options;
            options.database = copy;
            options.user = db.user();
            firebird::Attachment other = firebird::Attachment::attach(options);
            // Payment 14 becomes 1.00 in the copy and stays 1000.00 in the first file, which tells
            // later which of the two was read.
            execute(other, QStringLiteral("UPDATE PAGAMENTOS SET VALOR = 1 WHERE ID_PAGAMENTOS = 14"));
        }
        QVERIFY(QFile::remove(db.path()));
        QVERIFY(QFile::rename(copy, db.path()));
        f.search(QString());
        // The third value is the copy's. An attachment still held to the deleted file would have
        // given 1000.00.
        QCOMPARE(f.column(Valor), (QStringList{"10.50", "-0.25", "1.00"}));
        QVERIFY(f.database.isConnected());
    }

    // Uses a server of its own because it stops it, which would break other suites on a shared
    // one.
    void lostLinkIsDropped()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        test::TestServer server;
        QVERIFY(server.start());
        TestDatabase db(server);
        standardRows(db);
        db.release();
        Fixture f(db);
        f.database.runStartupQuery();
        f.search(QStringLiteral("PAULA"));
        QCOMPARE(f.model.rowCount(), 2);

        server.stop();
        // The link is found dead by using it: the failed search itself reports the error and
        // closes the model.
        QVERIFY_THROWS_EXCEPTION(SqlError, f.search(QStringLiteral("ANA")));
        QVERIFY(!f.model.isOpen());
        // The dead attachment is dropped, so the next search connects again.
        QVERIFY(!f.database.isConnected());

        QVERIFY(server.start());
        // Neither configure() nor connect() is called again; the search connects by itself with
        // the settings it was given at the start.
        f.search(QStringLiteral("ANA"));
        QCOMPARE(f.column(IdPagamentos), (QStringList{"10", "11"}));
        f.database.disconnect();
    }
};

// Runs on a QCoreApplication, so the tests need no display. The include below brings in the
// meta-object code, which a Q_OBJECT class defined in a .cpp file needs at its end.
QTEST_GUILESS_MAIN(TestPayments)
#include "tst_payments.moc"
