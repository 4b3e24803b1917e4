// Faults and bad input: the server going away at the worst moments, hosts
// that do not answer, a database file that disappears, hostile search texts
// and settings files, several copies at once.

#include "firebird/attachment.h"
#include "payments/waits.h"
#include "settings/settingslocation.h"
#include "support/dialogcloser.h"
#include "support/keyboard.h"
#include "support/manypayments.h"
#include "support/refusedtextcases.h"
#include "support/searchwait.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "support/testserver.h"
#include "ui/mainwindow.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <csignal>
#include <sys/stat.h>
#include <thread>

using namespace sorvanti;
using sorvanti::test::DialogCloser;
using sorvanti::test::TestDatabase;

namespace {

// Two clients and three payments whose sum, 1000.00 + 234.50 - 10.25, is the 1224,25 that the
// database file tests compare totals with. The negative amount and the name with an accent are
// part of the data on purpose of those checks: changing a row changes the expected rows, totals
// and client count elsewhere.
void addPayments(TestDatabase& db)
{
    db.addClient(1, QStringLiteral("ANA PAULA"));
    db.addClient(2, QStringLiteral("JOÃO"));
    db.addPayment(1, 1, QDate(2024, 1, 10), QStringLiteral("1000.00"));
    db.addPayment(2, 1, QDate(2024, 2, 10), QStringLiteral("234.50"));
    db.addPayment(3, 2, QDate(2024, 3, 10), QStringLiteral("-10.25"));
}

using test::manyPayments;

/// The window started from a settings file in a folder of its own.
struct Program
{
    explicit Program(const QByteArray& settings)
    {
        QVERIFY(exe.writeSettings(settings));
        start();
    }

    explicit Program(const TestDatabase& db)
    {
        QVERIFY(!db.writeSettings(exe.path()).isEmpty());
        start();
    }

    void start()
    {
        {
            // The inner block ends before show(), so the locale scope covers just the construction
            // of the window. Construction is also when the program first connects, which is why a
            // start-up error box has already been seen by the time a Program exists.
            const test::LocaleScope locale("pt_BR.UTF-8");
            window = std::make_unique<ui::MainWindow>();
        }
        window->show();
    }

    // Looks a widget up by its object name anywhere below the window. The result is null when
    // there is no such child, and edit1(), model() and total() use it without a check, so they
    // need a window whose form is complete.
    template <class T>
    T* find(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }
    QLineEdit* edit1() const { return find<QLineEdit>("Edit1"); }
    QAbstractItemModel* model() const { return find<QTableView>("DBGrid1")->model(); }

    // Sets the text in one go instead of typing it, then presses the button and waits for the
    // search to end, whether it succeeds or fails. Callers tell the two apart by the boxes seen,
    // the rows and the total.
    void search(const QString& text)
    {
        edit1()->setText(text);
        QTest::mouseClick(find<QPushButton>("BitBtn1"), Qt::LeftButton);
        QVERIFY(test::waitForSearch(*window, 120000));
    }

    /// Starts a search without waiting for it.
    void startSearch(const QString& text)
    {
        // The search is still running on return, so the caller has to end it or wait for it with
        // waitForSearch() before reading rows or totals.
        edit1()->setText(text);
        QTest::mouseClick(find<QPushButton>("BitBtn1"), Qt::LeftButton);
    }
    bool progressShown() const
    {
        const QDialog* dialog = find<QDialog>("SearchProgress");
        // A dialog that does not exist yet and one that exists but is hidden both count as not
        // shown.
        return dialog && dialog->isVisible();
    }
    /// The progress window's count of rows read.
    QString progressRows() const
    {
        const auto* label = window->findChild<QLabel*>(QStringLiteral("SearchProgressRows"));
        return label ? label->text() : QString();
    }
    void pressEscape()
    {
        // The key goes where a user's key would go, to the widget with the focus, which may belong
        // to the progress window. The main window takes it when nothing has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key_Escape);
    }

    int rows() const { return model()->rowCount(); }
    QString total() const { return find<QLineEdit>("Edit2")->text(); }

    // Declared before window because members are destroyed in reverse order: the window goes
    // first, while the folder object still exists.
    test::ExecutableFolder exe;
    std::unique_ptr<ui::MainWindow> window;
};

/// Processor time a process has used so far, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The file is gone once the process is, so -1 stands for a process that cannot be read.
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which may hold blanks: utime is 14th, stime 15th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The text kept starts at field 3, the state, so field n is at index n - 3: utime, field 14,
    // is at 11 and stime, field 15, at 12. More than 12 fields are needed for both to exist.
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

} // namespace

// Each test builds its own database, and a server where it needs one, then a Program on top. The
// DialogCloser has to exist before the Program, since the start-up error box appears while the
// window is being constructed. The Program is declared last so that it is destroyed before the
// database and server it uses.
class TestReliability : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::requireLocales({"pt_BR.UTF-8"}); }

    // A first search records a total, the second is cut off by killing the server, and a third
    // runs after a restart. The failed search must clear the rows but keep the old total, and the
    // third must connect again without a new error box.
    void serverKilledWhileRowsArrive()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        test::TestServer server;
        QVERIFY(server.start());
        TestDatabase db(server);
        manyPayments(db, 250000);
        db.release();
        DialogCloser boxes;
        Program p(db);
        QVERIFY(boxes.seen().isEmpty());
        p.search(QStringLiteral("NÚMERO 7"));
        QVERIFY(p.rows() > 0);
        const QString total = p.total();
        QVERIFY(!total.isEmpty());

        // Kill the server once it has worked a while on this search: rows go
        // out in batches as the client asks for them, so it is mid-stream.
        const qint64 pid = server.pid();
        // Filling the database and the first search have already cost processor time, so the
        // killer measures from this reading. A negative value would make the difference
        // meaningless, hence the check.
        const qint64 before = cpuTicks(pid);
        QVERIFY(before >= 0);
        // Both flags are shared between the test and the killer thread: one tells the thread to
        // give up, the other tells the test that the kill took place.
        std::atomic<bool> killed{false};
        std::atomic<bool> stop{false};
        std::thread killer([&] {
            while (!stop) {
                // Processor time is used instead of elapsed time, so a slow machine does not get
                // the server killed before it has done any work. With a reading of 500 before the
                // search, the kill comes at 510 or later. If the process can no longer be read, -1
                // minus the start is negative and the loop goes on until stop.
                if (cpuTicks(pid) - before >= 10) {
                    ::kill(pid_t(pid), SIGKILL);
                    killed = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        QElapsedTimer clock;
        clock.start();
        // No check that returns from this test may stand between starting the thread and join(),
        // because destroying a joinable std::thread ends the whole program. The QVERIFY inside
        // search() returns from search() alone, so join() is still reached.
        p.search(QString());
        // Must come before join(): when the search ends before ten ticks are used, the thread has
        // no other way out of its loop.
        stop = true;
        killer.join();
        qInfo("server killed mid-search: the search failed after %lld ms", clock.elapsed());
        QVERIFY2(killed, "the search ended before the server was killed; make the database larger");
        // The signal went straight to the process, past the TestServer object. Its own kill() is
        // called as well before start() is used again.
        server.kill();
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(p.rows(), 0);
        QCOMPARE(p.total(), total);

        QVERIFY(server.start());
        clock.restart();
        p.search(QStringLiteral("NÚMERO 7"));
        qInfo("after the restart the next search connected and listed %d rows in %lld ms", p.rows(), clock.elapsed());
        // Still the one box from the killed search: the lost connection is replaced without
        // telling the user.
        QCOMPARE(boxes.seen().size(), 1);
        QVERIFY(p.rows() > 0);
        QCOMPARE(p.total(), total);
        p.window.reset();
    }

    // Here the visible progress window, not processor time, decides when to kill the server. The
    // table is larger so that the full search is still running by then.
    void serverKilledWithTheProgressUp()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        test::TestServer server;
        QVERIFY(server.start());
        TestDatabase db(server);
        manyPayments(db, 400000);
        db.release();
        DialogCloser boxes;
        Program p(db);
        p.search(QStringLiteral("NÚMERO 999"));
        const QString total = p.total();
        QVERIFY(!total.isEmpty());
        p.startSearch(QString());
        QTRY_VERIFY(p.progressShown());
        QVERIFY2(p.window->isSearching(), "the search ended before the server was killed; make the database larger");
        server.kill();
        QVERIFY(test::waitForSearch(*p.window, 30000));
        // Exactly one box for the failure, although the progress window was open as well and has
        // to go away by itself.
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().objectName, QStringLiteral("ErrorBox"));
        // Over the main window, which is active again once it is answered.
        QVERIFY(boxes.seen().front().hasOwner);
        QTRY_COMPARE(QApplication::activeWindow(), p.window.get());
        QVERIFY(!p.progressShown());
        QCOMPARE(p.rows(), 0);
        QCOMPARE(p.total(), total);
        // The window is usable: typing works, and once the server is back a search too.
        QTest::mouseClick(p.edit1(), Qt::LeftButton);
        p.edit1()->clear();
        test::typeText(p.edit1(), QStringLiteral("número 999"));
        QCOMPARE(p.edit1()->text(), QStringLiteral("NÚMERO 999"));
        QVERIFY(server.start());
        // Return starts a search just as the button does. The text was typed in lower case and
        // shown in capitals, so the total must equal that of the first search.
        QTest::keyClick(p.edit1(), Qt::Key_Return);
        QVERIFY(test::waitForSearch(*p.window));
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(p.total(), total);
        p.window.reset();
    }

    // Three moments times two ways out give six rows. The moment is when the server freezes:
    // before a search on an open connection, while rows arrive, or during the login.
    void stoppedServer_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("closeWindow");
        for (const char* when : {"idle", "fetch", "login"}) {
            QTest::addRow("stopped while %s, Esc", when) << QString::fromLatin1(when) << false;
            QTest::addRow("stopped while %s, window closed", when) << QString::fromLatin1(when) << true;
        }
    }

    // A server frozen by SIGSTOP answers nothing and closes nothing: the
    // search must still be stoppable, and the window closable, at once.
    void stoppedServer()
    {
        QFETCH(QString, when);
        QFETCH(bool, closeWindow);
        SORVANTI_REQUIRE_TEST_SERVER();
        // The progress window sooner, and a report for every batch of rows;
        // the grace periods are the users'.
        test::EnvGuard env{"SORVANTI_TEST_TIMING"};
        // Has to be set before the waits are read and before the Program is created, so that the
        // limits checked below come from the same settings the program runs with.
        qputenv("SORVANTI_TEST_TIMING", "progress-delay=100,progress-interval=0");
        const payments::Waits waits = payments::Waits::fromEnvironment();
        test::TestServer server;
        QVERIFY(server.start());
        TestDatabase db(server);
        manyPayments(db, 250000);
        db.release();
        DialogCloser boxes;
        if (when == QLatin1String("login"))
            server.stop(); // so that the window starts unconnected
        Program p(db);
        QString total;
        // How long Esc may take: the server never answers the cancel, so the
        // link is closed after the grace period; a login is given up at once.
        qint64 grace = 0;
        // The server is started again but frozen at once, so a new connection can be opened while
        // nobody answers on it. The start-up box is cleared because later checks expect no box at
        // all. No search has succeeded, so the expected total stays empty.
        if (when == QLatin1String("login")) {
            QCOMPARE(boxes.seen().size(), 1);
            QCOMPARE(boxes.seen().front().caption, QStringLiteral("Erro ao Iniciar"));
            boxes.clear();
            QVERIFY(server.start());
            server.pause();
            // The login hangs in its first exchange.
            p.startSearch(QStringLiteral("NÚMERO 999"));
            QTRY_VERIFY(p.progressShown());
        } else {
            p.search(QStringLiteral("NÚMERO 999"));
            total = p.total();
            QVERIFY(!total.isEmpty());
            // When idle, the server freezes before the request is sent. In the fetch case it
            // freezes after the progress window is up, with rows already on their way.
            if (when == QLatin1String("idle")) {
                // A search that reports rows, so that the next one has a count to start from.
                p.search(QString());
                QCOMPARE(p.rows(), 250000);
                total = p.total();
                server.pause();
                p.startSearch(QString());
                QTRY_VERIFY(p.progressShown());
                // No row has come from the stopped server: the count is this search's.
                QCOMPARE(p.progressRows(), QStringLiteral("0 pagamentos lidos"));
                grace = waits.cancelGrace.count();
            } else {
                p.startSearch(QString());
                QTRY_VERIFY(p.progressShown());
                server.pause();
                grace = waits.fetchCancelGrace.count();
            }
        }
        // If the search were already over, Esc or closing the window would prove nothing, so this
        // fails with its own message instead.
        QVERIFY2(p.window->isSearching(), "the search ended before it was stopped");
        QVERIFY(p.progressShown());
        QElapsedTimer clock;
        clock.start();
        if (closeWindow) {
            p.window->close();
            // Destroying the window is part of the measured time, so a destructor that waited for
            // the frozen server would show up here.
            p.window.reset();
            qInfo("window closed and gone after %lld ms", clock.elapsed());
            // Well under a second, whatever the server does.
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        } else {
            p.pressEscape();
            QVERIFY(test::waitForSearch(*p.window, 10000));
            qInfo("stopped after %lld ms", clock.elapsed());
            // By its own grace period, with room for a loaded machine; a
            // fetch or a login before the idle link's grace would end it.
            const qint64 bound = when == QLatin1String("idle") ? grace + 1500 : waits.cancelGrace.count();
            QVERIFY2(clock.elapsed() < bound, qPrintable(QString::number(clock.elapsed())));
            QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.allTexts()));
            QCOMPARE(p.rows(), 0);
            // Stopping a search is not an error: no box appears, the list is empty and the total
            // is still that of the last completed search.
            QCOMPARE(p.total(), total);
            QVERIFY(!p.progressShown());
        }
        // Done for both ways out, so the process is running again when the TestServer object is
        // destroyed.
        server.resume();
        if (!closeWindow) {
            // The next search connects again if it has to, and works.
            p.search(QStringLiteral("NÚMERO 999"));
            QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.allTexts()));
            QCOMPARE(p.rows(), 250);
            p.window.reset();
        }
    }

    void hostThatNeverAnswers()
    {
        // Accepted by the system, never answered: the client waits for the
        // server's reply until the connect timeout, the users' own 10 s here.
        QTcpServer blackHole;
        // No port is given, so the system picks a free one, which then goes into the settings and
        // the expected message. Connections are completed by the system although nothing here
        // accepts or reads them.
        QVERIFY(blackHole.listen(QHostAddress::LocalHost));
        const QByteArray settings =
            QStringLiteral("[Configuracao]\nHost=127.0.0.1/%1\nlocal=/x.fdb\nUsuario=SYSDBA\nSenha=x\n")
                .arg(blackHole.serverPort())
                .toUtf8();
        const QString timeout =
            QStringLiteral("O servidor 127.0.0.1/%1 não respondeu a tempo").arg(blackHole.serverPort());
        // The limits follow the program's own constant: 10 s become 10000 ms, and the start-up has
        // to take between 9900 and 13000 ms. The lower limit shows that it really waited.
        const qint64 defaultMs = qint64(firebird::kConnectTimeoutSeconds) * 1000;
        {
            DialogCloser boxes;
            QElapsedTimer clock;
            clock.start();
            Program p(settings);
            const qint64 startup = clock.elapsed();
            qInfo("no answer: start-up gave up after %lld ms", startup);
            QCOMPARE(boxes.seen().size(), 1);
            QCOMPARE(boxes.seen().front().caption, QStringLiteral("Erro ao Iniciar"));
            // The timeout, not the client's minutes, with room for a loaded machine.
            QVERIFY2(startup >= defaultMs - 100 && startup <= defaultMs + 3000, qPrintable(QString::number(startup)));
        }

        // A search fails the same way, with a shorter timeout for the test.
        test::EnvGuard env{"SORVANTI_TEST_TIMING"};
        // Set after the first Program is gone, so that one ran with the default timeout and the
        // next gets one second.
        qputenv("SORVANTI_TEST_TIMING", "connect=1");
        DialogCloser boxes;
        Program p(settings);
        QCOMPARE(boxes.seen().size(), 1);
        // The window stays usable: typing works, and a search fails the same way.
        QTest::mouseClick(p.edit1(), Qt::LeftButton);
        QTest::keyClicks(p.edit1(), QStringLiteral("ana"));
        QCOMPARE(p.edit1()->text(), QStringLiteral("ANA"));
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(p.edit1(), Qt::Key_Return);
        // The window keeps answering meanwhile: the search runs on the worker.
        QVERIFY(p.window->isSearching());
        QVERIFY(test::waitForSearch(*p.window, 5000));
        const qint64 search = clock.elapsed();
        qInfo("no answer: a search with a 1 s timeout gave up after %lld ms", search);
        // One box from the start-up of this second window and one from the search.
        QTRY_COMPARE(boxes.seen().size(), 2);
        QVERIFY2(search >= 900 && search <= 1000 + 2000, qPrintable(QString::number(search)));
        QVERIFY2(boxes.seen().back().text.startsWith(timeout), qPrintable(boxes.seen().back().text));
    }

    void databaseFileGoneAndBack()
    {
        TestDatabase db;
        addPayments(db);
        db.release();
        DialogCloser boxes;
        Program p(db);
        p.search(QString());
        QCOMPARE(p.rows(), 3);
        QCOMPARE(p.total(), QStringLiteral("1224,25"));

        const QString aside = db.path() + QStringLiteral(".aside");
        // On Linux a renamed file can still be read through a descriptor that is already open. An
        // error here therefore shows that the search depends on the path, not just on an earlier
        // open.
        QVERIFY(QFile::rename(db.path(), aside));
        p.search(QString());
        QTRY_COMPARE(boxes.seen().size(), 1);
        QVERIFY2(boxes.seen().front().text.contains(db.path()), qPrintable(boxes.seen().front().text));
        QCOMPARE(p.rows(), 0);
        QCOMPARE(p.total(), QStringLiteral("1224,25"));

        // Back where it was: the next search works.
        QVERIFY(QFile::rename(aside, db.path()));
        p.search(QString());
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(p.rows(), 3);

        // Replaced by another file: the search reads the new one.
        {
            // Built in a scope of its own and released before the copy is taken. The copy lands
            // beside the original, so the rename below stays within one file system.
            TestDatabase other;
            other.addClient(1, QStringLiteral("NOVO"));
            other.addPayment(9, 1, QDate(2025, 1, 1), QStringLiteral("1.00"));
            other.release();
            QVERIFY(QFile::copy(other.path(), db.path() + QStringLiteral(".new")));
        }
        // QFile::rename() refuses to overwrite an existing file, while the system call replaces it
        // in one step. Reading the old file would give 3 rows and 1224,25 instead of 1 row and
        // 1,00.
        QVERIFY(::rename(QFile::encodeName(db.path() + QStringLiteral(".new")).constData(),
                         QFile::encodeName(db.path()).constData())
                == 0);
        p.search(QString());
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(p.rows(), 1);
        QCOMPARE(p.total(), QStringLiteral("1,00"));
        p.window.reset();
    }

    void databaseFileCutShort()
    {
        TestDatabase db;
        addPayments(db);
        db.release();
        DialogCloser boxes;
        Program p(db);
        p.search(QString());
        QCOMPARE(p.rows(), 3);
        QCOMPARE(p.total(), QStringLiteral("1224,25"));

        // truncate -s 0 while attached: the engine's cache would still list
        // every row.
        QVERIFY(QFile::resize(db.path(), 0));
        p.search(QString());
        QTRY_COMPARE(boxes.seen().size(), 1);
        qInfo("cut to 0 bytes: \"%s\"", qPrintable(boxes.seen().front().text));
        QVERIFY2(boxes.seen().front().text.contains(db.path()), qPrintable(boxes.seen().front().text));
        QCOMPARE(p.rows(), 0);
        QCOMPARE(p.total(), QStringLiteral("1224,25"));
        // It stays an error, search after search.
        p.search(QString());
        // The second failing search adds a box of its own.
        QTRY_COMPARE(boxes.seen().size(), 2);
        QCOMPARE(p.rows(), 0);
        p.window.reset();
    }

    void databaseFileUnreadable()
    {
        SORVANTI_REQUIRE_ORDINARY_USER("root reads and writes a file of any mode");
        TestDatabase db;
        addPayments(db);
        db.release();
        DialogCloser boxes;
        Program p(db);
        p.search(QString());
        QCOMPARE(p.rows(), 3);
        // Removes every permission bit. A descriptor opened earlier would keep working, so the
        // error shows that access is checked again for this search. Root ignores the mode, hence
        // the requirement above.
        QVERIFY(QFile::setPermissions(db.path(), QFileDevice::Permissions()));
        p.search(QString());
        QTRY_COMPARE(boxes.seen().size(), 1);
        QVERIFY(QFile::setPermissions(db.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        p.search(QString());
        QCOMPARE(p.rows(), 3);
        p.window.reset();
    }

    void hostileSearchTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows"); // -1: refused by the program, -2: by the server
        QTest::addColumn<QString>("message");
        QTest::newRow("longer than a message can carry")
            << QString(40000, QLatin1Char('A')) << -2 << QStringLiteral("string right truncation");
        QTest::newRow("empty") << QString() << 3 << QString();
        QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('A')) << 0 << QString();
        // Each % matches any run of characters, so ten thousand of them still match all three
        // payments.
        QTest::newRow("10,000 wildcards") << QString(10000, QLatin1Char('%')) << 3 << QString();
        QTest::newRow("quotes") << QStringLiteral("'\"''") << 0 << QString();
        QTest::newRow("SQL") << QStringLiteral("'; DROP TABLE CLIENTES; --") << 0 << QString();
        QTest::newRow("always true") << QStringLiteral("' OR '1'='1") << 0 << QString();
        // If the text were cut at the NUL, AN would match ANA PAULA and list two payments. No rows
        // means that the whole text was compared.
        QTest::newRow("NUL") << QStringLiteral("AN") + QChar(0) + QStringLiteral("A") << 0 << QString();
        QTest::newRow("control characters") << QStringLiteral("\x01\x1b[2J\t\r\n") << 0 << QString();
        QTest::newRow("parameter marker") << QStringLiteral(":P_ID ?") << 0 << QString();
        QTest::newRow("right-to-left mark") << QStringLiteral("ANA\u200F") << -1 << QStringLiteral("\u200F");
        QTest::newRow("emoji") << QStringLiteral("💸") << -1 << QStringLiteral("💸");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << -1 << QString(QChar(0xD800));
        // The message names the first refused character, not the whole text.
        QTest::newRow("Chinese") << QStringLiteral("安娜") << -1 << QStringLiteral("安");
    }

    void hostileSearchTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        QFETCH(QString, message);
        TestDatabase db;
        addPayments(db);
        DialogCloser boxes;
        Program p(db);
        p.search(text);
        // Has to be tested before the branch for negative values, which would also catch -2. The
        // server's words are looked for inside a longer message, while the program's own refusal
        // is compared in full.
        if (rows == -2) {
            QTRY_COMPARE(boxes.seen().size(), 1);
            QVERIFY2(boxes.seen().front().text.contains(message), qPrintable(boxes.seen().front().text));
            QCOMPARE(p.rows(), 0);
        } else if (rows < 0) {
            QTRY_COMPARE(boxes.seen().size(), 1);
            QCOMPARE(boxes.seen().front().text, test::refusedTextMessage(message) + QLatin1Char('.'));
            QCOMPARE(p.rows(), 0);
        } else {
            // Cut to 300 characters because a message may quote a search text of thousands.
            QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.allTexts().left(300)));
            QCOMPARE(p.rows(), rows);
        }
        // Checked after every text, whatever its outcome: both clients must still be there, so
        // nothing in the text was run as a statement.
        QCOMPARE(query(db.admin(), QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).front().front(),
                 firebird::SqlValue(std::int64_t(2)));
    }

    void textWrittenAsSqlIsMatchedLiterally()
    {
        TestDatabase db;
        db.addClient(1, QStringLiteral("X' OR 'A'='A"));
        db.addClient(2, QStringLiteral("ANA"));
        db.addPayment(1, 1, QDate(2024, 1, 1), QStringLiteral("1.00"));
        db.addPayment(2, 2, QDate(2024, 1, 1), QStringLiteral("2.00"));
        Program p(db);
        p.search(QStringLiteral("X' OR 'A'='A"));
        QCOMPARE(p.rows(), 1);
        QCOMPARE(p.total(), QStringLiteral("1,00"));
        // A fragment from the middle of the first name finds that payment alone. Run as a
        // condition, the quoted part could let ANA through as well.
        p.search(QStringLiteral("' OR 'A'='"));
        QCOMPARE(p.rows(), 1);
    }

    void hostileSettingsFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("1 MB value") << "huge";
        QTest::newRow("binary content") << "binary";
        QTest::newRow("symbolic link loop") << "loop";
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("no read permission") << "unreadable";
    }

    void hostileSettingsFiles()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("unreadable"))
            SORVANTI_REQUIRE_ORDINARY_USER("root reads a file of mode 000");
        const QString folder = test::freshDir(QStringLiteral("exe"));
        const QString ini = folder + QStringLiteral("/Sorvanti.INI");
        const QByteArray path = QFile::encodeName(ini);
        if (kind == QLatin1String("huge") || kind == QLatin1String("binary") || kind == QLatin1String("unreadable")) {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("huge"))
                file.write("[Configuracao]\nHost=\nlocal=" + QByteArray(1024 * 1024, 'a') + "\nUsuario=SYSDBA\n");
            else {
                QByteArray garbage;
                // 7919 is odd, so the products modulo 256 go through every byte value once per 256
                // steps: 0, 239, 222 and so on. The 65536 bytes hold each value 256 times, NUL and
                // line ends included.
                for (int i = 0; i < 65536; ++i)
                    garbage.append(char((i * 7919) % 256));
                file.write(garbage);
            }
            file.close();
            // The mode is taken away after the content is written, since the file could not be
            // opened for writing afterwards.
            if (kind == QLatin1String("unreadable"))
                QVERIFY(QFile::setPermissions(ini, QFileDevice::Permissions()));
        } else if (kind == QLatin1String("loop")) {
            // The first link points to a name that does not exist yet, which symbolic links allow.
            // The second closes the circle.
            QVERIFY(QFile::link(folder + QStringLiteral("/other"), ini));
            QVERIFY(QFile::link(ini, folder + QStringLiteral("/other")));
        } else {
            // Opening a pipe for reading normally blocks until someone opens it for writing, and
            // nobody does here. A plain open would hang the start-up instead of giving an error
            // box.
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        }
        // The override is shared by the whole process. It is needed while the window is
        // constructed and is cleared straight afterwards, so that later tests do not inherit this
        // folder.
        setExecutableFilePathForTesting(folder + QStringLiteral("/Sorvanti"));
        DialogCloser boxes;
        ui::MainWindow window;
        setExecutableFilePathForTesting(QString());
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().caption, QStringLiteral("Erro ao Iniciar"));
    }

    void rowsAtTheLimits()
    {
        TestDatabase db;
        db.addClientBytes(1, QByteArray("\x80\x8a\x8c\x8e\x9a\x9c\x9e\x9f\xc0\xc1\xc2\xc3\xc4\xc5\xc6\xc7"
                                        "\xc8\xc9\xca\xcb\xd1\xd2\xd3\xd4\xd5\xd6\xd8\xd9\xda\xff"));
        // The first two amounts cancel out, so the total of all three equals the last one,
        // 9999999999999.99.
        db.addPayment(1, 1, QDate(1, 1, 1), QStringLiteral("9999999999999.99"));
        db.addPayment(2, 1, QDate(9999, 12, 31), QStringLiteral("-9999999999999.99"));
        db.addPayment(3, 1, QDate(2024, 2, 29), QStringLiteral("9999999999999.99"));
        Program p(db);
        p.search(QString());
        QCOMPARE(p.rows(), 3);
        QAbstractItemModel* model = p.model();
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("€ŠŒŽšœžŸÀÁÂÃÄÅÆÇÈÉÊËÑÒÓÔÕÖØÙÚÿ"));
        QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("01/01/0001"));
        QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("31/12/9999"));
        QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("R$ 9.999.999.999.999,99"));
        QCOMPARE(model->index(1, 3).data().toString(), QStringLiteral("-R$ 9.999.999.999.999,99"));
        QCOMPARE(p.total(), QStringLiteral("9999999999999,99"));
        // Past 10^15 the total takes the exponent form.
        for (int i = 4; i < 104; ++i)
            db.addPayment(i, 1, QDate(2024, 1, 1), QStringLiteral("9999999999999.99"));
        // The hundred added payments make 101 times 9999999999999.99 after the cancelled pair is
        // counted, that is 1009999999999998.99, which is shown rounded as 1,01E15.
        p.search(QString());
        QCOMPARE(p.total(), QStringLiteral("1,01E15"));
    }

    // Ten separate processes search one database through the server at the same time, and each
    // must print exactly what the first one prints.
    void tenCopiesAtOnce()
    {
        SORVANTI_REQUIRE_SERVER();
        TestDatabase db(TestDatabase::Access::Server);
        manyPayments(db, 20000);
        db.release();
        const QString folder = test::freshDir(QStringLiteral("copies"));
        db.writeSettings(folder);
        QList<QProcess*> copies;
        for (int i = 0; i < 10; ++i) {
            // All ten are started before the first wait, so they overlap. The test object is their
            // parent and frees them if a check returns before the qDeleteAll() at the end.
            auto* copy = new QProcess(this);
            copy->start(QStringLiteral(SORVANTI_SEARCH_RUNNER),
                        {folder, QStringLiteral("3"), QString(), QStringLiteral("NÚMERO 1"), QStringLiteral("9")});
            copies << copy;
        }
        QStringList outputs;
        for (QProcess* copy : copies) {
            QVERIFY(copy->waitForFinished(120000));
            QCOMPARE(copy->exitCode(), 0);
            outputs << QString::fromUtf8(copy->readAllStandardOutput());
        }
        // Three search texts and a count of 3 on the command line give nine result lines. The
        // empty text has to list all 20000 payments.
        QCOMPARE(outputs.front().count(QStringLiteral("rows=")), 9);
        QVERIFY2(outputs.front().contains(QStringLiteral("search= rows=20000 ")), qPrintable(outputs.front()));
        for (const QString& output : outputs)
            QCOMPARE(output, outputs.front());
        qDeleteAll(copies);
    }
};

SORVANTI_TEST_MAIN(TestReliability)
#include "tst_reliability.moc"
