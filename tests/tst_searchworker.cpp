// The search worker against real databases and real servers: long fetches
// cancelled over both ways, servers frozen, killed or stalling part-way
// through the login, a hundred logins given up, and a worker that goes while
// its thread is stuck.

#include "core/exceptions.h"
#include "core/secret.h"
#include "firebird/attachment.h"
#include "payments/searchworker.h"
#include "settings/connectionsettings.h"
#include "support/stallproxy.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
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
        return QTest::qWaitFor([this] { return kind != None; }, timeoutMs);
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
        } catch (const SqlError& e) {
            return e.isConnectionLoss();
        } catch (...) {
        }
        return false;
    }

    Kind kind = None;
    int outcomes = 0;
    // Since the worker was made: one a job, none twice.
    int allOutcomes = 0;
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
        ++allOutcomes;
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

// A search after a cancel must work and list the right rows. Outcomes come
// in the order the jobs end, so by then a second one of the job before would
// have arrived.
void searchAgain(SearchWorker& worker, Outcome& outcome)
{
    const int before = outcome.allOutcomes;
    outcome.reset();
    QVERIFY(worker.startSearch(QString::fromLatin1(kRarePattern)));
    QVERIFY(outcome.wait(15000));
    EXPECT_OUTCOME(outcome, Outcome::Finished);
    QCOMPARE(outcome.rows->rowCount(), kRareRows);
    QCOMPARE(outcome.allOutcomes, before + 1);
    qInfo("the search after it: %lld ms", outcome.elapsedMs);
}

/// Cancels the worker's job as its outcome is about to be delivered (the
/// job has ended, the worker is still busy with it), and holds the outcome
/// back for a while, long enough for what the cancel set off.
class CancelAsTheOutcomeArrives final : public QObject
{
public:
    CancelAsTheOutcomeArrives(SearchWorker& worker, std::chrono::milliseconds hold)
        : m_worker(worker)
        , m_hold(hold)
    {
        worker.installEventFilter(this);
    }
    ~CancelAsTheOutcomeArrives() override { m_worker.removeEventFilter(this); }

    bool cancelled = false;
    bool busyThen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The worker's outcomes reach it as queued calls.
        if (watched != &m_worker || event->type() != QEvent::MetaCall || cancelled)
            return false;
        cancelled = true;
        busyThen = m_worker.isBusy();
        m_worker.removeEventFilter(this);
        m_worker.cancel();
        // Started after the cancel's own timers, with a longer interval: when
        // it runs out, they have run.
        QTimer held;
        held.setSingleShot(true);
        held.setTimerType(Qt::PreciseTimer);
        QSignalSpy over(&held, &QTimer::timeout);
        held.start(m_hold);
        over.wait(int(m_hold.count()) + 5000);
        return false;
    }

private:
    SearchWorker& m_worker;
    std::chrono::milliseconds m_hold;
};

/// Whether a process is stopped (by SIGSTOP): it writes nothing more.
bool isStopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "T";
}

/// The program's waits, with the connect timeout and the progress interval
/// a test needs.
Waits waitsWith(int connectTimeoutSeconds, int progressIntervalMs = 200)
{
    Waits waits;
    waits.connectTimeoutSeconds = connectTimeoutSeconds;
    waits.progressInterval = std::chrono::milliseconds(progressIntervalMs);
    return waits;
}

/// What the process holds: threads, open sockets, locked memory and address
/// space.
struct Resources
{
    qint64 threads = 0;
    qint64 sockets = 0;
    qint64 lockedKb = 0;
    qint64 virtualKb = 0;

    static Resources now()
    {
        Resources r;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                const auto value = [&] {
                    return line.mid(line.indexOf(':') + 1).trimmed().split(' ').front().toLongLong();
                };
                if (line.startsWith("Threads:"))
                    r.threads = value();
                else if (line.startsWith("VmLck:"))
                    r.lockedKb = value();
                else if (line.startsWith("VmSize:"))
                    r.virtualKb = value();
            }
        }
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
            if (QFile::symLinkTarget(fds.filePath(fd)).contains(QLatin1String("socket:")))
                ++r.sockets;
        }
        return r;
    }
};

constexpr int kBigRows = 1000000;

/// A server of the suite's own (to freeze, kill or restart) with a payments
/// database on it, reached through a relay that shows when the client has
/// sent a request: with the server frozen, one it waits for. Made once, and
/// running and answering at the start of each case that uses it.
struct OwnServer
{
    TestServer server;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<StallProxy> relay;

    bool start(int payments)
    {
        if (!server.start())
            return false;
        db = std::make_unique<TestDatabase>(server);
        fillPayments(*db, payments);
        db->release();
        relay = std::make_unique<StallProxy>(std::uint16_t(server.port()));
        return relay->listening();
    }
    /// Running and answering again, whatever the case before left.
    bool ready()
    {
        server.resume();
        return server.start() && relay && relay->listening();
    }
    settings::ConnectionSettings settings() const
    {
        return settingsFor(relay->host(), db->path(), db->user(), db->password());
    }
    /// Freezes the server in the middle of a fetch and waits until the client
    /// has all the server sent before it stopped: the client then reads what
    /// it holds and waits.
    bool freezeAndWaitForClient()
    {
        server.pause();
        return QTest::qWaitFor([this] { return isStopped(server.pid()); }, 10000)
               && relay->waitUntilDrained(std::chrono::seconds(10));
    }
    bool waitForClient() { return relay->waitForClientAwaitingReply(std::chrono::seconds(10)); }
};

} // namespace

class TestSearchWorker final : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_bigEmbedded;
    std::unique_ptr<TestDatabase> m_bigServer;
    std::unique_ptr<OwnServer> m_own;

    /// A fetch of all its payments takes long enough to freeze or kill the
    /// server in the middle of it.
    static constexpr int kOwnRows = 300000;

    OwnServer* ownServer()
    {
        if (!m_own) {
            auto own = std::make_unique<OwnServer>();
            if (!own->start(kOwnRows))
                return nullptr;
            m_own = std::move(own);
        }
        return m_own->ready() ? m_own.get() : nullptr;
    }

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
        m_own.reset();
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

    // A cancel request that came as a job's last call was ending, which the
    // engine keeps, is dropped before the next job, which it would fail.
    void requestLeftPendingByTheJobBefore()
    {
        TestDatabase db;
        fillPayments(db, 100);
        db.release();
        std::atomic<int> rounds{0};
        SearchWorker worker;
        Outcome outcome(worker);
        worker.configure(settingsFor(db));
        worker.setAfterEachJobForTesting([&rounds](firebird::Attachment& attachment) {
            // Now and then none of a round's requests reaches the engine in time.
            for (int tries = 0; tries < 20; ++tries) {
                if (test::raiseCancelsDuringCalls(attachment) > 0) {
                    ++rounds;
                    return;
                }
            }
        });
        for (int search = 0; search < 10; ++search)
            searchAgain(worker, outcome);
        // The last round runs once the last outcome is out.
        QTRY_COMPARE(rounds.load(), 10);
    }

    // A cancel that comes as a search ends, its outcome already on the way:
    // the link is closed once the grace runs out, after the job, and the
    // next job connects anew instead of failing on the closed link.
    void abortAfterTheJobEnded()
    {
        SORVANTI_REQUIRE_SERVER();
        TestDatabase db(TestDatabase::Access::Server);
        fillPayments(db, 100);
        db.release();
        Waits waits = waitsWith(firebird::kConnectTimeoutSeconds);
        waits.cancelGrace = std::chrono::milliseconds(100);
        SearchWorker worker(waits);
        Outcome outcome(worker);
        worker.configure(settingsFor(db));
        searchAgain(worker, outcome);

        // Held as the outcome is about to be delivered: the job has ended, the
        // worker is still busy with it.
        CancelAsTheOutcomeArrives late(worker, waits.cancelGrace + std::chrono::milliseconds(50));
        outcome.reset();
        QVERIFY(worker.startSearch(QString::fromLatin1(kRarePattern)));
        QVERIFY(outcome.wait(15000));
        QVERIFY(late.cancelled);
        QVERIFY(late.busyThen);
        // Asked for after the job's end: the rows stand.
        EXPECT_OUTCOME(outcome, Outcome::Finished);
        searchAgain(worker, outcome);
    }

    // A job cancelled at once leaves its grace timers behind; they must not
    // end the job after it, here one the frozen server keeps waiting.
    void timersOfTheJobBeforeLeaveTheNextAlone()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        OwnServer* shared = ownServer();
        QVERIFY(shared);
        OwnServer& own = *shared;
        const Waits waits = waitsWith(firebird::kConnectTimeoutSeconds);
        SearchWorker worker(waits);
        Outcome outcome(worker);
        worker.configure(own.settings());
        searchAgain(worker, outcome);

        // A cancel in the middle of a long fetch, which ends it well before
        // its grace timers run out. On a loaded machine the fetch may still be
        // over before the cancel: then it is asked again.
        QTimer graceOver;
        graceOver.setSingleShot(true);
        graceOver.setTimerType(Qt::PreciseTimer);
        QSignalSpy over(&graceOver, &QTimer::timeout);
        for (int attempt = 0; attempt < 5 && outcome.kind != Outcome::Cancelled; ++attempt) {
            outcome.reset();
            over.clear();
            QVERIFY(worker.startSearch(QStringLiteral("%%")));
            worker.cancel();
            // Runs out after the cancelled job's timers, which were started first.
            graceOver.start(waits.cancelGrace + std::chrono::milliseconds(100));
            QVERIFY(outcome.wait(30000));
            QVERIFY2(outcome.kind == Outcome::Cancelled || outcome.kind == Outcome::Finished, kindName(outcome.kind));
        }
        EXPECT_OUTCOME(outcome, Outcome::Cancelled);
        QVERIFY2(over.isEmpty(), "the cancelled search took longer than its grace; nothing is tested");

        outcome.reset();
        own.server.pause();
        QVERIFY(worker.startSearch(QString::fromLatin1(kRarePattern)));
        QVERIFY(own.waitForClient());
        QVERIFY(over.wait(5000));
        own.server.resume();
        QVERIFY(outcome.wait(15000));
        EXPECT_OUTCOME(outcome, Outcome::Finished);
        QCOMPARE(outcome.rows->rowCount(), kRareRows);
    }

    // Gone in the middle of a local fetch, however short the grace it gives
    // its thread: the process may end with _exit() right after, and inside a
    // call the engine holds locks that other processes share.
    void workerGoesDuringALocalFetch()
    {
        TestDatabase& db = bigDatabase(TestDatabase::Access::Embedded);
        Waits waits = waitsWith(firebird::kConnectTimeoutSeconds, 5);
        waits.endGrace = std::chrono::milliseconds(0);
        auto worker = std::make_unique<SearchWorker>(waits);
        worker->configure(settingsFor(db));
        QSignalSpy progress(worker.get(), &SearchWorker::progress);
        QVERIFY(worker->startSearch(QStringLiteral("%%")));
        QVERIFY(progress.wait(30000));
        worker.reset();
        QVERIFY(!SearchWorker::hasAbandonedThreads());
        QVERIFY(db.admin().ping());
    }

    void progressWhileRowsArrive()
    {
        TestDatabase& db = bigDatabase(TestDatabase::Access::Embedded);
        // Reports every 20 ms: a fetch of a million rows takes far longer on
        // any machine, so there are some, and the throttle shows.
        const Waits waits = waitsWith(firebird::kConnectTimeoutSeconds, 20);
        SearchWorker worker(waits);
        Outcome outcome(worker);
        worker.configure(settingsFor(db));
        QVERIFY(worker.startSearch(QStringLiteral("%%")));
        QVERIFY(outcome.wait(60000));
        EXPECT_OUTCOME(outcome, Outcome::Finished);
        QCOMPARE(outcome.rows->rowCount(), kBigRows + kRareRows);
        qInfo("%d rows in %lld ms, %d progress signals, last %lld", kBigRows + kRareRows, outcome.elapsedMs,
              outcome.progressSignals, outcome.lastProgress);
        // At most one an interval: not one per batch of rows.
        QVERIFY(outcome.progressSignals >= 1);
        QVERIFY2(outcome.progressSignals <= int(outcome.elapsedMs / 20) + 1,
                 qPrintable(QString::number(outcome.progressSignals)));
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
        // Frequent reports, so that one comes past 90% of the rows however
        // fast the machine reads them; the grace periods are the users'.
        const Waits waits = waitsWith(firebird::kConnectTimeoutSeconds, 5);
        SearchWorker worker(waits);
        Outcome outcome(worker);
        worker.configure(settingsFor(db));
        worker.startStartup();
        QVERIFY(outcome.wait(15000));
        EXPECT_OUTCOME(outcome, Outcome::Startup);
        QVERIFY(!outcome.error);

        outcome.reset();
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
        // that waits for the rest of the rows or for the abort after the
        // grace period.
        QVERIFY2(outcome.elapsedMs < waits.cancelGrace.count(), qPrintable(QString::number(outcome.elapsedMs)));
        QVERIFY(!worker.isBusy());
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
        OwnServer* shared = ownServer();
        QVERIFY(shared);
        OwnServer& own = *shared;
        TestServer& server = own.server;
        // The first report comes early in the fetch, long before the server
        // has sent its last rows.
        SearchWorker worker(waitsWith(firebird::kConnectTimeoutSeconds, 5));
        Outcome outcome(worker);
        worker.configure(own.settings());
        bool clientWaits = false;
        if (duringFetch) {
            outcome.onProgress = [&](qint64) {
                if (!server.paused())
                    clientWaits = own.freezeAndWaitForClient();
            };
            QVERIFY(worker.startSearch(QStringLiteral("%%")));
            QTRY_VERIFY_WITH_TIMEOUT(server.paused(), 30000);
        } else {
            worker.startStartup();
            QVERIFY(outcome.wait(15000));
            EXPECT_OUTCOME(outcome, Outcome::Startup);
            QVERIFY(!outcome.error);
            outcome.reset();
            server.pause();
            QVERIFY(worker.startSearch(QString::fromLatin1(kRarePattern)));
            clientWaits = own.waitForClient();
        }
        QVERIFY2(clientWaits, "the client does not wait for the frozen server");
        QCOMPARE(outcome.kind, Outcome::None);
        outcome.mark();
        worker.cancel();
        QVERIFY(outcome.wait(30000));
        QVERIFY(server.paused());
        EXPECT_OUTCOME(outcome, Outcome::Cancelled);
        qInfo("searchCancelled %lld ms after the cancel", outcome.elapsedMs);
        // The server does not answer the cancel: the link is closed after the
        // grace period, or a fetch's own (sooner when the client still holds
        // rows), with room for a loaded machine; a fetch before the idle
        // link's grace would close it.
        const qint64 cancelGrace = worker.waits().cancelGrace.count();
        if (duringFetch) {
            QVERIFY2(outcome.elapsedMs < cancelGrace, qPrintable(QString::number(outcome.elapsedMs)));
        } else {
            QVERIFY2(outcome.elapsedMs >= cancelGrace && outcome.elapsedMs <= cancelGrace + 1500,
                     qPrintable(QString::number(outcome.elapsedMs)));
        }

        // The link was closed on the client side: once the server runs again
        // the next search connects anew.
        server.resume();
        searchAgain(worker, outcome);
    }

    void serverFrozenDuringLogin()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        OwnServer* shared = ownServer();
        QVERIFY(shared);
        OwnServer& own = *shared;
        TestServer& server = own.server;
        const int abandonedBefore = firebird::abandonedAttachThreads();
        {
            SearchWorker worker;
            Outcome outcome(worker);
            worker.configure(own.settings());
            server.pause();
            QVERIFY(worker.startSearch(QString::fromLatin1(kRarePattern)));
            // The login has begun, and the server does not answer it.
            QVERIFY(own.waitForClient());
            QCOMPARE(outcome.kind, Outcome::None);
            outcome.mark();
            worker.cancel();
            QVERIFY(outcome.wait(5000));
            EXPECT_OUTCOME(outcome, Outcome::Cancelled);
            qInfo("frozen server during the login: searchCancelled %lld ms after the cancel", outcome.elapsedMs);
            QVERIFY2(outcome.elapsedMs < 500, qPrintable(QString::number(outcome.elapsedMs)));
            // Given up, not waited for: the login's socket is shut down, which
            // frees its thread.
            QTRY_COMPARE_WITH_TIMEOUT(firebird::abandonedAttachThreads(), abandonedBefore, 1000);

            // The next search does not wait for the server either.
            outcome.reset();
            QVERIFY(worker.startSearch(QString::fromLatin1(kRarePattern)));
            QVERIFY(own.waitForClient());
            worker.cancel();
            QVERIFY(outcome.wait(1000));
            EXPECT_OUTCOME(outcome, Outcome::Cancelled);

            server.resume();
            searchAgain(worker, outcome);
        }
        QTRY_COMPARE_WITH_TIMEOUT(firebird::abandonedAttachThreads(), abandonedBefore, 1000);
    }

    void loginStallsAfterPackets_data()
    {
        QTest::addColumn<int>("packets");
        QTest::newRow("0 op_connect") << 0;
        QTest::newRow("1 op_cont_auth") << 1;
        QTest::newRow("2 op_crypt") << 2;
        QTest::newRow("3 op_attach") << 3;
        QTest::newRow("4 logged in") << 4;
    }
    void loginStallsAfterPackets()
    {
        QFETCH(int, packets);
        SORVANTI_REQUIRE_SERVER();
        TestDatabase db(TestDatabase::Access::Server);
        fillPayments(db, 100);
        const int abandonedBefore = firebird::abandonedAttachThreads();
        // Not before the timeout, nor by the client's own 10 s: with room
        // for a loaded machine.
        const Waits waits = waitsWith(1);
        const qint64 timeoutMs = qint64(waits.connectTimeoutSeconds) * 1000;
        {
            StallProxy proxy;
            QVERIFY(proxy.listening());
            proxy.stallAfter(packets);

            // Start-up, a search and a cancelled search, side by side.
            SearchWorker startup(waits);
            SearchWorker search(waits);
            SearchWorker cancelled(waits);
            Outcome startupOutcome(startup);
            Outcome searchOutcome(search);
            Outcome cancelledOutcome(cancelled);
            for (SearchWorker* worker : {&startup, &search, &cancelled})
                worker->configure(settingsFor(proxy.host(), db.path(), db.user(), db.password()));
            startupOutcome.mark();
            searchOutcome.mark();
            startup.startStartup();
            QVERIFY(search.startSearch(QStringLiteral("%%")));
            QVERIFY(cancelled.startSearch(QStringLiteral("%%")));
            QVERIFY(proxy.waitForStalled(3, std::chrono::seconds(5)));
            cancelledOutcome.mark();
            cancelled.cancel();
            QVERIFY(cancelledOutcome.wait(2000));
            EXPECT_OUTCOME(cancelledOutcome, Outcome::Cancelled);
            qInfo("cancelled: %lld ms", cancelledOutcome.elapsedMs);
            // At once, as in any login.
            QVERIFY2(cancelledOutcome.elapsedMs < 500, qPrintable(QString::number(cancelledOutcome.elapsedMs)));

            QVERIFY(startupOutcome.wait(int(timeoutMs) * 3));
            QVERIFY(searchOutcome.wait(int(timeoutMs) * 3));
            EXPECT_OUTCOME(startupOutcome, Outcome::Startup);
            EXPECT_OUTCOME(searchOutcome, Outcome::Failed);
            QVERIFY(startupOutcome.error);
            qInfo("start-up: %lld ms, \"%s\"; search: %lld ms, \"%s\"", startupOutcome.elapsedMs,
                  qPrintable(startupOutcome.errorText()), searchOutcome.elapsedMs,
                  qPrintable(searchOutcome.errorText()));
            for (const Outcome* o : {&startupOutcome, &searchOutcome}) {
                QVERIFY2(o->elapsedMs >= timeoutMs * 9 / 10 && o->elapsedMs <= timeoutMs + 3000,
                         qPrintable(QString::number(o->elapsedMs)));
                // A stall is a timeout, whichever side gave up on it.
                QCOMPARE(o->errorText(), QStringLiteral("O servidor %1 não respondeu a tempo").arg(proxy.host()));
            }
            // The attempts given up where the client's call was stuck are
            // freed by shutting their sockets down; the others ended on their
            // own or by the abort.
            QTRY_COMPARE_WITH_TIMEOUT(firebird::abandonedAttachThreads(), abandonedBefore, 1000);
            // The next search tries again.
            proxy.passThrough();
            searchAgain(search, searchOutcome);
        }
        QTRY_COMPARE_WITH_TIMEOUT(firebird::abandonedAttachThreads(), abandonedBefore, 1000);
    }

    void hundredGivenUpLoginsLeaveNothing()
    {
        SORVANTI_REQUIRE_SERVER();
        TestDatabase db(TestDatabase::Access::Server);
        fillPayments(db, 100);
        db.release();
        StallProxy proxy;
        QVERIFY(proxy.listening());
        proxy.stallAfter(1);
        SearchWorker worker;
        Outcome outcome(worker);
        worker.configure(settingsFor(proxy.host(), db.path(), db.user(), db.password()));
        const auto giveUpOne = [&](std::size_t stalls) {
            outcome.reset();
            QVERIFY(worker.startSearch(QStringLiteral("%%")));
            // Answered once by the server, then nothing: the login waits.
            QVERIFY(proxy.waitForStalled(stalls, std::chrono::seconds(5)));
            worker.cancel();
            QVERIFY(outcome.wait(5000));
            EXPECT_OUTCOME(outcome, Outcome::Cancelled);
        };
        // The client's own threads start with its first login.
        giveUpOne(1);
        QTRY_COMPARE_WITH_TIMEOUT(firebird::abandonedAttachThreads(), 0, 1000);
        const Resources before = Resources::now();
        constexpr int kLogins = 100;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kLogins; ++i) {
            giveUpOne(std::size_t(i) + 2);
            if (QTest::currentTestFailed())
                return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(firebird::abandonedAttachThreads(), 0, 1000);
        const Resources after = Resources::now();
        qInfo("%d logins given up in %lld ms: threads %lld -> %lld, sockets %lld -> %lld, locked %lld -> %lld kB,"
              " address space %lld -> %lld kB",
              kLogins, clock.elapsed(), before.threads, after.threads, before.sockets, after.sockets, before.lockedKb,
              after.lockedKb, before.virtualKb, after.virtualKb);
        QVERIFY2(after.threads <= before.threads + 2, qPrintable(QString::number(after.threads)));
        QVERIFY2(after.sockets <= before.sockets + 2, qPrintable(QString::number(after.sockets)));
        QVERIFY2(after.lockedKb <= before.lockedKb + 16, qPrintable(QString::number(after.lockedKb)));
        // A thread's stack is 8 MiB of address space: a couple at most stay
        // mapped until the next login gives them back.
        QVERIFY2(after.virtualKb <= before.virtualKb + 32 * 1024, qPrintable(QString::number(after.virtualKb)));
        proxy.passThrough();
        searchAgain(worker, outcome);
    }

    void loginLeftStuckBarsTheNext()
    {
        SORVANTI_REQUIRE_SERVER();
        TestDatabase db(TestDatabase::Access::Server);
        fillPayments(db, 100);
        db.release();
        const int abandonedBefore = firebird::abandonedAttachThreads();
        // As where the given-up login's socket cannot be found.
        firebird::setReleaseGivenUpLogins(false);
        const auto releaseAgain = qScopeGuard([] { firebird::setReleaseGivenUpLogins(true); });
        {
            StallProxy proxy;
            QVERIFY(proxy.listening());
            proxy.stallAfter(1);
            SearchWorker worker;
            Outcome outcome(worker);
            worker.configure(settingsFor(proxy.host(), db.path(), db.user(), db.password()));
            QVERIFY(worker.startSearch(QStringLiteral("%%")));
            QVERIFY(proxy.waitForStalled(1, std::chrono::seconds(5)));
            worker.cancel();
            QVERIFY(outcome.wait(5000));
            EXPECT_OUTCOME(outcome, Outcome::Cancelled);
            QCOMPARE(firebird::abandonedAttachThreads(), abandonedBefore + 1);

            // While that one is stuck, no other login goes to the server.
            outcome.reset();
            QVERIFY(worker.startSearch(QStringLiteral("%%")));
            QVERIFY(outcome.wait(2000));
            EXPECT_OUTCOME(outcome, Outcome::Failed);
            QCOMPARE(outcome.errorText(),
                     QStringLiteral("O servidor %1 não respondeu à tentativa de conexão anterior").arg(proxy.host()));
            qInfo("refused after %lld ms", outcome.elapsedMs);
            QVERIFY2(outcome.elapsedMs < 1000, qPrintable(QString::number(outcome.elapsedMs)));
            QCOMPARE(proxy.acceptedCount(), std::size_t(1));
            QCOMPARE(firebird::abandonedAttachThreads(), abandonedBefore + 1);

            // Once the server lets it go, the next search works.
            proxy.closeAll();
            QTRY_COMPARE_WITH_TIMEOUT(firebird::abandonedAttachThreads(), abandonedBefore, 5000);
            proxy.passThrough();
            searchAgain(worker, outcome);
        }
    }

    void serverKilledDuringSearch()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        OwnServer* shared = ownServer();
        QVERIFY(shared);
        OwnServer& own = *shared;
        TestServer& server = own.server;
        const TestDatabase& db = *own.db;
        // Killed at the first report, early in the fetch.
        SearchWorker worker(waitsWith(firebird::kConnectTimeoutSeconds, 5));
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
        OwnServer* shared = ownServer();
        QVERIFY(shared);
        OwnServer& own = *shared;
        TestServer& server = own.server;
        // As above: frozen early in the fetch.
        auto worker = std::make_unique<SearchWorker>(waitsWith(firebird::kConnectTimeoutSeconds, 5));
        Outcome outcome(*worker);
        worker->configure(own.settings());
        bool clientWaits = false;
        if (inLogin) {
            server.pause();
            QVERIFY(worker->startSearch(QStringLiteral("%%")));
            clientWaits = own.waitForClient();
        } else {
            outcome.onProgress = [&](qint64) {
                if (!server.paused())
                    clientWaits = own.freezeAndWaitForClient();
            };
            QVERIFY(worker->startSearch(QStringLiteral("%%")));
            QTRY_VERIFY_WITH_TIMEOUT(server.paused(), 30000);
        }
        QVERIFY2(clientWaits, "the client does not wait for the frozen server");
        QElapsedTimer clock;
        clock.start();
        worker.reset();
        qInfo("destructor: %lld ms", clock.elapsed());
        // What the destructor gives its thread, and no wait on the network.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        server.resume();
    }
};

QTEST_GUILESS_MAIN(TestSearchWorker)
#include "tst_searchworker.moc"
