// The Firebird access layer against real databases: translated errors, the
// row decoder, texts and parameters, transactions, cancelling, lost links
// and the state of a local database file.

#include "core/exceptions.h"
#include "core/secret.h"
#include "firebird/attachment.h"
#include "firebird/cursor.h"
#include "firebird/lockfolder.h"
#include "firebird/loginthread.h"
#include "support/stallproxy.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <unistd.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace sorvanti;
using namespace sorvanti::firebird;
using sorvanti::test::TestDatabase;

// QTest keeps column values in QVariants, so each type used in addColumn() and QFETCH has to be
// declared as a metatype, at global scope and ahead of its first use there.
Q_DECLARE_METATYPE(sorvanti::firebird::SqlValue)
Q_DECLARE_METATYPE(sorvanti::firebird::ColumnType)
Q_DECLARE_METATYPE(sorvanti::firebird::LocalFileState)
Q_DECLARE_METATYPE(sorvanti::firebird::DatabaseKind)

namespace sorvanti::firebird {

// For QCOMPARE's failure messages.
char* toString(const SqlValue& value)
{
    // QTest finds this overload by argument-dependent lookup, which is why it sits in the layer's
    // namespace and not in the anonymous one below. Each alternative is printed with its type,
    // because int32 1 and int64 1 are different values to QCOMPARE and would otherwise look the
    // same in a failure message.
    const QString text = std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            // The last branch takes whatever the others leave, which is meant to be double. A new
            // alternative in the variant needs a branch of its own ahead of it. A Decimal prints
            // as its scaled integer and its scale: -999.9 appears as -9999e-1.
            if constexpr (std::is_same_v<T, std::monostate>)
                return QStringLiteral("NULL");
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return QStringLiteral("int32 %1").arg(v);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return QStringLiteral("int64 %1").arg(v);
            else if constexpr (std::is_same_v<T, Decimal>)
                return QStringLiteral("Decimal %1e-%2").arg(v.scaled).arg(v.scale);
            else if constexpr (std::is_same_v<T, QDate>)
                return QStringLiteral("QDate ") + v.toString(Qt::ISODate);
            else if constexpr (std::is_same_v<T, QString>)
                return QStringLiteral("QString \"%1\"").arg(v);
            else if constexpr (std::is_same_v<T, QByteArray>)
                return QStringLiteral("QByteArray ") + QString::fromLatin1(v.toHex());
            else
                return QStringLiteral("double %1").arg(v);
        },
        value);
    // QTest releases the returned string with delete[], so it has to come from qstrdup(). The
    // UTF-8 temporary lives until the end of this statement, long enough to be copied.
    return qstrdup(text.toUtf8().constData());
}

} // namespace sorvanti::firebird

namespace {

// The client's error codes the tests look for, as iberror.h numbers them
// (the client's headers stay inside the layer).
namespace isc {
// Typed long like the "code" column of translatedErrors_data(): a value streamed into a row must
// have exactly the type of its column.
constexpr long arith_except = 335544321;
constexpr long cancelled = 335544794;
constexpr long connect_reject = 335544421;
constexpr long dsql_error = 335544569;
constexpr long dsql_field_err = 335544578;
constexpr long dsql_relation_err = 335544580;
constexpr long except = 335544517;
constexpr long io_error = 335544344;
constexpr long login = 335544472;
constexpr long net_read_err = 335544726;
constexpr long network_error = 335544721;
constexpr long read_only_trans = 335544361;
constexpr long unique_key_violation = 335544665;
} // namespace isc

// How a test reaches its database. Rows with Server first go through SORVANTI_REQUIRE_SERVER().
enum class Way { Embedded, Server };

/// Rows enough that reading them all takes seconds: a fetch that is still
/// running when the test acts on it.
const QString kManyRows = QStringLiteral(
    "SELECT A.RDB$FIELD_NAME, B.RDB$FIELD_NAME, C.RDB$FIELD_NAME FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C");

// Leaves the password unset: attachTo() and the tests that need one put it in themselves, and what
// else is not set here keeps the default of AttachOptions.
AttachOptions optionsFor(const TestDatabase& db)
{
    AttachOptions options;
    options.database = db.connectString();
    options.user = db.user();
    return options;
}

/// An attachment of the test's own to db, with the password from the run.
Attachment attachTo(const TestDatabase& db, const QString& charset = QStringLiteral("WIN1252"))
{
    AttachOptions options = optionsFor(db);
    options.charset = charset;
    // Held in a local of its own so that the bytes exist until attach() has returned and can be
    // overwritten afterwards. Wiping has to stay behind the call, which still needs them.
    QByteArray password = db.password().toUtf8();
    options.password = password;
    Attachment attachment = Attachment::attach(options);
    wipe(password);
    return attachment;
}

/// The SqlError that action throws, if it throws one.
std::optional<SqlError> sqlErrorOf(const std::function<void()>& action)
{
    // Catches SqlError and nothing else, so another kind of exception still ends the test as
    // unexpected. The error is returned as a copy and can be examined after the attachment or
    // cursor that raised it has gone; several tests declare those inside the action.
    try {
        action();
    } catch (const SqlError& e) {
        return e;
    }
    return std::nullopt;
}

// For queries that give one row with one column. Any other shape yields a marker text instead of
// touching front() of an empty vector, so the caller's comparison fails with a readable value.
SqlValue single(Attachment& attachment, const QString& sql, const std::vector<SqlValue>& params = {})
{
    const auto rows = query(attachment, sql, params);
    return rows.size() == 1 && rows.front().size() == 1 ? rows.front().front()
                                                        : SqlValue(QStringLiteral("<not one value>"));
}

/// Transactions of this attachment other than the one asking.
SqlValue otherTransactions(Attachment& attachment)
{
    // The monitoring query runs in a transaction of its own, which CURRENT_TRANSACTION leaves out
    // of the count. Zero therefore means that nothing before it left a transaction open. COUNT is
    // a BIGINT, so callers compare with a std::int64_t; an int32 zero would be a different
    // alternative and unequal.
    return single(attachment,
                  QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"
                                 " AND MON$TRANSACTION_ID <> CURRENT_TRANSACTION"));
}

/// What a login leaves deep on its thread's stack: a marker, at an address
/// the test reads back once the thread has gone.
const QByteArray kStackMarker = QByteArrayLiteral("login-thread-stack-marker-");

// Kept out of line so that the buffer gets a stack frame of its own below the caller's, a frame
// that is dead as soon as the function returns.
__attribute__((noinline)) std::uintptr_t leaveMarker()
{
    // Volatile, because nobody reads the buffer in C++ terms and the compiler could otherwise drop
    // the writes.
    volatile char buffer[512];
    // Repeats the 26-byte marker: 19 whole copies make 494 bytes, and the first 18 bytes of
    // another one fill the 512.
    for (std::size_t i = 0; i < sizeof buffer; ++i)
        buffer[i] = kStackMarker[qsizetype(i % std::size_t(kStackMarker.size()))];
    // Handed out as a number and not as a pointer, since the buffer's lifetime ends here. The test
    // does not dereference it but reads the address through processMemory().
    return reinterpret_cast<std::uintptr_t>(&buffer[0]);
}

// Below some kilobytes of frames, as the client's calls leave their copies.
__attribute__((noinline)) std::uintptr_t leaveMarkerDeep()
{
    // Pushes the marker at least 16 KiB further down the stack than the caller's frame, so that
    // wiping just the topmost part would not be enough to pass.
    volatile char frames[16384];
    frames[0] = 0;
    const std::uintptr_t at = leaveMarker();
    // Using the array after the call keeps its frame in place while leaveMarker() runs; without
    // that the call could become a jump and the marker would lie higher up.
    frames[sizeof frames - 1] = frames[0];
    return at;
}

/// The flags the system shows for the mapping holding an address ("dd": not
/// in a dump, "wf": wiped in a forked child).
QByteArray mappingFlags(std::uintptr_t address)
{
    // Walks the kernel's list of mappings: each has a header such as "7f10a000-7f10c000 rw-p
    // 00000000 00:00 0", followed by lines of the form "Name: value", VmFlags among them. The
    // header decides whether the address lies inside, and the flags are taken from the lines after
    // it. An empty result means that the file did not open or no mapping held the address.
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype blank = line.indexOf(' ');
        // Tells a header from the value lines: its first dash comes before its first blank, and it
        // has no name ending in a colon.
        if (dash > 0 && blank > dash && !line.endsWith(':') && !line.contains(": ")) {
            bool ok1 = false, ok2 = false;
            const auto low = line.left(dash).toULongLong(&ok1, 16);
            const auto high = line.mid(dash + 1, blank - dash - 1).toULongLong(&ok2, 16);
            // Both bounds are hexadecimal, and the upper one is the first address past the
            // mapping, hence the strict comparison.
            inside = ok1 && ok2 && low <= address && address < high;
        } else if (inside && line.startsWith("VmFlags:")) {
            // Skips the eight characters of "VmFlags:" and leaves the two-letter flags separated
            // by blanks, as the caller splits them.
            return line.mid(8).trimmed();
        }
    }
    return {};
}

/// Memory of this process as a debugger or a dump tool that ignores
/// MADV_DONTDUMP reads it; empty where nothing is mapped.
QByteArray processMemory(std::uintptr_t address, qsizetype size)
{
    // Reading through the kernel makes an unmapped address an ordinary error of pread(), where
    // following a pointer to a stack that has been released would crash the test.
    const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes(size, Qt::Uninitialized);
    const ssize_t n = ::pread(fd, bytes.data(), std::size_t(size), off_t(address));
    ::close(fd);
    // A short read counts as nothing read, so a caller sees either all the bytes it asked for or
    // none.
    return n == size ? bytes : QByteArray();
}

bool needsServer(Way way)
{
    return way == Way::Server;
}

/// text with %1 replaced by folder, when it has one.
QString inFolder(const QString& text, const QString& folder)
{
    // QString::arg() prints a warning when there is no place marker left, so texts without one are
    // passed through untouched.
    return text.contains(QLatin1String("%1")) ? text.arg(folder) : text;
}

} // namespace

// Stands after the anonymous namespace is closed because the macro specialises a Qt template and
// has to be used at global scope.
Q_DECLARE_METATYPE(Way)

class TestFirebird : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before the first test, and so before any test here attaches; preparing the
    // folder in a later test could come after the client has already read it.
    void initTestCase()
    {
        // The client reads the lock folder at its first attachment, which may
        // be a server's here; the embedded cases need the user's own folder.
        firebird::prepareEmbeddedLockFolder(QStringLiteral("local.fdb"));
    }

    // ---------------------------------------------------------------- errors

    void translatedErrors_data()
    {
        // Each row makes a fresh database, runs the setup statements in it, performs one action
        // and checks the single error it gives: text, SQLSTATE, one of its codes, and whether it
        // counts as a lost link.
        QTest::addColumn<Way>("way");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QStringList>("setup");
        // "attach:" + database string (%1: the test database's folder), or
        // "execute:" / "query:" + a statement.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message"); // %1: as in action
        QTest::addColumn<QString>("sqlState");
        QTest::addColumn<long>("code");
        // True just for the row where no connection comes about; errors that the engine or a
        // server answers with leave the link usable.
        QTest::addColumn<bool>("lost");

        const QStringList none;
        QTest::newRow("syntax error")
            << Way::Embedded << "WIN1252" << none << "query:SELEC 1 FROM RDB$DATABASE"
            << "Dynamic SQL Error\n-SQL error code = -104\n-Token unknown - line 1, column 1\n-SELEC"
            << "42000" << isc::dsql_error << false;
        QTest::newRow("unknown table")
            << Way::Embedded << "WIN1252" << none << "query:SELECT * FROM NO_SUCH_TABLE"
            << "Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-NO_SUCH_TABLE\n-At line 1, column 15"
            << "42S02" << isc::dsql_relation_err << false;
        QTest::newRow("unknown column")
            << Way::Server << "WIN1252" << none << "query:SELECT NO_SUCH FROM CLIENTES"
            << "Dynamic SQL Error\n-SQL error code = -206\n-Column unknown\n-NO_SUCH\n-At line 1, column 8"
            << "42S22" << isc::dsql_field_err << false;
        // The setup already stored the key, so the action is the second insert. It goes through
        // execute(), whose transaction may write.
        QTest::newRow("duplicate key")
            << Way::Embedded << "WIN1252"
            << QStringList{"CREATE TABLE K (ID INTEGER NOT NULL, CONSTRAINT PK_K PRIMARY KEY (ID))",
                           "INSERT INTO K VALUES (1)"}
            << "execute:INSERT INTO K VALUES (1)"
            << "violation of PRIMARY or UNIQUE KEY constraint \"PK_K\" on table \"K\"\n-Problematic key value is "
               "(\"ID\" = 1)"
            << "23000" << isc::unique_key_violation << false;
        // The server's text ends in a full stop, which goes.
        QTest::newRow("division by zero, full stop trimmed")
            << Way::Embedded << "WIN1252" << none << "query:SELECT 1 / 0 FROM RDB$DATABASE"
            << "arithmetic exception, numeric overflow, or string truncation\n-Integer divide by zero.  The code "
               "attempted"
               " to divide an integer value by an integer divisor of zero"
            << "22012" << isc::arith_except << false;
        // query() works in a read-only transaction. The block returns a row like a select but
        // inserts first, so it gets past the statement's preparation and fails while running.
        QTest::newRow("write in a query's read-only transaction")
            << Way::Embedded << "WIN1252" << none
            << "query:EXECUTE BLOCK RETURNS (N INTEGER) AS BEGIN INSERT INTO CLIENTES (ID) VALUES (1); N = 1; SUSPEND; "
               "END"
            << "attempted update during read-only transaction\n-At block line: 1, col: 44"
            << "42000" << isc::read_only_trans << false;
        // The server sends the exception's text in the connection's set:
        // WIN1252 bytes, which are not UTF-8, or UTF-8.
        const QStringList accented{QStringLiteral("CREATE EXCEPTION E_PAG 'Pagamento inválido: ação.'")};
        // The same exception is raised over a WIN1252 and over a UTF-8 connection and must give
        // the same text, so the message has to be decoded by the connection's set and not by a
        // fixed one.
        const QString raise = QStringLiteral("execute:EXECUTE BLOCK AS BEGIN EXCEPTION E_PAG; END");
        const QString raised =
            QStringLiteral("exception 1\n-E_PAG\n-Pagamento inválido: ação.\n-At block line: 1, col: 24");
        QTest::newRow("WIN1252 text") << Way::Embedded << "WIN1252" << accented << raise << raised << "HY000"
                                      << isc::except << false;
        QTest::newRow("UTF-8 text") << Way::Server << "UTF8" << accented << raise << raised << "HY000" << isc::except
                                    << false;
        // "wrong" is no database string: the test recognises it, keeps the row's own database and
        // puts a prefix in front of the password.
        QTest::newRow("wrong password")
            << Way::Server << "WIN1252" << none << "attach:wrong"
            << "Your user name and password are not defined. Ask your database administrator to set up a Firebird login"
            << "28000" << isc::login << false;
        QTest::newRow("missing file") << Way::Embedded << "WIN1252" << none << "attach:%1/missing.fdb"
                                      << "I/O error during \"open\" operation for file \"%1/missing.fdb\"\n-Error "
                                         "while trying to open file\n-No such file or directory"
                                      << "08001" << isc::io_error << false;
        QTest::newRow("missing file on the server")
            << Way::Server << "WIN1252" << none << "attach:%1/missing.fdb"
            << "I/O error during \"open\" operation for file \"%1/missing.fdb\"\n-Error while trying to open file\n-No "
               "such file or directory"
            << "08001" << isc::io_error << false;
        // A target that starts with "127." is used as it stands, without the database's host in
        // front. The link never came up, and that counts as a connection loss too.
        QTest::newRow("nothing listens")
            << Way::Embedded << "WIN1252" << none << "attach:127.0.0.1/9:/x.fdb"
            << "Unable to complete network request to host \"127.0.0.1\".\n-Failed to establish a connection"
            << "08006" << isc::network_error << true;
    }

    void translatedErrors()
    {
        QFETCH(Way, way);
        QFETCH(QString, charset);
        QFETCH(QStringList, setup);
        QFETCH(QString, action);
        QFETCH(QString, message);
        QFETCH(QString, sqlState);
        QFETCH(long, code);
        QFETCH(bool, lost);
        if (needsServer(way))
            SORVANTI_REQUIRE_SERVER();
        // A new database for every row, so the tables and exceptions of one setup cannot meet
        // those of another.
        TestDatabase db(way == Way::Server ? TestDatabase::Access::Server : TestDatabase::Access::Embedded);
        for (const QString& statement : setup)
            db.exec(statement);
        const QString folder = QFileInfo(db.path()).path();
        const QString target = action.mid(action.indexOf(QLatin1Char(':')) + 1);
        // Attaching happens inside the action, since for some rows it is the step that fails. The
        // attachment has gone by the time the error is examined, so the error must carry its own
        // text and codes.
        const auto error = sqlErrorOf([&] {
            if (action.startsWith(QLatin1String("attach:"))) {
                AttachOptions options = optionsFor(db);
                QByteArray password = target == QLatin1String("wrong") ? QByteArray("wrong-") + db.password().toUtf8()
                                                                       : db.password().toUtf8();
                options.password = password;
                // Builds the string for a file in the test's folder: the host and a colon in front
                // when the database is on a server, the bare path when it is embedded.
                if (target != QLatin1String("wrong"))
                    options.database =
                        (db.host().isEmpty() || target.startsWith(QLatin1String("127.")) ? QString()
                                                                                         : db.host() + QLatin1Char(':'))
                        + inFolder(target, folder);
                Attachment::attach(options);
                return;
            }
            Attachment attachment = attachTo(db, charset);
            if (action.startsWith(QLatin1String("execute:")))
                execute(attachment, target);
            else
                query(attachment, target);
        });
        QVERIFY2(error, "no SqlError");
        QCOMPARE(error->message(), inFolder(message, folder));
        QCOMPARE(error->sqlState(), sqlState);
        // Looks through the error's codes and not just at the first: for an unknown table the text
        // opens with the general "Dynamic SQL Error", while the row names the more specific code
        // behind it. The first code is printed when the row's is not found.
        QVERIFY2(error->hasCode(code), qPrintable(QString::number(error->primaryCode())));
        QCOMPARE(error->isConnectionLoss(), lost);
        // what() carries the same text in UTF-8, so code that catches a std::exception does not
        // lose the accents.
        QCOMPARE(QString::fromUtf8(error->what()), error->message());
    }

    void longErrorTextComesOutWhole_data()
    {
        QTest::addColumn<int>("repeats");
        // An exception's text is its template with the parameter put in:
        // one copy passes the first buffer, six pass the next one as well.
        QTest::newRow("over 1 KiB") << 1;
        QTest::newRow("over 4 KiB") << 6;
    }

    void longErrorTextComesOutWhole()
    {
        QFETCH(int, repeats);
        TestDatabase db;
        // The exception's template holds "@1" once or six times, and the server puts the parameter
        // into each place. That makes a long message out of a statement with a parameter of just
        // 1000 letters.
        db.exec(QStringLiteral("CREATE EXCEPTION E_LONG '%1'").arg(QStringLiteral("@1").repeated(repeats)));
        const QString part = QString(1000, QLatin1Char('U'));
        const auto error = sqlErrorOf(
            [&] { db.exec(QStringLiteral("EXECUTE BLOCK AS BEGIN EXCEPTION E_LONG USING ('%1'); END").arg(part)); });
        QVERIFY(error);
        // With one copy the whole message comes to 1048 characters, just past 1024; with six it is
        // 6048, past 4096. A text cut at either size would lose its last line with the block
        // position, so comparing all of it shows the cut.
        QCOMPARE(error->message(),
                 QStringLiteral("exception 1\n-E_LONG\n-%1\n-At block line: 1, col: 24").arg(part.repeated(repeats)));
        QCOMPARE(error->primaryCode(), isc::except);
    }

    void serverKilledMidFetchIsALostLink()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        // A server of the test's own, because it gets killed; the one the other tests use must
        // stay up.
        test::TestServer server;
        QVERIFY(server.start());
        TestDatabase db(server);
        db.release();
        // The fixture's connection is released first, which leaves this attachment as the one the
        // test looks at when the server dies.
        Attachment attachment = attachTo(db);
        // An ordinary error on the same link says nothing about it.
        const auto ordinary = sqlErrorOf([&] { query(attachment, QStringLiteral("SELECT * FROM NO_SUCH_TABLE")); });
        QVERIFY(ordinary);
        QVERIFY(!ordinary->isConnectionLoss());

        Cursor cursor = Cursor::open(attachment, kManyRows, {});
        // Gets the cursor well under way, so that the kill hits a fetch in progress and not the
        // opening.
        for (int i = 0; i < 1000; ++i)
            QVERIFY(cursor.fetch());
        server.kill();
        qint64 rows = 0;
        // Rows the client has already received can still come out after the kill, so the first
        // fetch need not fail. The loop goes on until one does; the query is large enough not to
        // end before that.
        const auto error = sqlErrorOf([&] {
            while (cursor.fetch())
                ++rows;
        });
        QVERIFY2(error, "the fetch ran to its end with the server killed");
        QVERIFY2(error->isConnectionLoss(), qPrintable(error->message()));
        // Either code is right: which one comes depends on the point at which the client notices
        // that the peer has gone.
        QVERIFY(error->hasCode(isc::net_read_err) || error->hasCode(isc::network_error));
        // A failed fetch closes the cursor by itself. From then on fetch() answers false instead
        // of throwing again, and ping() answers false for the attachment as well.
        QVERIFY(!cursor.isOpen());
        QVERIFY(!cursor.fetch());
        QVERIFY(!attachment.ping());
        // The next statement on the dead link says so as well.
        const auto next = sqlErrorOf([&] { query(attachment, QStringLiteral("SELECT 1 FROM RDB$DATABASE")); });
        QVERIFY(next);
        QVERIFY2(next->isConnectionLoss(), qPrintable(next->message()));
        // Detaching has to work on a dead link too: it must not throw, and it must leave the
        // attachment closed.
        attachment.detach();
        QVERIFY(!attachment.isOpen());

        // Once the server is back a new attachment works.
        QVERIFY(server.start());
        // Uses the same connect string as before the kill, so nothing kept from the lost link may
        // get in the way of a new one.
        Attachment again = attachTo(db);
        QCOMPARE(single(again, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), SqlValue(std::int64_t(0)));
    }

    // ---------------------------------------------------------------- cancel

    void cancelAbortEndsALongFetch_data()
    {
        QTest::addColumn<Way>("way");
        QTest::newRow("embedded") << Way::Embedded;
        QTest::newRow("server") << Way::Server;
    }

    // An abort gives up the whole attachment, not just the running request, in contrast to
    // cancelRaiseStopsOnlyTheRequest().
    void cancelAbortEndsALongFetch()
    {
        QFETCH(Way, way);
        if (needsServer(way))
            SORVANTI_REQUIRE_SERVER();
        TestDatabase db(way == Way::Server ? TestDatabase::Access::Server : TestDatabase::Access::Embedded);
        Attachment attachment = attachTo(db);
        Cursor cursor = Cursor::open(attachment, kManyRows, {});
        // Counted in this thread and read in the other, hence atomic.
        std::atomic<qint64> rows{0};
        // Waits for 20,000 rows before it acts, so the abort is known to meet a running fetch. The
        // handle is used from this second thread while the first is inside the client's call.
        std::thread canceller([&] {
            while (rows < 20000)
                std::this_thread::yield();
            attachment.cancelHandle().cancel(CancelMode::Abort);
        });
        const auto error = sqlErrorOf([&] {
            while (cursor.fetch())
                ++rows;
        });
        // Joined before the first check: QVERIFY2 returns from the test on failure, and destroying
        // a thread that is still joinable would end the process.
        canceller.join();
        QVERIFY2(error, "the fetch ran to its end");
        // The fetch reports an abort as a lost connection, so callers can treat the attachment as
        // they would after a dead server: the cursor is closed, ping() fails, and what is left to
        // do is to detach.
        QVERIFY2(error->isConnectionLoss(), qPrintable(error->message()));
        QVERIFY(!cursor.isOpen());
        QVERIFY(!attachment.ping());
        attachment.detach();
    }

    void cancelRaiseStopsOnlyTheRequest()
    {
        TestDatabase db;
        Attachment attachment = attachTo(db);
        Cursor cursor = Cursor::open(attachment, kManyRows, {});
        std::atomic<qint64> rows{0};
        // Releases the canceller from both of its loops once the fetch has ended, whichever way it
        // ended.
        std::atomic<bool> ended{false};
        // The engine sets its cancel flag without a lock, so a request
        // running at that moment can lose it: asked again until it ends.
        std::thread canceller([&] {
            while (rows < 20000 && !ended)
                std::this_thread::yield();
            // Repeats the request every 20 ms, as a single one can go unnoticed. Once the fetch
            // has failed, one more may still be raised before the flag is seen, which is how a
            // request can be left pending.
            while (!ended) {
                attachment.cancelHandle().cancel(CancelMode::Raise);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const auto error = sqlErrorOf([&] {
            while (cursor.fetch())
                ++rows;
        });
        // The flag has to be set ahead of the join; the canceller would otherwise keep raising
        // requests and the join would not return.
        ended = true;
        canceller.join();
        QVERIFY2(error, "the fetch ran to its end");
        // A raised cancel has its own code and SQLSTATE and is no connection loss. That difference
        // tells a caller that the attachment may be used again once resetCancel() has been called.
        QCOMPARE(error->primaryCode(), isc::cancelled);
        QCOMPARE(error->sqlState(), QStringLiteral("HY008"));
        QVERIFY(!error->isConnectionLoss());
        QVERIFY(!cursor.isOpen());
        // The attachment goes on working. A request raised once more as a
        // call was ending stays pending in the engine and would cancel the
        // next statement; resetCancel() drops it, every time. (Now and then
        // none of a round's requests reaches the engine in time for a call.)
        // Rounds are tried for as long as a loaded machine may need to land
        // one; a quiet one needs about one try a round.
        QDeadlineTimer patience(std::chrono::seconds(30));
        // Counts the rounds in which at least one request landed during a call, so ten of them
        // really put the reset to the test.
        int rounds = 0;
        while (rounds < 10 && !patience.hasExpired()) {
            // Zero means that no request got in, and such a try proves nothing; it is repeated
            // without being counted, for as long as the deadline allows.
            if (test::raiseCancelsDuringCalls(attachment) == 0)
                continue;
            ++rounds;
            // Has to come between the raised requests and the next statement, which would
            // otherwise pay for them.
            attachment.resetCancel();
            SqlValue count;
            const auto e =
                sqlErrorOf([&] { count = single(attachment, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")); });
            QVERIFY2(!e, e ? qPrintable(e->message()) : "");
            QCOMPARE(count, SqlValue(std::int64_t(0)));
        }
        // Fewer than ten means that the 30 seconds ran out first, not that a reset failed; a
        // failed reset has already ended the test inside the loop.
        QCOMPARE(rounds, 10);
        // Which as a rule is there to be dropped: without the reset the next
        // statement is cancelled.
        bool pendingSeen = false;
        // Rearmed, so that this second phase gets its full time however long the rounds above
        // took.
        patience.setRemainingTime(std::chrono::seconds(30));
        while (!pendingSeen && !patience.hasExpired()) {
            test::raiseCancelsDuringCalls(attachment);
            const auto e = sqlErrorOf([&] { single(attachment, QStringLiteral("SELECT 1 FROM RDB$DATABASE")); });
            // The proof that the loop above tests something: here the statement runs without a
            // reset in front of it, and at least once it must be the victim of an old request.
            pendingSeen = e && e->primaryCode() == isc::cancelled;
            // Each pass starts clean, and after the last one the count of transactions below
            // cannot be cancelled either.
            attachment.resetCancel();
        }
        QVERIFY2(pendingSeen, "no request stayed pending after the calls: the reset above is not tested");
        // The statements that were cancelled must have ended their transactions too.
        QCOMPARE(otherTransactions(attachment), SqlValue(std::int64_t(0)));
        // And a request raised afterwards still stops a running one.
        Cursor again = Cursor::open(attachment, kManyRows, {});
        std::atomic<bool> againEnded{false};
        // Raises requests without a pause from the start, unlike the first canceller, because here
        // it does not matter how many rows come out before the fetch stops.
        std::thread canceller2([&] {
            while (!againEnded) {
                attachment.cancelHandle().cancel(CancelMode::Raise);
                std::this_thread::yield();
            }
        });
        const auto stopped = sqlErrorOf([&] {
            while (again.fetch()) {
            }
        });
        againEnded = true;
        canceller2.join();
        QVERIFY2(stopped, "the fetch ran to its end");
        QCOMPARE(stopped->primaryCode(), isc::cancelled);
        // The second canceller may have raised another request after the fetch had already failed,
        // so the flag is cleared once more before the attachment goes away.
        attachment.resetCancel();
    }

    void cancelRacesDetach()
    {
        // cancel() from another thread while the owner detaches: the handle
        // must stay valid for the one and gone for the other.
        TestDatabase db;
        db.release();
        // Twenty rounds give the race many chances to go wrong. Even rounds use Raise and odd ones
        // Abort, ten of each, since the two take different ways through the client.
        for (int round = 0; round < 20; ++round) {
            Attachment attachment = attachTo(db);
            std::atomic<bool> stop{false};
            std::atomic<int> calls{0};
            // Asks the attachment for its handle anew on every pass, so fetching the handle races
            // with detach() just as cancel() does.
            std::thread canceller([&] {
                while (!stop) {
                    attachment.cancelHandle().cancel(round % 2 ? CancelMode::Abort : CancelMode::Raise);
                    ++calls;
                }
            });
            // Detached while the other thread is at it.
            while (calls < 10)
                std::this_thread::yield();
            // Reached after at least ten cancels have gone through, which means that the other
            // thread is in full swing. The attachment object itself lives until after the join;
            // detach() ends just what it holds.
            attachment.detach();
            stop = true;
            canceller.join();
            QVERIFY(!attachment.isOpen());
        }
        // An attachment that was never opened still gives out a handle, and cancelling through it
        // does nothing.
        Attachment closed;
        closed.cancelHandle().cancel(CancelMode::Abort);
        QVERIFY(!closed.isOpen());
    }

    // ---------------------------------------------------------------- decoder

    void decoder_data()
    {
        // Each row selects one expression and states how its column is described and what value
        // comes out. The scale is the number of decimals; the storage is the size in bytes of the
        // integer behind the column, and 0 where the value is not an integer or a fixed-point
        // number.
        QTest::addColumn<QString>("expression");
        QTest::addColumn<ColumnType>("type");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("storage");
        QTest::addColumn<SqlValue>("value");
        // What the raw reader gives: integer(), dateDays() or bytes().
        QTest::addColumn<QVariant>("raw");

        const QVariant none;
        // The smaller integers are widened: a two-byte SMALLINT arrives as an int32, while the raw
        // reader gives 64 bits for every size.
        QTest::newRow("SMALLINT") << "CAST(-32768 AS SMALLINT)" << ColumnType::SmallInt << 0 << 2
                                  << SqlValue(std::int32_t(-32768)) << QVariant(qint64(-32768));
        QTest::newRow("INTEGER") << "CAST(2147483647 AS INTEGER)" << ColumnType::Integer << 0 << 4
                                 << SqlValue(std::int32_t(2147483647)) << QVariant(qint64(2147483647));
        // The smallest BIGINT is reached by a subtraction, because the literal would be read as
        // the positive number first, which is one too large for the type.
        QTest::newRow("BIGINT") << "CAST(-9223372036854775807 AS BIGINT) - 1" << ColumnType::BigInt << 0 << 8
                                << SqlValue(std::int64_t(INT64_MIN)) << QVariant(qint64(INT64_MIN));
        // Fixed-point numbers stay integers with a scale, so no digit is lost to a double: -999.9
        // is -9999 with one decimal. Precision decides the storage: two bytes for 4 digits, four
        // for 9 and eight for 15 or 18.
        QTest::newRow("NUMERIC(4,1)") << "CAST(-999.9 AS NUMERIC(4,1))" << ColumnType::FixedPoint << 1 << 2
                                      << SqlValue(Decimal{-9999, 1}) << QVariant(qint64(-9999));
        QTest::newRow("NUMERIC(9,2)") << "CAST(1234567.89 AS NUMERIC(9,2))" << ColumnType::FixedPoint << 2 << 4
                                      << SqlValue(Decimal{123456789, 2}) << QVariant(qint64(123456789));
        QTest::newRow("NUMERIC(15,2)") << "CAST(-9999999999999.99 AS NUMERIC(15,2))" << ColumnType::FixedPoint << 2 << 8
                                       << SqlValue(Decimal{-999999999999999, 2}) << QVariant(qint64(-999999999999999));
        // The largest 64-bit integer read with four decimals, 9223372036854775807 as
        // 922337203685477.5807; a detour through a double would change its last digits.
        QTest::newRow("NUMERIC(18,4)") << "CAST(922337203685477.5807 AS NUMERIC(18,4))" << ColumnType::FixedPoint << 4
                                       << 8 << SqlValue(Decimal{INT64_MAX, 4}) << QVariant(qint64(INT64_MAX));
        // With no decimals its storage is that of a BIGINT, eight bytes, yet it has to be
        // recognised as a declared NUMERIC and come out as a Decimal.
        QTest::newRow("NUMERIC(18,0) is still fixed point")
            << "CAST(42 AS NUMERIC(18,0))" << ColumnType::FixedPoint << 0 << 8 << SqlValue(Decimal{42, 0})
            << QVariant(qint64(42));
        // The raw reader counts days from 17 November 1858, which is day 0; the next row is day
        // -1, and the year 1 starts at -678575. A reader that took the count as unsigned would
        // fail on those.
        QTest::newRow("DATE at the origin") << "DATE '1858-11-17'" << ColumnType::Date << 0 << 0
                                            << SqlValue(QDate(1858, 11, 17)) << QVariant(qint64(0));
        QTest::newRow("DATE before the origin") << "DATE '1858-11-16'" << ColumnType::Date << 0 << 0
                                                << SqlValue(QDate(1858, 11, 16)) << QVariant(qint64(-1));
        QTest::newRow("DATE year 1") << "DATE '0001-01-01'" << ColumnType::Date << 0 << 0 << SqlValue(QDate(1, 1, 1))
                                     << QVariant(qint64(-678575));
        QTest::newRow("DATE year 9999") << "DATE '9999-12-31'" << ColumnType::Date << 0 << 0
                                        << SqlValue(QDate(9999, 12, 31)) << QVariant(qint64(2973483));
        QTest::newRow("DATE leap day") << "DATE '2024-02-29'" << ColumnType::Date << 0 << 0
                                       << SqlValue(QDate(2024, 2, 29)) << QVariant(qint64(60369));
        // The padding of a CHAR is part of its value here: AB in five places comes out with three
        // blanks, and nothing is trimmed.
        QTest::newRow("CHAR keeps its padding") << "CAST('AB' AS CHAR(5))" << ColumnType::Char << 0 << 0
                                                << SqlValue(QStringLiteral("AB   ")) << QVariant(QByteArray("AB   "));
        // Text and bytes are checked side by side: in WIN1252 each accented letter is one byte, so
        // three letters and one blank fill the four places.
        QTest::newRow("CHAR in WIN1252") << "CAST('ção' AS CHAR(4))" << ColumnType::Char << 0 << 0
                                         << SqlValue(QStringLiteral("ção ")) << QVariant(QByteArray("\xe7\xe3o "));
        QTest::newRow("VARCHAR") << "CAST('JOÃO' AS VARCHAR(30))" << ColumnType::VarChar << 0 << 0
                                 << SqlValue(QStringLiteral("JOÃO")) << QVariant(QByteArray("JO\xc3O"));
        // An empty text is a QString and not the null alternative, so the two remain
        // distinguishable to callers.
        QTest::newRow("empty VARCHAR is no NULL") << "CAST('' AS VARCHAR(30))" << ColumnType::VarChar << 0 << 0
                                                  << SqlValue(QString(QLatin1String(""))) << QVariant(QByteArray(""));
        // The length is given because the value starts with a zero byte, where a plain C string
        // would end. Columns in OCTETS come out as bytes and are not decoded as text.
        QTest::newRow("VARCHAR OCTETS") << "CAST(x'00FF41' AS VARCHAR(5) CHARACTER SET OCTETS)" << ColumnType::VarBinary
                                        << 0 << 0 << SqlValue(QByteArray("\x00\xff\x41", 3))
                                        << QVariant(QByteArray("\x00\xff\x41", 3));
        QTest::newRow("CHAR OCTETS pads with zeros")
            << "CAST(x'0102' AS CHAR(3) CHARACTER SET OCTETS)" << ColumnType::Binary << 0 << 0
            << SqlValue(QByteArray("\x01\x02\x00", 3)) << QVariant(QByteArray("\x01\x02\x00", 3));
        // There is no boolean alternative in the value: true and false arrive as the int32 values
        // 1 and 0.
        QTest::newRow("BOOLEAN true") << "TRUE" << ColumnType::Boolean << 0 << 0 << SqlValue(std::int32_t(1)) << none;
        QTest::newRow("BOOLEAN false") << "FALSE" << ColumnType::Boolean << 0 << 0 << SqlValue(std::int32_t(0)) << none;
        QTest::newRow("DOUBLE PRECISION")
            << "CAST(-0.5 AS DOUBLE PRECISION)" << ColumnType::Double << 0 << 0 << SqlValue(-0.5) << none;
        QTest::newRow("FLOAT") << "CAST(0.25 AS FLOAT)" << ColumnType::Float << 0 << 0 << SqlValue(0.25) << none;
        // Types without a decoder give a readable placeholder in place of an error, so a query
        // that contains one can still be read; the column itself is described properly.
        QTest::newRow("TIME, not decoded")
            << "TIME '12:00:00'" << ColumnType::Time << 0 << 0 << SqlValue(QStringLiteral("<type 560>")) << none;
        QTest::newRow("TIMESTAMP, not decoded") << "TIMESTAMP '2024-01-01 12:00:00'" << ColumnType::Timestamp << 0 << 0
                                                << SqlValue(QStringLiteral("<type 510>")) << none;
        QTest::newRow("text BLOB, not decoded") << "CAST('x' AS BLOB SUB_TYPE TEXT)" << ColumnType::TextBlob << 0 << 0
                                                << SqlValue(QStringLiteral("<type 520>")) << none;
        // A null leaves type, scale and storage of its column as they are; only the value is
        // empty. The raw readers are not called on these rows.
        QTest::newRow("NULL INTEGER") << "CAST(NULL AS INTEGER)" << ColumnType::Integer << 0 << 4 << SqlValue() << none;
        QTest::newRow("NULL NUMERIC") << "CAST(NULL AS NUMERIC(15,2))" << ColumnType::FixedPoint << 2 << 8 << SqlValue()
                                      << none;
        QTest::newRow("NULL DATE") << "CAST(NULL AS DATE)" << ColumnType::Date << 0 << 0 << SqlValue() << none;
        QTest::newRow("NULL VARCHAR") << "CAST(NULL AS VARCHAR(3))" << ColumnType::VarChar << 0 << 0 << SqlValue()
                                      << none;
        QTest::newRow("NULL BOOLEAN") << "CAST(NULL AS BOOLEAN)" << ColumnType::Boolean << 0 << 0 << SqlValue() << none;
    }

    void decoder()
    {
        QFETCH(QString, expression);
        QFETCH(ColumnType, type);
        QFETCH(int, scale);
        QFETCH(int, storage);
        QFETCH(SqlValue, value);
        QFETCH(QVariant, raw);
        TestDatabase db;
        // The alias gives each expression the same known column name, and RDB$DATABASE has exactly
        // one row, so one fetch succeeds and the next one ends.
        Cursor cursor =
            Cursor::open(db.admin(), QStringLiteral("SELECT %1 AS V FROM RDB$DATABASE").arg(expression), {});
        QCOMPARE(cursor.columns().size(), std::size_t(1));
        const Column& column = cursor.columns().front();
        QCOMPARE(column.name, QStringLiteral("V"));
        QCOMPARE(column.type, type);
        QCOMPARE(column.scale, scale);
        QCOMPARE(int(column.storage), storage);
        // Marks the columns that carry a length with each value; the CHAR kinds have a fixed size.
        QCOMPARE(column.varying, type == ColumnType::VarChar || type == ColumnType::VarBinary);
        QVERIFY(cursor.fetch());
        QCOMPARE(cursor.isNull(0), std::holds_alternative<std::monostate>(value));
        QCOMPARE(valueOf(cursor, 0), value);
        // The type held in the raw column selects the reader: a 64-bit number goes to dateDays()
        // or integer(), a byte array to bytes(), and an empty variant skips both checks.
        if (raw.typeId() == QMetaType::LongLong)
            QCOMPARE(type == ColumnType::Date ? qint64(cursor.dateDays(0)) : qint64(cursor.integer(0)),
                     raw.toLongLong());
        if (raw.typeId() == QMetaType::QByteArray) {
            // Looks into the cursor's own memory, so the bytes are copied into a QByteArray at
            // once, ahead of the next fetch.
            const std::string_view bytes = cursor.bytes(0);
            QCOMPARE(QByteArray(bytes.data(), qsizetype(bytes.size())), raw.toByteArray());
        }
        // The end of the rows is a plain false and not an error.
        QVERIFY(!cursor.fetch());
        cursor.close();
        QVERIFY(!cursor.isOpen());
    }

    void rowsShareOneBuffer()
    {
        // Nulls and values alternate; every row must be read afresh.
        TestDatabase db(TestDatabase::Access::Embedded, false);
        db.addClient(1, QStringLiteral("ANA"));
        db.addClient(2, std::nullopt);
        db.addClient(3, QStringLiteral("JOÃO DA CONCEIÇÃO"));
        db.addClient(std::nullopt, QStringLiteral("B"));
        // The order puts a null name between two real ones and the short B right after the longest
        // name, so a null flag or a tail left from the row before would show. The sort places the
        // null ID last.
        Cursor cursor = Cursor::open(
            db.admin(), QStringLiteral("SELECT ID, NOME AS \"Nome Ação\" FROM CLIENTES ORDER BY 1 NULLS LAST"), {});
        // Names are looked up without regard to case, accents included. The quoted alias replaces
        // the column's own name, so NOME is not found, and -1 says so.
        QCOMPARE(cursor.columnIndex(u"id"), 0);
        QCOMPARE(cursor.columnIndex(u"NOME AÇÃO"), 1);
        QCOMPARE(cursor.columnIndex(u"NOME"), -1);
        QCOMPARE(cursor.columns()[1].name, QStringLiteral("Nome Ação"));
        QCOMPARE(cursor.charset(), QStringLiteral("WIN1252"));
        QStringList seen;
        // Each field is asked for null before it is read, since the raw readers have no way to
        // report one.
        while (cursor.fetch())
            seen << QStringLiteral("%1=%2").arg(
                cursor.isNull(0) ? QStringLiteral("null") : QString::number(cursor.integer(0)),
                cursor.isNull(1) ? QStringLiteral("null") : std::get<QString>(valueOf(cursor, 1)));
        QCOMPARE(seen, (QStringList{"1=ANA", "2=null", "3=JOÃO DA CONCEIÇÃO", "null=B"}));
    }

    // ---------------------------------------------------------------- texts

    void win1252RoundTrip_data()
    {
        // Covers the upper half of the code page in two rows: 0x80 to 0x9F, where it differs from
        // Latin-1, and 0xA0 to 0xFF, where both are the same.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QByteArray high, top;
        // The counter is an int because a char could not represent the end value 0x100 of the
        // second loop.
        for (int b = 0x80; b < 0xa0; ++b)
            high.append(char(b));
        for (int b = 0xa0; b < 0x100; ++b)
            top.append(char(b));
        // The five bytes the code page leaves out stand for the C1 controls.
        QTest::newRow("0x80-0x9F") << high
                                   << QStringLiteral("€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ");
        QTest::newRow("0xA0-0xFF") << top << QString::fromLatin1(top);
    }

    void win1252RoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        TestDatabase db;
        Attachment& a = db.admin();
        // VARCHAR(100) holds the longer of the two rows, which is 96 bytes.
        execute(a, QStringLiteral("CREATE TABLE T (ID INTEGER, V VARCHAR(100))"));
        // In as bytes, out as text; in as text, out as the same bytes.
        execute(a, QStringLiteral("INSERT INTO T VALUES (1, ?)"), {bytes});
        execute(a, QStringLiteral("INSERT INTO T VALUES (2, ?)"), {text});
        for (int id : {1, 2}) {
            // Row 1 was written as bytes and row 2 as text. Both are read both ways, so an error
            // made in the same way in encoding and decoding cannot cancel itself out.
            Cursor cursor = Cursor::open(a, QStringLiteral("SELECT V FROM T WHERE ID = ?"), {std::int32_t(id)});
            QVERIFY(cursor.fetch());
            const std::string_view raw = cursor.bytes(0);
            QCOMPARE(QByteArray(raw.data(), qsizetype(raw.size())), bytes);
            QCOMPARE(valueOf(cursor, 0), SqlValue(text));
        }
        // Finds both rows by a text parameter: the value sent for comparison has to match what was
        // stored by either way.
        QCOMPARE(single(a, QStringLiteral("SELECT COUNT(*) FROM T WHERE V = ?"), {text}), SqlValue(std::int64_t(2)));
    }

    void unencodableTextParameter_data()
    {
        // Characters that have no place in WIN1252. Each must be refused, as a replacement such as
        // a question mark would silently store or search for a different text.
        QTest::addColumn<QString>("character");
        QTest::newRow("emoji") << QStringLiteral("💸");
        QTest::newRow("Chinese") << QStringLiteral("安");
        QTest::newRow("right-to-left mark") << QStringLiteral("\u200F");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800));
    }

    void unencodableTextParameter()
    {
        QFETCH(QString, character);
        TestDatabase db;
        Attachment& a = db.admin();
        const QString text = QStringLiteral("ANA ") + character + QStringLiteral(" PAULA");
        // The macros return from this lambda and not from the test, so the remaining checks still
        // run after one has failed, and the test is reported as failed all the same.
        auto check = [&](const std::function<void()>& action) {
            try {
                action();
                QFAIL("no ConversionError");
            } catch (const ConversionError& e) {
                // The message ends in the offending character itself, not in the whole text, so it
                // can be found in a long value. For the emoji that is a surrogate pair, which must
                // not be split.
                QVERIFY2(e.message().endsWith(QStringLiteral(": ") + character), qPrintable(e.message()));
            }
        };
        // Three ways for text to reach the server: a cursor's parameter, a statement's parameter,
        // and the SQL text itself. Each has to refuse on its own.
        check([&] { Cursor::open(a, QStringLiteral("SELECT ID FROM CLIENTES WHERE NOME = ?"), {text}); });
        check([&] { execute(a, QStringLiteral("INSERT INTO CLIENTES (ID, NOME) VALUES (1, ?)"), {text}); });
        check([&] { query(a, QStringLiteral("SELECT '%1' FROM RDB$DATABASE").arg(character)); });
        // Nothing half done stays behind.
        QCOMPARE(otherTransactions(a), SqlValue(std::int64_t(0)));
        QCOMPARE(single(a, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), SqlValue(std::int64_t(0)));
    }

    void utf8Connection()
    {
        TestDatabase db;
        Attachment a = attachTo(db, QStringLiteral("UTF8"));
        QCOMPARE(a.charset(), QStringLiteral("UTF8"));
        const QString text = QStringLiteral("💸 安 ção");
        // The cast names the character set of the parameter. Without it the server would go by the
        // database's set, which need not hold these characters. The length of 20 counts
        // characters, not bytes.
        Cursor cursor = Cursor::open(
            a, QStringLiteral("SELECT CAST(? AS VARCHAR(20) CHARACTER SET UTF8) AS V FROM RDB$DATABASE"), {text});
        QVERIFY(cursor.fetch());
        QCOMPARE(valueOf(cursor, 0), SqlValue(text));
        const std::string_view raw = cursor.bytes(0);
        QCOMPARE(QByteArray(raw.data(), qsizetype(raw.size())), text.toUtf8());
    }

    // ---------------------------------------------------------------- parameters

    void parametersRoundTrip()
    {
        TestDatabase db;
        // One value for each alternative that toString() above tells apart, with a null as the
        // last. The negative number, the 64-bit limit and the zero byte are there to reveal a slot
        // that is too narrow, unsigned or ended by a zero.
        const std::vector<SqlValue> values{
            std::int32_t(-7),
            std::int64_t(INT64_MAX),
            Decimal{-123456, 2},
            QDate(2024, 2, 29),
            QStringLiteral("ção"),
            QByteArray("\x00\x01\xff", 3),
            2.5,
            SqlValue(),
        };
        // A bare question mark in a select list has no type, so each one is cast. The target types
        // are chosen so that every value comes back as the same alternative and can be compared
        // directly.
        const auto rows = query(
            db.admin(),
            QStringLiteral("SELECT CAST(? AS INTEGER), CAST(? AS BIGINT), CAST(? AS NUMERIC(15,2)), CAST(? AS DATE),"
                           " CAST(? AS VARCHAR(10)), CAST(? AS VARCHAR(10) CHARACTER SET OCTETS),"
                           " CAST(? AS DOUBLE PRECISION), CAST(? AS INTEGER) FROM RDB$DATABASE"),
            values);
        // Both sizes are checked first, because the loop below indexes the row by the length of
        // the list that was sent.
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows.front().size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            QCOMPARE(rows.front()[i], values[i]);
        // A decimal of another scale is converted by the server.
        QCOMPARE(
            single(db.admin(), QStringLiteral("SELECT CAST(? AS NUMERIC(15,2)) FROM RDB$DATABASE"), {Decimal{15, 1}}),
            SqlValue(Decimal{150, 2}));

        // Too many parameters are refused with both numbers in the message, where the surplus one
        // could otherwise go unnoticed.
        try {
            query(db.admin(), QStringLiteral("SELECT CAST(? AS INTEGER) FROM RDB$DATABASE"),
                  {std::int32_t(1), std::int32_t(2)});
            QFAIL("no error for a wrong count");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.message(), QStringLiteral("The statement takes 1 parameters, 2 were given"));
        }
    }

    // A value is bound in a wider type than the server describes for its
    // place; the slot must be sized for the value, not for the column.
    void parametersWiderThanTheirColumns()
    {
        TestDatabase db;
        // The columns are narrower than the C++ values: the decoder rows show four digits of
        // NUMERIC in two bytes, while a Decimal carries a 64-bit integer.
        db.exec(QStringLiteral("CREATE TABLE NARROW (N42 NUMERIC(4,2), N92 NUMERIC(9,2), I INTEGER, S SMALLINT)"));
        // The numbers reach the edge of each column: -9999 with two decimals is -99.99, 999999999
        // is 9999999.99, and the last two are the limits of INTEGER and SMALLINT. They fit once
        // the server has converted them.
        db.exec(QStringLiteral("INSERT INTO NARROW (N42, N92, I, S) VALUES (?, ?, ?, ?)"),
                {Decimal{-9999, 2}, Decimal{999999999, 2}, std::int64_t(2147483647), std::int32_t(-32768)});
        const auto rows = query(db.admin(), QStringLiteral("SELECT N42, N92, I, S FROM NARROW"));
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows.front()[0], SqlValue(Decimal{-9999, 2}));
        QCOMPARE(rows.front()[1], SqlValue(Decimal{999999999, 2}));
        // Sent as an int64 and read as an int32: the value takes the type of the column it was
        // stored in.
        QCOMPARE(rows.front()[2], SqlValue(std::int32_t(2147483647)));
        QCOMPARE(rows.front()[3], SqlValue(std::int32_t(-32768)));
    }

    void longTextParameters_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("outcome"); // "fits", "server" or "refused"
        // The outcome says who ends the attempt: nobody, the server with an SqlError, or the layer
        // itself with a ConversionError before anything is sent.
        QTest::newRow("32,765: the longest VARCHAR") << 32765 << "fits";
        QTest::newRow("40,000: the server refuses it") << 40000 << "server";
        QTest::newRow("65,535: the most a message carries") << 65535 << "fits";
        // Its 16-bit length would have wrapped to 4,464.
        QTest::newRow("70,000") << 70000 << "refused";
        // One past the largest 16-bit length, which would have wrapped to 0 and turned the text
        // into an empty one.
        QTest::newRow("65,536") << 65536 << "refused";
    }

    void longTextParameters()
    {
        QFETCH(int, length);
        QFETCH(QString, outcome);
        TestDatabase db;
        // A single ASCII letter repeated, so the number of characters and the number of bytes
        // agree, and the length can be compared with both limits. Just the 40,000 row is cast to a
        // VARCHAR, as there the server's own limit is wanted.
        const QString text(length, QLatin1Char('A'));
        // A BLOB takes any length, so only the message limits it.
        const QString sql = length == 40000
                                ? QStringLiteral("SELECT CHAR_LENGTH(CAST(? AS VARCHAR(32765))) FROM RDB$DATABASE")
                                : QStringLiteral("SELECT CHAR_LENGTH(CAST(? AS BLOB SUB_TYPE TEXT)) FROM RDB$DATABASE");
        // Each way out compares the row's outcome first, so a text that gets through where a
        // refusal was due fails here instead of passing unnoticed.
        try {
            const SqlValue got = single(db.admin(), sql, {text});
            QCOMPARE(outcome, QStringLiteral("fits"));
            QCOMPARE(got, SqlValue(std::int64_t(length)));
        } catch (const SqlError& e) {
            // The message carries a text of this length, and then the cast to 32,765 characters
            // fails on the server with its truncation error.
            QCOMPARE(outcome, QStringLiteral("server"));
            QVERIFY2(e.message().contains(QStringLiteral("string right truncation")), qPrintable(e.message()));
            QCOMPARE(e.sqlState(), QStringLiteral("22001"));
        } catch (const ConversionError& e) {
            QCOMPARE(outcome, QStringLiteral("refused"));
            QCOMPARE(
                e.message(),
                QStringLiteral("The text is too long for a statement parameter: %1 bytes, at most 65535").arg(length));
        }
    }

    // ---------------------------------------------------------------- attaching

    void databaseStrings_data()
    {
        // For each string typed by a user, the form handed to the client and whether it means a
        // file opened in this process.
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("client");
        QTest::addColumn<bool>("local");
        QTest::newRow("path") << "/dados/x.fdb"
                              << "/dados/x.fdb" << true;
        // A leading colon is an empty host. It is taken off, and what follows is local.
        QTest::newRow("empty host") << ":/dados/x.fdb"
                                    << "/dados/x.fdb" << true;
        QTest::newRow("host") << "host:/dados/x.fdb"
                              << "host:/dados/x.fdb" << false;
        QTest::newRow("host and port") << "127.0.0.1/3051:/x.fdb"
                                       << "127.0.0.1/3051:/x.fdb" << false;
        QTest::newRow("host and alias") << "localhost:pagamentos"
                                        << "localhost:pagamentos" << false;
        QTest::newRow("alias alone") << "pagamentos"
                                     << "pagamentos" << true;
        QTest::newRow("empty host, alias") << ":pagamentos"
                                           << "pagamentos" << true;
        // A single letter ahead of the colon is a drive, not a host, so the string stays whole and
        // is local.
        QTest::newRow("drive letter") << "C:\\dados\\x.fdb"
                                      << "C:\\dados\\x.fdb" << true;
        QTest::newRow("empty host, drive letter") << ":C:\\dados\\x.fdb"
                                                  << "C:\\dados\\x.fdb" << true;
        // The price of the drive rule: a host with a one-letter name cannot be told from a drive,
        // and the string counts as local.
        QTest::newRow("one-letter host") << "h:/x.fdb"
                                         << "h:/x.fdb" << true;
        QTest::newRow("URL form") << "inet://host/x.fdb"
                                  << "inet://host/x.fdb" << false;
        // Nothing to open is not local either. An empty string and a lone colon come to the same.
        QTest::newRow("empty") << ""
                               << "" << false;
        QTest::newRow("colon alone") << ":"
                                     << "" << false;
    }

    void databaseStrings()
    {
        QFETCH(QString, database);
        QFETCH(QString, client);
        QFETCH(bool, local);
        QCOMPARE(clientDatabaseString(database), client);
        QCOMPARE(isLocalDatabase(database), local);
    }

    // What can be attached to, and through which provider: a string that
    // names neither a file nor a server is nothing, blanks included.
    void databaseKinds_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<DatabaseKind>("kind");
        QTest::addColumn<QString>("server");
        QTest::newRow("file") << ":/dados/x.fdb" << DatabaseKind::LocalFile << "";
        QTest::newRow("drive letter") << "C:\\dados\\x.fdb" << DatabaseKind::LocalFile << "";
        QTest::newRow("host and port") << "127.0.0.1/3051:/x.fdb" << DatabaseKind::Server << "127.0.0.1/3051";
        QTest::newRow("URL form") << "inet://host/x.fdb" << DatabaseKind::Server << "host";
        QTest::newRow("empty") << "" << DatabaseKind::Nothing << "";
        QTest::newRow("colon alone") << ":" << DatabaseKind::Nothing << "";
        // Blanks and tabs do not make a name, on either side of the colon.
        QTest::newRow("blanks") << " : \t " << DatabaseKind::Nothing << "";
        QTest::newRow("host without location") << "db.example.com:" << DatabaseKind::Nothing << "";
        QTest::newRow("host, blank location") << "db.example.com: " << DatabaseKind::Nothing << "";
        // The drive rule applies here as well, but a drive without a path names no file.
        QTest::newRow("one-letter host without location") << "C:" << DatabaseKind::Nothing << "";
        QTest::newRow("location without host") << "::x.fdb" << DatabaseKind::Nothing << "";
        QTest::newRow("URL without path") << "inet://host/" << DatabaseKind::Nothing << "";
        QTest::newRow("URL without host") << "inet:///x.fdb" << DatabaseKind::Nothing << "";
    }

    void databaseKinds()
    {
        QFETCH(QString, database);
        QFETCH(DatabaseKind, kind);
        QFETCH(QString, server);
        QCOMPARE(databaseKind(database), kind);
        // The two functions must agree: a string is local exactly when its kind is LocalFile. The
        // server's name is empty for both of the other kinds.
        QCOMPARE(isLocalDatabase(database), kind == DatabaseKind::LocalFile);
        QCOMPARE(serverName(database), server);
    }

    void attachOptionsReachTheServer()
    {
        TestDatabase db;
        // Created without quotes, so the server stores the name in capitals. The test then asks
        // for the role in mixed case and expects to get ROLENAME.
        db.exec(QStringLiteral("CREATE ROLE RoleName"));
        db.exec(QStringLiteral("GRANT RoleName TO SYSDBA"));
        db.release();
        // Starts from fresh options each time and lets the caller change one of them, so a
        // difference in the result can be put down to that option.
        auto attach = [&](auto&& change) {
            AttachOptions options = optionsFor(db);
            change(options);
            return Attachment::attach(options);
        };
        const QString role = QStringLiteral("SELECT CURRENT_ROLE FROM RDB$DATABASE");
        {
            // The braces end each attachment before the next one is made.
            Attachment a = attach([](AttachOptions& o) { o.role = QStringLiteral("RoleName"); });
            QCOMPARE(single(a, role), SqlValue(QStringLiteral("ROLENAME")));
        }
        {
            // A role that does not exist is ignored.
            Attachment a = attach([](AttachOptions& o) { o.role = QStringLiteral("NO_SUCH_ROLE"); });
            QCOMPARE(single(a, role), SqlValue(QStringLiteral("NONE")));
        }
        // Asks the server which character set it recorded for this connection, so the option is
        // checked at the far end and not in the object. The names are kept in a padded column,
        // hence the TRIM.
        const QString charset = QStringLiteral(
            "SELECT TRIM(C.RDB$CHARACTER_SET_NAME) FROM MON$ATTACHMENTS M JOIN RDB$CHARACTER_SETS C"
            " ON C.RDB$CHARACTER_SET_ID = M.MON$CHARACTER_SET_ID WHERE M.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        for (const QString& name : {QStringLiteral("WIN1252"), QStringLiteral("UTF8")}) {
            Attachment a = attach([&](AttachOptions& o) { o.charset = name; });
            QCOMPARE(single(a, charset), SqlValue(name));
        }
        {
            // Dialect 1 divides integers into a double.
            Attachment a = attach([](AttachOptions& o) { o.dialect = 1; });
            QCOMPARE(a.dialect(), 1);
            QCOMPARE(single(a, QStringLiteral("SELECT 1 / 2 FROM RDB$DATABASE")), SqlValue(0.5));
        }
        Attachment a = attach([](AttachOptions&) {});
        // With the default options 1 / 2 is an integer division with the result 0, which sets it
        // apart from the 0.5 of dialect 1 above.
        QCOMPARE(single(a, QStringLiteral("SELECT 1 / 2 FROM RDB$DATABASE")), SqlValue(std::int64_t(0)));
        // database() gives back the string the caller used, not a shortened or resolved one.
        QCOMPARE(a.database(), db.connectString());
    }

    void createOptions()
    {
        const QString path = test::freshDatabaseDir() + QStringLiteral("/created.fdb");
        AttachOptions options;
        // The colon in front is the empty-host form; the file has to appear at the bare path, as
        // the check after create() shows.
        options.database = QLatin1Char(':') + path;
        options.user = QStringLiteral("SYSDBA");
        // Asked for here so that the query below can find it again in MON$PAGE_BUFFERS. Page size,
        // forced writes, dialect and character set are left alone and show what create() chooses
        // by itself.
        options.pageBuffers = 3000;
        Attachment a = Attachment::create(options);
        QVERIFY(QFile::exists(path));
        const auto rows =
            query(a, QStringLiteral("SELECT MON$PAGE_SIZE, MON$FORCED_WRITES, MON$SQL_DIALECT, MON$PAGE_BUFFERS,"
                                    " (SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE) FROM MON$DATABASE"));
        QCOMPARE(rows.size(), std::size_t(1));
        // In the order of the select list: a page size of 8192, forced writes off, dialect 3, the
        // buffers asked for, and WIN1252 as the default set.
        const std::vector<SqlValue> expected{std::int32_t(8192), std::int32_t(0), std::int32_t(3), std::int32_t(3000),
                                             QStringLiteral("WIN1252")};
        QCOMPARE(rows.front(), expected);
        // Dropping closes the attachment and removes the file in one step, so no detach() follows.
        a.dropDatabase();
        QVERIFY(!a.isOpen());
        QVERIFY(!QFile::exists(path));
    }

    void dropRefusedWhileInUse()
    {
        TestDatabase db;
        Attachment a = attachTo(db);
        // The fixture's own attachment holds the file.
        const auto error = sqlErrorOf([&] { a.dropDatabase(); });
        QVERIFY(error);
        // A refused drop is an ordinary error: the attachment stays open, still works, and the
        // file keeps its data.
        QCOMPARE(error->sqlState(), QStringLiteral("40001"));
        QVERIFY(!error->isConnectionLoss());
        QVERIFY(a.isOpen());
        QCOMPARE(single(a, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), SqlValue(std::int64_t(0)));
    }

    void environmentLoginNeverStandsIn_data()
    {
        // All four combinations of a given and a missing user and password, with a valid login
        // waiting in the environment in each of them.
        QTest::addColumn<bool>("withUser");
        QTest::addColumn<bool>("withPassword");
        QTest::newRow("neither") << false << false;
        QTest::newRow("no password") << true << false;
        QTest::newRow("no user") << false << true;
        QTest::newRow("both") << true << true;
    }

    void environmentLoginNeverStandsIn()
    {
        QFETCH(bool, withUser);
        QFETCH(bool, withPassword);
        SORVANTI_REQUIRE_SERVER();
        TestDatabase db(TestDatabase::Access::Server);
        const QByteArray user = test::serverUser().toUtf8();
        QByteArray password = test::serverPassword().toUtf8();
        // Guards the last check of the test: every string contains the empty one, so with an empty
        // password that check could not tell anything.
        QVERIFY(!password.isEmpty());
        // The administrator's login, where the client would look for one.
        test::EnvGuard env{"ISC_USER", "ISC_PASSWORD"};
        // The values are set once the guard exists, and they are a login that works, so a wrongly
        // used environment would show as a successful attach and not as another error.
        qputenv("ISC_USER", user);
        qputenv("ISC_PASSWORD", password);
        AttachOptions options;
        options.database = db.connectString();
        options.user = withUser ? QString::fromUtf8(user) : QString();
        options.password = withPassword ? QByteArrayView(password) : QByteArrayView();
        const auto error = sqlErrorOf([&] { Attachment::attach(options); });
        // The one row that must succeed. It shows that the options used here are right, so the
        // refusals of the other rows come from what was left out.
        if (withUser && withPassword) {
            QVERIFY2(!error, error ? qPrintable(error->message()) : "");
            return;
        }
        QVERIFY2(error, "the environment's login stood in");
        // A missing user or password has to end like a wrong one, as a refused login, and the
        // password from the environment must not turn up in the text shown to the user.
        QCOMPARE(error->primaryCode(), isc::login);
        QCOMPARE(error->sqlState(), QStringLiteral("28000"));
        QVERIFY(!error->message().contains(QString::fromUtf8(password)));
    }

    void passwordLengthsReachTheServer_data()
    {
        // The password item is written by hand into its own pages; its
        // length byte must hold what it says up to the item's limit.
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("one letter") << QByteArray("x");
        QTest::newRow("accents") << QByteArray("S\xc3\xb5-\xc3\x87\xc2\xb5-senha");
        // 253 letters and one accented letter of two bytes make 255, the most a length byte can
        // say. With the accent at the end, a value cut short would be noticed.
        QTest::newRow("255 bytes") << QByteArray(253, 'p') + "\xc3\xa9";
    }

    void passwordLengthsReachTheServer()
    {
        QFETCH(QByteArray, password);
        SORVANTI_REQUIRE_SERVER();
        TestDatabase db(TestDatabase::Access::Server);
        // Users belong to the server and not to the database, so the process number keeps two runs
        // on one server from creating the same name.
        const QString user = QStringLiteral("SORVPW%1").arg(QCoreApplication::applicationPid());
        // Connected in UTF-8, so the password in the CREATE USER statement reaches the server as
        // the same bytes that the login sends later.
        Attachment admin = attachTo(db, QStringLiteral("UTF8"));
        const QString literal = QString::fromUtf8(password).replace(QLatin1Char('\''), QLatin1String("''"));
        execute(admin, QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(user, literal));
        // Set up once the user exists, so it is dropped on every way out, a failed check included.
        // It is declared after the attachment it uses and therefore runs before that one is
        // destroyed.
        const auto dropUser = qScopeGuard([&] { execute(admin, QStringLiteral("DROP USER %1").arg(user)); });

        AttachOptions options = optionsFor(db);
        options.user = user;
        options.password = password;
        const auto accepted = sqlErrorOf([&] { Attachment::attach(options); });
        QVERIFY2(!accepted, accepted ? qPrintable(accepted->message()) : "");
        // One byte less is another password.
        options.password = QByteArrayView(password).chopped(1);
        // The counterpart to the login above: it shows that the last byte is compared as well. Had
        // the password been cut somewhere on its way, this shorter one would also be accepted.
        const auto refused = sqlErrorOf([&] { Attachment::attach(options); });
        QVERIFY2(refused, "a shorter password was accepted");
        QCOMPARE(refused->primaryCode(), isc::login);
    }

    void environmentUserNeverStandsInEmbedded()
    {
        TestDatabase db;
        db.release();
        test::EnvGuard env{"ISC_USER", "ISC_PASSWORD"};
        qputenv("ISC_USER", "FROM_ENVIRONMENT");
        qputenv("ISC_PASSWORD", "x");
        AttachOptions options;
        // Neither user nor password is set, so the environment would be the one source of the name
        // FROM_ENVIRONMENT. The test does not fix which user the engine reports instead, just that
        // it is not this one.
        options.database = db.connectString();
        Attachment a = Attachment::attach(options);
        QVERIFY(single(a, QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE"))
                != SqlValue(QStringLiteral("FROM_ENVIRONMENT")));
    }

    // The client works on copies of the password in the login thread's
    // frames: kept out of dumps and forked children while the login runs,
    // gone from the stack once it returns, whoever reads the memory.
    void loginThreadLeavesNothingOnItsStack()
    {
        // Written by the login thread and awaited by the test. Both start at 0, which no stack
        // address and no thread number has, so 0 means not there yet.
        std::atomic<std::uintptr_t> at{0};
        std::atomic<LoginThreadId> thread{0};
        QByteArray flags;
        startLoginThread([&] {
            thread = currentLoginThread();
            // Any local will do: its address lies on this thread's stack and so picks out the
            // mapping to look up. The flags are read while the thread still runs, since the
            // mapping may be gone later.
            const char local = 0;
            flags = mappingFlags(reinterpret_cast<std::uintptr_t>(&local));
            // Stored last on purpose. The test waits for this value, and the atomic store makes
            // the plain QByteArray written before it visible to the other thread; set any earlier,
            // the flags could be read half written.
            at = leaveMarkerDeep();
        });
        // From here on the flags and the thread number may be read as well.
        QTRY_VERIFY(at != 0);
        const QList<QByteArray> flagList = flags.split(' ');
        QVERIFY2(flagList.contains("dd"), flags.constData());
        QVERIFY2(flagList.contains("wf"), flags.constData());
        // The system removes a thread's entry once it has really ended. Waiting for that matters,
        // as the stack is dealt with while the thread goes, after its function has returned.
        const QString task = QStringLiteral("/proc/self/task/%1").arg(thread.load());
        QTRY_VERIFY(!QFileInfo::exists(task));
        // 512 is the size of the buffer that leaveMarker() filled, starting at its first byte.
        const QByteArray after = processMemory(at, 512);
        // Looks for the first 16 bytes of the marker, so a copy that survived in part is found
        // too. Memory that is no longer mapped reads as empty and passes as well.
        QVERIFY2(!after.contains(kStackMarker.left(16)), "what the login left is still on its stack");
    }

    void connectTimeoutReachesTheClient()
    {
        // Accepted by the system, never answered.
        QTcpServer blackHole;
        // The system completes connections for a listening socket by itself, and nothing here
        // takes them up or replies, so the client connects and then waits for an answer that does
        // not come.
        QVERIFY(blackHole.listen(QHostAddress::LocalHost));
        AttachOptions options;
        options.database = QStringLiteral("127.0.0.1/%1:/x.fdb").arg(blackHole.serverPort());
        options.user = QStringLiteral("SYSDBA");
        // Whole seconds, as the client takes them; the limits below are in milliseconds.
        options.connectTimeoutSeconds = 1;
        QElapsedTimer clock;
        clock.start();
        const auto error = sqlErrorOf([&] { Attachment::attach(options); });
        const qint64 elapsed = clock.elapsed();
        // An error is due first; the time it took then shows which limit ended the wait. The lower
        // bound leaves 100 ms of tolerance for clocks that round differently.
        QVERIFY(error);
        // The client's own default is minutes (room for a loaded machine);
        // its own word for the end of the wait is a refusal.
        QVERIFY2(elapsed >= 900 && elapsed < 1000 + 3000, qPrintable(QString::number(elapsed)));
        QCOMPARE(error->primaryCode(), isc::connect_reject);
        // The client's refusal is replaced by a text that names the server and says that it did
        // not answer in time. The next test makes sure that a real refusal keeps its own.
        QCOMPARE(error->message(),
                 QStringLiteral("O servidor 127.0.0.1/%1 não respondeu a tempo").arg(blackHole.serverPort()));
    }

    void refusalKeepsTheClientsText()
    {
        // A server that is there and refuses at once is no timeout.
        TestDatabase db;
        db.release();
        AttachOptions options = optionsFor(db);
        // The database string carries a port where nothing listens, so the system refuses the
        // connection at once, long before the one second is over.
        options.database = QStringLiteral("127.0.0.1/9:") + db.path();
        options.connectTimeoutSeconds = 1;
        const auto error = sqlErrorOf([&] { Attachment::attach(options, connectDeadline(1)); });
        QVERIFY(error);
        QVERIFY2(error->message().startsWith(QStringLiteral("Unable to complete network request to host")),
                 qPrintable(error->message()));
    }

    void attachGivesUpAStalledLogin_data()
    {
        // How many packets the proxy lets through before it holds the rest back, which decides the
        // stage at which the login hangs.
        QTest::addColumn<int>("packets");
        QTest::addColumn<bool>("cancel");
        // Whether the given-up login's socket is shut down; without that the
        // client's call stays inside for as long as the peer holds it.
        QTest::addColumn<bool>("release");
        QTest::newRow("in the authentication") << 1 << false << true;
        QTest::newRow("in the authentication, cancelled") << 1 << true << true;
        QTest::newRow("in op_attach") << 3 << false << true;
        QTest::newRow("in the authentication, not released") << 1 << false << false;
        QTest::newRow("in the authentication, cancelled, not released") << 1 << true << false;
        // After four packets the login itself is complete, and what stalls is the first request on
        // the new attachment.
        QTest::newRow("logged in, first request") << 4 << false << true;
        QTest::newRow("logged in, cancelled") << 4 << true << true;
    }
    void attachGivesUpAStalledLogin()
    {
        QFETCH(int, packets);
        QFETCH(bool, cancel);
        QFETCH(bool, release);
        SORVANTI_REQUIRE_SERVER();
        TestDatabase db(TestDatabase::Access::Server);
        db.release();
        // Taken as a starting point, since the counter belongs to the whole process; the checks
        // below look at the difference.
        const int before = abandonedAttachThreads();
        // A switch for the whole process, so the guard on the next line puts it back on every way
        // out; the later rows and tests would otherwise run without the release.
        setReleaseGivenUpLogins(release);
        const auto releaseAgain = qScopeGuard([] { setReleaseGivenUpLogins(true); });
        // Logged in, the closing round trip is aborted: nothing stays stuck.
        const bool stuck = !release && packets < 4;
        {
            // Lives in the inner block. Leaving the block takes the proxy down, and the wait at
            // the end of the test relies on that to free a login still stuck on it.
            sorvanti::test::StallProxy proxy;
            QVERIFY(proxy.listening());
            AttachOptions options = optionsFor(db);
            options.database = proxy.host() + QLatin1Char(':') + db.path();
            // The options are used for several attaches, so the bytes must stay intact for all of
            // them. The guard wipes them when the block is left.
            QByteArray password = db.password().toUtf8();
            options.password = password;
            const auto wipePassword = qScopeGuard([&] { wipe(password); });
            // Through the proxy, nothing held: a working attachment that answers.
            {
                // Shows that the way through the proxy works, so a later failure is due to the
                // stall. This attachment is closed before the proxy starts to hold packets back.
                Attachment working = Attachment::attach(options, std::chrono::seconds(10));
                QCOMPARE(single(working, QStringLiteral("SELECT 1 FROM RDB$DATABASE")), SqlValue(std::int32_t(1)));
            }

            proxy.stallAfter(packets);
            std::atomic<bool> cancelled{false};
            std::thread canceller;
            // Waits until the proxy really holds a connection, so the cancel arrives in the middle
            // of the login and not ahead of it. The flag is declared outside, where it outlives
            // both the thread and the attach call that watches it.
            if (cancel)
                canceller = std::thread([&] {
                    proxy.waitForStalled(1, std::chrono::seconds(5));
                    cancelled = true;
                });
            QElapsedTimer clock;
            clock.start();
            const auto error =
                sqlErrorOf([&] { Attachment::attach(options, std::chrono::milliseconds(1000), &cancelled); });
            const qint64 elapsed = clock.elapsed();
            // Joined ahead of the checks, which may leave the function.
            if (canceller.joinable())
                canceller.join();
            QVERIFY(error);
            // A cancel has to take effect before the limit of 1000 ms, and it reports the cancel
            // code; running into the limit gives the message about a server that did not answer.
            if (cancel) {
                QCOMPARE(error->primaryCode(), isc::cancelled);
                QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
            } else {
                QCOMPARE(error->primaryCode(), isc::connect_reject);
                QCOMPARE(error->message(), QStringLiteral("O servidor %1 não respondeu a tempo").arg(proxy.host()));
                // Given up at the limit, not by the client's own 10 s, with
                // room for a loaded machine.
                QVERIFY2(elapsed >= 1000 && elapsed < 1000 + 3000, qPrintable(QString::number(elapsed)));
            }
            // Without the release the thread stays inside the client's call, so exactly one more
            // is counted as abandoned.
            if (stuck) {
                QCOMPARE(abandonedAttachThreads(), before + 1);
                // No second login is left stuck on that server: the next one
                // fails at once, saying why.
                clock.restart();
                // This attach has ten seconds to spend and must still fail within one, with a
                // message about the earlier attempt. That bounds the stuck threads to one per
                // server, however often the user tries again.
                const auto next = sqlErrorOf([&] { Attachment::attach(options, std::chrono::seconds(10)); });
                QVERIFY(next);
                QCOMPARE(
                    next->message(),
                    QStringLiteral("O servidor %1 não respondeu à tentativa de conexão anterior").arg(proxy.host()));
                QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
                QCOMPARE(abandonedAttachThreads(), before + 1);
            } else {
                // Its socket shut down (or, logged in, the link aborted), the
                // client's call ends at once.
                QTRY_COMPARE_WITH_TIMEOUT(abandonedAttachThreads(), before, 1000);
                // With the old login out of the way the server is usable again: once packets pass,
                // the next attach succeeds, so nothing remembers the failed attempt for longer
                // than it lasts.
                proxy.passThrough();
                Attachment again = Attachment::attach(options, std::chrono::seconds(10));
                QVERIFY(again.ping());
            }
        }
        // The peer gone, a thread left in the client's attach call ends.
        QTRY_COMPARE_WITH_TIMEOUT(abandonedAttachThreads(), before, 10000);
    }

    // The embedded engine holds locks shared with other processes while it
    // attaches: a local login is never given up, so that a process ending
    // right after never leaves a thread inside the engine holding them.
    void localLoginIsWaitedFor_data()
    {
        // The two reasons for which a server's login would be given up: a cancel, here already set
        // when the call is made, and a time limit that is too short.
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled before it starts") << true;
        QTest::newRow("a limit shorter than the attach") << false;
    }
    void localLoginIsWaitedFor()
    {
        QFETCH(bool, cancel);
        TestDatabase db;
        db.release();
        const int before = abandonedAttachThreads();
        // Set before the attach starts, so the cancelled row can be refused ahead of the engine
        // being entered at all.
        const std::atomic<bool> cancelled{cancel};
        // Carries the attachment out of the lambda, which returns nothing. It stays empty when
        // attach() throws.
        std::optional<Attachment> attached;
        const auto error = sqlErrorOf(
            [&] { attached.emplace(Attachment::attach(optionsFor(db), std::chrono::milliseconds(1), &cancelled)); });
        // Checked for both rows: neither a cancel nor an expired limit may leave a thread behind
        // for a local database.
        QCOMPARE(abandonedAttachThreads(), before);
        if (cancel) {
            QVERIFY(error);
            QCOMPARE(error->primaryCode(), isc::cancelled);
        } else {
            QVERIFY2(!error, error ? qPrintable(error->message()) : "");
            // The limit of 1 ms is not applied to a local file; the call waits until the engine is
            // done and returns a working attachment.
            QVERIFY(attached->ping());
        }
    }

    void serverAddresses_data()
    {
        // The server part of a database string, an address it must resolve to as raw bytes in
        // network order, and the port. A port of 0 stands for none given as a number.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("port");
        // The lengths are spelled out because both addresses contain zero bytes: 4 bytes for IPv4,
        // and 15 zeros and a 1 for IPv6.
        const QByteArray loopback("\x7f\0\0\1", 4);
        const QByteArray loopback6 = QByteArray(15, '\0') + '\1';
        QTest::newRow("host") << "127.0.0.1" << loopback << 0;
        QTest::newRow("host/port") << "127.0.0.1/3051" << loopback << 3051;
        QTest::newRow("host:port of a URL") << "127.0.0.1:3052" << loopback << 3052;
        QTest::newRow("IPv6 in brackets") << "[::1]/3053" << loopback6 << 3053;
        // A service name is not looked up: the address is still found and the port stays 0.
        QTest::newRow("a port by name") << "127.0.0.1/gds_db" << loopback << 0;
        QTest::newRow("a name") << "localhost" << loopback << 0;
        // The top-level name "invalid" is reserved and does not resolve, so the list of addresses
        // is empty; the function reports that without throwing.
        QTest::newRow("nowhere") << "nowhere.invalid" << QByteArray() << 0;
    }
    void serverAddresses()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, host);
        QFETCH(int, port);
        const ServerAddresses addresses = resolveServer(server);
        QCOMPARE(addresses.hosts.empty(), host.isEmpty());
        // Searched for and not compared as a whole, since a name such as localhost may resolve to
        // several addresses, IPv6 among them, in an order that depends on the machine.
        if (!host.isEmpty())
            QVERIFY(std::ranges::find(addresses.hosts, host) != addresses.hosts.end());
        QCOMPARE(addresses.port, port);
    }

    // A login thread waits on two sockets at once, to two listeners: the
    // release told of one server shuts down the socket to it and leaves the
    // other alone, as it leaves a descriptor that was made anew for another
    // peer between its look at the thread and its shutdown().
    void releaseShutsDownOnlyTheServersSocket()
    {
        // A listening socket and one raw client socket connected to it. The client side is a plain
        // descriptor because the test needs something that a login thread can wait on and that can
        // be shut down from outside.
        struct Listener
        {
            QTcpServer server;
            int socket = -1;
            Listener() { server.listen(QHostAddress::LocalHost); }
            ~Listener()
            {
                if (socket >= 0)
                    ::close(socket);
            }
            QString name() const { return QStringLiteral("127.0.0.1/%1").arg(server.serverPort()); }
            // Works without an accept() on the other side, as the system completes the connection
            // from the listener's queue. Port and address are converted to network byte order.
            bool connect()
            {
                socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(server.serverPort());
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                return ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            }
            // Sending on a socket whose writing side was shut down fails with EPIPE; on the
            // untouched one the byte goes through to the peer's buffer. MSG_NOSIGNAL keeps the
            // failure from arriving as SIGPIPE, which would end the process.
            bool isShutDown() const { return ::send(socket, "x", 1, MSG_NOSIGNAL) < 0 && errno == EPIPE; }
        };
        Listener server, other;
        QVERIFY(server.server.isListening() && other.server.isListening());
        QVERIFY(server.connect() && other.connect());
        std::atomic<LoginThreadId> thread{0};
        std::atomic<bool> done{false};
        // The two descriptors are copied into the lambda; the rest is captured by reference, so
        // the test has to stay until the thread has set its flag, which the last check waits for.
        startLoginThread([&, fds = std::array{server.socket, other.socket}] {
            thread = currentLoginThread();
            // Both sockets are in one blocking call, so the release has to tell them apart by
            // their peer. The limit of ten seconds ends the thread even when nobody wakes it.
            pollfd waits[] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
            ::poll(waits, 2, 10000);
            done = true;
        });
        QTRY_VERIFY(thread != 0);
        const ServerAddresses to = resolveServer(server.name());
        // True once the thread waits in poll(): from then on the other
        // socket is in the call too.
        bool released = false; // checked again once true
        // QTRY_VERIFY evaluates its expression repeatedly. The flag in front stops it from calling
        // the release a second time once that has succeeded.
        QTRY_VERIFY(released || (released = releaseLoginThread(thread, to)));
        QVERIFY(server.isShutDown());
        QVERIFY(!other.isShutDown());
        // Shutting down one socket is enough to wake the poll(), and the thread runs to its end
        // long before its own limit.
        QTRY_VERIFY(done);
    }

    // ---------------------------------------------------------------- transactions and cursors

    void transactionKinds()
    {
        TestDatabase db;
        Attachment& a = db.admin();
        execute(a, QStringLiteral("CREATE TABLE TX (ISOLATION SMALLINT, READ_ONLY SMALLINT, LOCK_TIMEOUT INTEGER)"));
        // Lets a transaction describe itself: the monitoring row is the one of the transaction
        // that runs the select.
        const QString mine = QStringLiteral("SELECT MON$ISOLATION_MODE, MON$READ_ONLY, MON$LOCK_TIMEOUT FROM "
                                            "MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION");
        // A statement's: concurrency (1), read-write, waiting (-1).
        execute(a, QStringLiteral("INSERT INTO TX ") + mine);
        QCOMPARE(query(a, QStringLiteral("SELECT * FROM TX")).front(),
                 (std::vector<SqlValue>{std::int32_t(1), std::int32_t(0), std::int32_t(-1)}));
        // A cursor's: read committed record version (2), read-only, no wait (0).
        Cursor cursor = Cursor::open(a, mine, {});
        QVERIFY(cursor.fetch());
        QCOMPARE(valueOf(cursor, 0), SqlValue(std::int32_t(2)));
        QCOMPARE(valueOf(cursor, 1), SqlValue(std::int32_t(1)));
        QCOMPARE(valueOf(cursor, 2), SqlValue(std::int32_t(0)));
        // An open cursor keeps its transaction open, so exactly one besides the asking one is
        // there; close() must end it, as the next count shows.
        QCOMPARE(otherTransactions(a), SqlValue(std::int64_t(1)));
        cursor.close();
        QCOMPARE(otherTransactions(a), SqlValue(std::int64_t(0)));
        // What execute() wrote is committed: another attachment sees it.
        Attachment other = attachTo(db);
        QCOMPARE(single(other, QStringLiteral("SELECT COUNT(*) FROM TX")), SqlValue(std::int64_t(1)));
    }

    void fetchFailureEndsTheCursor()
    {
        TestDatabase db;
        Attachment& a = db.admin();
        for (int id = 1; id <= 10; ++id)
            db.addClient(id, QStringLiteral("C%1").arg(id));
        // The divisor is 4, 3, 2 and 1 for the first four clients and 0 for the fifth, so four
        // rows come out and the fifth fetch fails.
        Cursor cursor = Cursor::open(a, QStringLiteral("SELECT 100 / (5 - ID) FROM CLIENTES ORDER BY ID"), {});
        int rows = 0;
        const auto error = sqlErrorOf([&] {
            while (cursor.fetch())
                ++rows;
        });
        QVERIFY(error);
        QCOMPARE(rows, 4);
        QCOMPARE(error->sqlState(), QStringLiteral("22012"));
        QVERIFY(!error->isConnectionLoss());
        // The failed fetch ends the cursor and its transaction together, and the attachment goes
        // on working; nobody has to call close() after an error.
        QVERIFY(!cursor.isOpen());
        QVERIFY(!cursor.fetch());
        QCOMPARE(otherTransactions(a), SqlValue(std::int64_t(0)));
        QVERIFY(a.ping());
    }

    void cursorsEndWithTheirAttachment()
    {
        TestDatabase db;
        db.addClient(1, QStringLiteral("ANA"));
        db.addClient(2, QStringLiteral("BIA"));
        Attachment a = attachTo(db);
        Cursor cursor = Cursor::open(a, QStringLiteral("SELECT NOME FROM CLIENTES ORDER BY ID"), {});
        QVERIFY(cursor.fetch());
        // A moved attachment keeps its cursors, and so does a moved cursor.
        Attachment moved = std::move(a);
        Cursor kept = std::move(cursor);
        // A moved-from cursor is asked here on purpose: it has to report itself closed, and it
        // must not take the statement with it when it is destroyed.
        QVERIFY(!cursor.isOpen());
        QVERIFY(kept.fetch());
        QCOMPARE(valueOf(kept, 0), SqlValue(QStringLiteral("BIA")));
        Cursor second = Cursor::open(moved, QStringLiteral("SELECT NOME FROM CLIENTES"), {});
        // Detaching closes the cursors that are still open on the attachment, both the moved one
        // and the later one; fetching from them afterwards ends quietly with false.
        moved.detach();
        QVERIFY(!moved.isOpen());
        QVERIFY(!kept.isOpen());
        QVERIFY(!second.isOpen());
        QVERIFY(!kept.fetch());
        // The calls that would start new work are treated differently: on a detached attachment
        // each of them throws the same error, while ping() just answers false.
        for (auto&& action : std::vector<std::function<void()>>{
                 [&] { Cursor::open(moved, QStringLiteral("SELECT 1 FROM RDB$DATABASE"), {}); },
                 [&] { execute(moved, QStringLiteral("DELETE FROM CLIENTES")); },
                 [&] { query(moved, QStringLiteral("SELECT 1 FROM RDB$DATABASE")); },
             }) {
            try {
                action();
                QFAIL("no error on a detached attachment");
            } catch (const DatabaseError& e) {
                QCOMPARE(e.message(), QStringLiteral("Database not open"));
            }
        }
        QVERIFY(!moved.ping());
    }

    // ---------------------------------------------------------------- the local file

    void localFileState_data()
    {
        QTest::addColumn<bool>("emptyHost");
        QTest::newRow("path") << false;
        QTest::newRow("empty host and path") << true;
    }

    void localFileState()
    {
        QFETCH(bool, emptyHost);
        TestDatabase db;
        db.release();
        AttachOptions options = optionsFor(db);
        // The path alone and the path with an empty host have to lead to the same file check.
        options.database = (emptyHost ? QStringLiteral(":") : QString()) + db.path();
        Attachment a = Attachment::attach(options);
        // Starts at -1, so the 0 below proves that the call wrote it.
        int error = -1;
        QCOMPARE(a.localFileState(&error), LocalFileState::Same);
        QCOMPARE(error, 0);

        const QString aside = db.path() + QStringLiteral(".aside");
        // Moving the file leaves its inode and the engine's open descriptor alone. That is why the
        // state is Gone while it is away and Same again as soon as it is back.
        QVERIFY(QFile::rename(db.path(), aside));
        QCOMPARE(a.localFileState(&error), LocalFileState::Gone);
        QCOMPARE(error, ENOENT);
        QVERIFY(QFile::rename(aside, db.path()));
        QCOMPARE(a.localFileState(), LocalFileState::Same);

        // Another file where it was: a copy has its own inode.
        QVERIFY(QFile::copy(db.path(), aside));
        // Uses the system's rename() because QFile::rename() does not overwrite an existing file.
        // The path then leads to the copy, while the attachment still holds the old file.
        QVERIFY(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(db.path()).constData()) == 0);
        QCOMPARE(a.localFileState(), LocalFileState::Replaced);

        // The engine makes its file longer; a file that got shorter is not
        // the one its cache holds.
        Attachment b = Attachment::attach(options);
        // Attached after the swap, so for this one the copy is the right file. The same path is
        // Replaced for one attachment and Same for the other.
        QCOMPARE(b.localFileState(), LocalFileState::Same);
        const qint64 size = QFileInfo(db.path()).size();
        QVERIFY(QFile::resize(db.path(), size + 8192));
        QCOMPARE(b.localFileState(), LocalFileState::Same);
        // Back to the size it had when this attachment was made, and still Replaced: what counts
        // is that it is shorter than it was at the check before, not shorter than at the start.
        QVERIFY(QFile::resize(db.path(), size));
        QCOMPARE(b.localFileState(), LocalFileState::Replaced);
        b.detach();

        a.detach();
        // Once detached there is no file to compare with, and an attachment that was never opened
        // answers the same.
        QCOMPARE(a.localFileState(), LocalFileState::NotLocal);
        QCOMPARE(Attachment().localFileState(), LocalFileState::NotLocal);
    }

    void serverFileIsNotLocal()
    {
        SORVANTI_REQUIRE_SERVER();
        TestDatabase db(TestDatabase::Access::Server);
        // What counts is how the database was reached, not where it lies: a file opened by a
        // server is not checked from here.
        QCOMPARE(db.admin().localFileState(), LocalFileState::NotLocal);
    }
};

QTEST_GUILESS_MAIN(TestFirebird)
#include "tst_firebird.moc"
