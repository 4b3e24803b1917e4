// The search worker against real databases and real servers: long fetches
// cancelled over both ways, servers frozen, killed or stalling part-way
// through the login, and a worker that goes while its thread is stuck.

#include "core/exceptions.h"
#include "core/secret.h"
#include "firebird/attachment.h"
#include "payments/searchworker.h"
#include "settings/connectionsettings.h"
#include "support/stallproxy.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testserver.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace sorvanti;
using namespace sorvanti::payments;
using sorvanti::test::StallProxy;
using sorvanti::test::TestDatabase;
using sorvanti::test::TestServer;

Q_DECLARE_METATYPE(TestDatabase::Access)

namespace {

settings::ConnectionSettings settingsFor(const QString& host, const QString& location, const QString& user,
                                         const QString& password)
{
    settings::ConnectionSettings s;
    s.host = host;
    s.location = location;
    s.user = user;
    s.password = Secret::fromUtf8(password.toUtf8());
    return s;
}

settings::ConnectionSettings settingsFor(const TestDatabase& db)
{
    return settingsFor(db.host(), db.path(), db.user(), db.password());
}

// One client of its own with three payments, for the search after a cancel;
// every other client is "CLIENTE n".
constexpr int kRareRows = 3;
const char* const kRarePattern = "%ZULMIRA%";

void fillPayments(TestDatabase& db, int payments)
{
    db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN"
                           " WHILE (I <= 1000) DO BEGIN"
                           " INSERT INTO CLIENTES (ID, NOME) VALUES (:I, 'CLIENTE ' || :I); I = I + 1; END END"));
    db.exec(QStringLiteral("INSERT INTO CLIENTES (ID, NOME) VALUES (5000, 'ZULMIRA ASSUNÇÃO')"));
    for (int first = 1; first <= payments; first += 250000) {
        const int last = std::min(payments, first + 249999);
        db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN"
                               " WHILE (I <= %2) DO BEGIN"
                               " INSERT INTO PAGAMENTOS VALUES (:I, MOD(:I, 1000) + 1,"
                               " DATEADD(MOD(:I, 5000) DAY TO DATE '2010-01-01'), MOD(:I, 100000) / 100.0);"
                               " I = I + 1; END END")
                    .arg(first)
                    .arg(last));
    }
    for (int i = 0; i < kRareRows; ++i)
        db.exec(QStringLiteral("INSERT INTO PAGAMENTOS VALUES (%1, 5000, '2024-03-01', 10.5)").arg(payments + 1 + i));
    // The keys' statistics date from the empty tables; with them the server
    // would read every payment for a search that matches three.
    db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE N VARCHAR(63); BEGIN"
                           " FOR SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES"
                           " WHERE RDB$RELATION_NAME IN ('CLIENTES', 'PAGAMENTOS') INTO :N DO"
                           " EXECUTE STATEMENT 'SET STATISTICS INDEX ' || N; END"));
}

/// What a worker has reported, with the time from a mark to its outcome.
class Outcome final
{
public:
    enum Kind { None, Startup, Finished, Failed, Cancelled };

    explicit Outcome(SearchWorker& worker)
    {
        QObject::connect(&worker, &SearchWorker::startupFinished, &worker, [this](std::exception_ptr e) {
            end(Startup);
            error = std::move(e);
        });
        QObject::connect(&worker, &SearchWorker::searchFinished, &worker, [this](std::shared_ptr<PaymentRows> r) {
            end(Finished);
            rows = std::move(r);
        });
        QObject::connect(&worker, &SearchWorker::searchFailed, &worker, [this](std::exception_ptr e) {
            end(Failed);
            error = std::move(e);
        });
        QObject::connect(&worker, &SearchWorker::searchCancelled, &worker, [this] { end(Cancelled); });
        QObject::connect(&worker, &SearchWorker::progress, &worker, [this](qint64 count) {
            ++progressSignals;
            lastProgress = count;
            if (onProgress)
                onProgress(count);
        });
        m_clock.start();
    }

    /// Starts the clock the outcome is timed from.
    void mark() { m_clock.restart(); }
    /// Waits (running the event loop) for an outcome.
    bool wait(int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (kind == None && waited.elapsed() < timeoutMs)
            QTest::qWait(2);
        return kind != None;
    }
    void reset()
    {
        kind = None;
        error = nullptr;
        rows.reset();
        outcomes = 0;
        progressSignals = 0;
        lastProgress = -1;
        onProgress = nullptr;
        mark();
    }
    QString errorText() const { return error ? exceptionMessage(error) : QString(); }
    bool connectionLost() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const ESQLError& e) {
            return e.isConnectionLoss();
        } catch (...) {
        }
        return false;
    }

    Kind kind = None;
    int outcomes = 0;
    qint64 elapsedMs = -1;
    std::exception_ptr error;
    std::shared_ptr<PaymentRows> rows;
    int progressSignals = 0;
    qint64 lastProgress = -1;
    std::function<void(qint64)> onProgress;

private:
    void end(Kind k)
    {
        kind = k;
        ++outcomes;
        elapsedMs = m_clock.elapsed();
    }

    QElapsedTimer m_clock;
};

const char* kindName(Outcome::Kind kind)
{
    switch (kind) {
    case Outcome::None: return "none";
    case Outcome::Startup: return "startupFinished";
    case Outcome::Finished: return "searchFinished";
    case Outcome::Failed: return "searchFailed";
    case Outcome::Cancelled: return "searchCancelled";
    }
    return "?";
}

#define EXPECT_OUTCOME(outcome, expected)                                                             \
    do {                                                                                              \
        if ((outcome).kind != (expected))                                                             \
            QFAIL(qPrintable(QStringLiteral("got %1 (%2), expected %3")                               \
                                 .arg(QLatin1String(kindName((outcome).kind)), (outcome).errorText(), \
                                      QLatin1String(kindName(expected)))));                           \
    } while (false)

// A search after a cancel must work and list the right rows.
void searchAgain(SearchWorker& worker, Outcome& outcome)
{
    outcome.reset();
    QVERIFY(worker.startSearch(QString::fromLatin1(kRarePattern)));
    QVERIFY(outcome.wait(15000));
    EXPECT_OUTCOME(outcome, Outcome::Finished);
    QCOMPARE(outcome.rows->rowCount(), kRareRows);
    qInfo("the search after it: %lld ms", outcome.elapsedMs);
}

constexpr int kBigRows = 1000000;

/// A server of the test's own (to freeze, kill or restart) with a payments
/// database on it.
struct OwnServer
{
    TestServer server;
    std::unique_ptr<TestDatabase> db;

    bool start(int payments)
    {
        if (!server.start())
            return false;
        db = std::make_unique<TestDatabase>(server);
        fillPayments(*db, payments);
        db->release();
        return true;
    }
};

} // namespace

class TestSearchWorker final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_bigEmbedded;
    std::unique_ptr<TestDatabase> m_bigServer;

    TestDatabase& bigDatabase(TestDatabase::Access access)
    {
        auto& slot = access == TestDatabase::Access::Embedded ? m_bigEmbedded : m_bigServer;
        if (!slot) {
            slot = std::make_unique<TestDatabase>(access);
            fillPayments(*slot, kBigRows);
            slot->release();
        }
        return *slot;
    }

    static void ways()
    {
        QTest::addColumn<TestDatabase::Access>("access");
        QTest::newRow("embedded") << TestDatabase::Access::Embedded;
        QTest::newRow("tcp") << TestDatabase::Access::Server;
    }

private slots:
    void cleanupTestCase()
    {
        m_bigEmbedded.reset();
        m_bigServer.reset();
    }

    void startupThenSearches_data() { ways(); }
    void startupThenSearches()
    {
        QFETCH(TestDatabase::Access, access);
        if (access == TestDatabase::Access::Server)
            SORVANTI_REQUIRE_SERVER();
        TestDatabase db(access);
        db.addClient(1, QStringLiteral("ANA SOUZA"));
        db.addClient(2, QStringLiteral("BRUNO LIMA"));
        db.addPayment(10, 1, QDate(2024, 1, 2), QStringLiteral("12.50"));
        db.addPayment(11, 2, QDate(2024, 1, 3), QStringLiteral("7.25"));
        db.addPayment(12, 1, QDate(2024, 1, 4), QStringLiteral("1.00"));
        SearchWorker worker;
        Outcome outcome(worker);
        worker.configure(settingsFor(db));
        QVERIFY(!worker.isBusy());
        worker.startStartup();
        QVERIFY(worker.isBusy());
        // Refused, not queued, while the start-up runs.
        QVERIFY(!worker.startSearch(QStringLiteral("%%")));
        QVERIFY(outcome.wait(15000));
        EXPECT_OUTCOME(outcome, Outcome::Startup);
        QVERIFY(!worker.isBusy());

        outcome.reset();
        QVERIFY(worker.startSearch(QStringLiteral("%ANA%")));
        QVERIFY(!worker.startSearch(QStringLiteral("%%")));
        QVERIFY(outcome.wait(15000));
        EXPECT_OUTCOME(outcome, Outcome::Finished);
        QCOMPARE(outcome.rows->rowCount(), 2);
        QVERIFY(outcome.rows->valorSum() == Int128(1350));
        QCOMPARE(outcome.outcomes, 1);

        // A failure the database reports arrives as searchFailed, and the
        // worker goes on.
        db.exec(QStringLiteral("ALTER TABLE PAGAMENTOS DROP VALOR"));
        outcome.reset();
        QVERIFY(worker.startSearch(QStringLiteral("%%")));
        QVERIFY(outcome.wait(15000));
        EXPECT_OUTCOME(outcome, Outcome::Failed);
        QCOMPARE(outcome.errorText(), QStringLiteral("SQLQuery1: Field 'VALOR' not found"));
    }

    void startupFailureIsReported()
    {
        TestDatabase db;
        SearchWorker worker;
        Outcome outcome(worker);
        worker.configure(settingsFor(QString(), db.path() + QStringLiteral(".missing"), db.user(), db.password()));
        worker.startStartup();
        QVERIFY(outcome.wait(15000));
        EXPECT_OUTCOME(outcome, Outcome::Startup);
        QVERIFY(outcome.error);
        QVERIFY2(outcome.errorText().contains(QStringLiteral("missing")), qPrintable(outcome.errorText()));
    }

    void progressWhileRowsArrive()
    {
        TestDatabase& db = bigDatabase(TestDatabase::Access::Embedded);
        SearchWorker worker;
        Outcome outcome(worker);
        worker.configure(settingsFor(db));
        QVERIFY(worker.startSearch(QStringLiteral("%%")));
        QVERIFY(outcome.wait(60000));
        EXPECT_OUTCOME(outcome, Outcome::Finished);
        QCOMPARE(outcome.rows->rowCount(), kBigRows + kRareRows);
        const double seconds = double(outcome.elapsedMs) / 1000.0;
        qInfo("%d rows in %.2f s, %d progress signals, last %lld", kBigRows + kRareRows, seconds,
              outcome.progressSignals, outcome.lastProgress);
        // A few a second: not one per batch of rows.
        QVERIFY(outcome.progressSignals >= 1);
        QVERIFY(outcome.progressSignals <= int(seconds * 6) + 1);
        QVERIFY(outcome.lastProgress > 0 && outcome.lastProgress <= kBigRows + kRareRows);
    }

    void cancelLongFetch_data()
    {
        QTest::addColumn<TestDatabase::Access>("access");
        // The share of the rows read when the cancel comes; 0 right after the
        // start, before the query runs.
        QTest::addColumn<double>("at");
        for (const auto& [name, access] :
             {std::pair{"embedded", TestDatabase::Access::Embedded}, std::pair{"tcp", TestDatabase::Access::Server}}) {
            QTest::addRow("%s start", name) << access << 0.0;
            QTest::addRow("%s first rows", name) << access << 1e-6;
            QTest::addRow("%s middle", name) << access << 0.5;
            QTest::addRow("%s end", name) << access << 0.9;
        }
    }
    void cancelLongFetch()
    {
        QFETCH(TestDatabase::Access, access);
        QFETCH(double, at);
        if (access == TestDatabase::Access::Server)
            SORVANTI_REQUIRE_SERVER();
        TestDatabase& db = bigDatabase(access);
        SearchWorker worker;
        Outcome outcome(worker);
        worker.configure(settingsFor(db));
        worker.startStartup();
        QVERIFY(outcome.wait(15000));
        EXPECT_OUTCOME(outcome, Outcome::Startup);
        QVERIFY(!outcome.error);

        outcome.reset();
        QElapsedTimer cancelClock;
        qint64 cancelledAtRows = -1;
        const auto cancelNow = [&](qint64 rows) {
            cancelledAtRows = rows;
            outcome.mark();
            worker.cancel();
        };
        QVERIFY(worker.startSearch(QStringLiteral("%%")));
        if (at == 0.0) {
            cancelNow(0);
        } else {
            outcome.onProgress = [&](qint64 rows) {
                if (cancelledAtRows < 0 && rows >= qint64(at * kBigRows))
                    cancelNow(rows);
            };
        }
        QVERIFY(outcome.wait(60000));
        if (cancelledAtRows < 0)
            QFAIL(qPrintable(QStringLiteral("the search ended (%1) before the cancel point")
                                 .arg(QLatin1String(kindName(outcome.kind)))));
        EXPECT_OUTCOME(outcome, Outcome::Cancelled);
        qInfo("cancel at %lld rows: searchCancelled after %lld ms", cancelledAtRows, outcome.elapsedMs);
        // The target itself (200 ms) is the benchmark's; this catches a cancel
        // that waits for the rest of the rows or for the one-second abort.
        QVERIFY2(outcome.elapsedMs < 1000, qPrintable(QString::number(outcome.elapsedMs)));
        QVERIFY(!worker.isBusy());
        QTest::qWait(50);
        QCOMPARE(outcome.outcomes, 1);
        searchAgain(worker, outcome);
    }

    void serverFrozen_data()
    {
        QTest::addColumn<bool>("duringFetch");
        QTest::newRow("while idle") << false;
        QTest::newRow("during the fetch") << true;
    }
    void serverFrozen()
    {
        QFETCH(bool, duringFetch);
        SORVANTI_REQUIRE_TEST_SERVER();
        OwnServer own;
        QVERIFY(own.start(duringFetch ? 300000 : 1000));
        TestServer& server = own.server;
        SearchWorker worker;
        Outcome outcome(worker);
        worker.configure(settingsFor(*own.db));
        const auto cancelSoon = [&] {
            QTimer::singleShot(200, &worker, [&] {
                QCOMPARE(outcome.kind, Outcome::None);
                outcome.mark();
                worker.cancel();
            });
        };
        if (duringFetch) {
            outcome.onProgress = [&](qint64) {
                if (!server.paused()) {
                    server.pause();
                    cancelSoon();
                }
            };
            QVERIFY(worker.startSearch(QStringLiteral("%%")));
        } else {
            worker.startStartup();
            QVERIFY(outcome.wait(15000));
            EXPECT_OUTCOME(outcome, Outcome::Startup);
            QVERIFY(!outcome.error);
            outcome.reset();
            server.pause();
            QVERIFY(worker.startSearch(QString::fromLatin1(kRarePattern)));
            cancelSoon();
        }
        QVERIFY(outcome.wait(30000));
        QVERIFY(server.paused());
        EXPECT_OUTCOME(outcome, Outcome::Cancelled);
        qInfo("searchCancelled %lld ms after the cancel", outcome.elapsedMs);
        QVERIFY2(outcome.elapsedMs <= 1500, qPrintable(QString::number(outcome.elapsedMs)));

        // The link was closed on the client side: once the server runs again
        // the next search connects anew.
        server.resume();
        searchAgain(worker, outcome);
    }

    void serverFrozenDuringLogin()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        OwnServer own;
        QVERIFY(own.start(1000));
        TestServer& server = own.server;
        const TestDatabase& db = *own.db;
        const int abandonedBefore = firebird::abandonedAttachThreads();
        {
            SearchWorker worker;
            Outcome outcome(worker);
            worker.configure(settingsFor(db));
            server.pause();
            QVERIFY(worker.startSearch(QString::fromLatin1(kRarePattern)));
            QTest::qWait(300);
            QCOMPARE(outcome.kind, Outcome::None);
            outcome.mark();
            worker.cancel();
            QVERIFY(outcome.wait(5000));
            EXPECT_OUTCOME(outcome, Outcome::Cancelled);
            qInfo("frozen server during the login: searchCancelled %lld ms after the cancel", outcome.elapsedMs);
            QVERIFY2(outcome.elapsedMs < 1000, qPrintable(QString::number(outcome.elapsedMs)));
            // Given up, not waited for: the login's thread is still inside.
            QVERIFY(firebird::abandonedAttachThreads() > abandonedBefore);
            QVERIFY(SearchWorker::hasAbandonedThreads());

            // The next search does not wait for it either: a new attempt
            // (which gives up on its own after the connect deadline).
            outcome.reset();
            QVERIFY(worker.startSearch(QString::fromLatin1(kRarePattern)));
            QTest::qWait(200);
            worker.cancel();
            QVERIFY(outcome.wait(1000));
            EXPECT_OUTCOME(outcome, Outcome::Cancelled);

            server.resume();
            searchAgain(worker, outcome);
        }
        // A thread given up detaches what it got and ends once the server
        // answers.
        QTRY_COMPARE_WITH_TIMEOUT(firebird::abandonedAttachThreads(), abandonedBefore, 15000);
    }

    void loginStallsAfterPackets_data()
    {
        QTest::addColumn<int>("packets");
        // Whether the attach call itself stays stuck (nothing in the process
        // frees it), rather than ending by the connect timeout or an abort.
        QTest::addColumn<bool>("stuck");
        QTest::newRow("0 op_connect") << 0 << false;
        QTest::newRow("1 op_cont_auth") << 1 << true;
        QTest::newRow("2 op_crypt") << 2 << true;
        QTest::newRow("3 op_attach") << 3 << true;
        QTest::newRow("4 logged in") << 4 << false;
    }
    void loginStallsAfterPackets()
    {
        QFETCH(int, packets);
        QFETCH(bool, stuck);
        SORVANTI_REQUIRE_SERVER();
        TestDatabase db(TestDatabase::Access::Server);
        fillPayments(db, 100);
        const int abandonedBefore = firebird::abandonedAttachThreads();
        {
            StallProxy proxy;
            QVERIFY(proxy.listening());
            proxy.stallAfter(packets);

            // Start-up, a search and a cancelled search, side by side.
            SearchWorker startup;
            SearchWorker search;
            SearchWorker cancelled;
            Outcome startupOutcome(startup);
            Outcome searchOutcome(search);
            Outcome cancelledOutcome(cancelled);
            for (SearchWorker* worker : {&startup, &search, &cancelled})
                worker->configure(settingsFor(proxy.host(), db.path(), db.user(), db.password()));
            startup.startStartup();
            QVERIFY(search.startSearch(QStringLiteral("%%")));
            QVERIFY(cancelled.startSearch(QStringLiteral("%%")));
            QVERIFY(proxy.waitForStalled(3, std::chrono::seconds(5)));
            QTest::qWait(200);
            cancelledOutcome.mark();
            cancelled.cancel();
            QVERIFY(cancelledOutcome.wait(2000));
            EXPECT_OUTCOME(cancelledOutcome, Outcome::Cancelled);
            qInfo("cancelled: %lld ms", cancelledOutcome.elapsedMs);
            QVERIFY2(cancelledOutcome.elapsedMs < 1000, qPrintable(QString::number(cancelledOutcome.elapsedMs)));

            QVERIFY(startupOutcome.wait(13000));
            QVERIFY(searchOutcome.wait(1000));
            EXPECT_OUTCOME(startupOutcome, Outcome::Startup);
            EXPECT_OUTCOME(searchOutcome, Outcome::Failed);
            QVERIFY(startupOutcome.error);
            qInfo("start-up: %lld ms, \"%s\"; search: %lld ms, \"%s\"", startupOutcome.elapsedMs,
                  qPrintable(startupOutcome.errorText()), searchOutcome.elapsedMs,
                  qPrintable(searchOutcome.errorText()));
            for (const Outcome* o : {&startupOutcome, &searchOutcome}) {
                QVERIFY2(o->elapsedMs >= 9000 && o->elapsedMs <= 11500, qPrintable(QString::number(o->elapsedMs)));
                QVERIFY2(!o->errorText().isEmpty(), "no message");
            }
            // All three attempts were given up (cancelled or out of time)
            // where the client's call was stuck; the others ended on their
            // own or by the abort.
            if (stuck) {
                QTest::qWait(300);
                QCOMPARE(firebird::abandonedAttachThreads(), abandonedBefore + 3);
                QVERIFY(SearchWorker::hasAbandonedThreads());
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(firebird::abandonedAttachThreads(), abandonedBefore, 2000);
            }
            // The next search tries again (not waiting for the stuck one).
            proxy.passThrough();
            searchAgain(search, searchOutcome);
        }
        // With the peer gone, threads left inside the attach end.
        QTRY_COMPARE_WITH_TIMEOUT(firebird::abandonedAttachThreads(), abandonedBefore, 15000);
    }

    void serverKilledDuringSearch()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        OwnServer own;
        QVERIFY(own.start(300000));
        TestServer& server = own.server;
        const TestDatabase& db = *own.db;
        SearchWorker worker;
        Outcome outcome(worker);
        worker.configure(settingsFor(db));
        outcome.onProgress = [&](qint64) {
            if (server.running()) {
                server.kill();
                outcome.mark();
            }
        };
        QVERIFY(worker.startSearch(QStringLiteral("%%")));
        QVERIFY(outcome.wait(30000));
        QVERIFY(!server.running());
        EXPECT_OUTCOME(outcome, Outcome::Failed);
        qInfo("server killed: searchFailed %lld ms later: \"%s\"", outcome.elapsedMs, qPrintable(outcome.errorText()));
        QVERIFY2(outcome.connectionLost(), qPrintable(outcome.errorText()));
        QVERIFY(server.start());
        searchAgain(worker, outcome);
    }

    void workerGoesWhileItsThreadIsStuck_data()
    {
        QTest::addColumn<bool>("inLogin");
        QTest::newRow("during the fetch") << false;
        QTest::newRow("during the login") << true;
    }
    void workerGoesWhileItsThreadIsStuck()
    {
        QFETCH(bool, inLogin);
        SORVANTI_REQUIRE_TEST_SERVER();
        OwnServer own;
        QVERIFY(own.start(300000));
        TestServer& server = own.server;
        const TestDatabase& db = *own.db;
        auto worker = std::make_unique<SearchWorker>();
        Outcome outcome(*worker);
        worker->configure(settingsFor(db));
        if (inLogin)
            server.pause();
        else
            outcome.onProgress = [&](qint64) { server.pause(); };
        QVERIFY(worker->startSearch(QStringLiteral("%%")));
        QTRY_VERIFY_WITH_TIMEOUT(server.paused(), 10000);
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        worker.reset();
        qInfo("destructor: %lld ms", clock.elapsed());
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        server.resume();
    }
};

QTEST_GUILESS_MAIN(TestSearchWorker)
#include "tst_searchworker.moc"
