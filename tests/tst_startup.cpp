// What the window does with the settings file when it is made: the
// start-up connection, its outcomes and the one message that reports a
// failed start, watched from the database's side.

#include "core/exceptions.h"
#include "firebird/attachment.h"
#include "settings/settingslocation.h"
#include "support/dialogcloser.h"
#include "support/searchwait.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "support/testserver.h"
#include "ui/mainwindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace sorvanti;
using sorvanti::test::DialogCloser;
using sorvanti::test::TestDatabase;

// QTest::addColumn and QFETCH carry test data inside QVariant, so EntryKind has to be known to the
// meta-type system. The macro must stand outside any namespace, which is why it comes before the
// anonymous one.
Q_DECLARE_METATYPE(sorvanti::test::EntryKind)

namespace {

// Compared as a whole by checkStartupBox, so the CR LF between the two sentences is part of what
// is checked.
const QString kBoxText =
    QStringLiteral("O Sorvanti não foi iniciado corretamente\r\nA configuração do arquivo ini não foi satisfatória");

/// The settings file held open by this process: the reader must have let it
/// go before the message is shown.
int settingsFilesOpen()
{
    // Counts descriptors by file name, so it covers any Sorvanti.INI this process holds, whatever
    // folder it lies in. Zero means the reader has closed its file.
    return test::openDescriptorsNamed(QStringLiteral("Sorvanti.INI"));
}

/// Answers the boxes and records, while each is up, whether the settings
/// file is still held open.
struct StartupBoxes : DialogCloser
{
    // The hook is installed here, so the object must be built before the MainWindow: the start-up
    // box appears while the window's constructor is still running. The callback keeps this, so the
    // object must stay in place as long as boxes can appear.
    StartupBoxes()
    {
        onBox([this] { openDuringBox = settingsFilesOpen(); });
    }
    // Holds the count taken at the latest box. It stays at -1 while no box has come up, so the
    // comparison with 0 in checkStartupBox also fails when the message was not shown at all.
    int openDuringBox = -1;
};

// Call this straight after the window is made and before any search, because it expects exactly
// one box so far and a failing search adds another. A failed comparison returns from this helper
// alone: the calling test is marked as failed but runs on.
void checkStartupBox(const StartupBoxes& boxes)
{
    QCOMPARE(settingsFilesOpen(), 0);
    QCOMPARE(boxes.openDuringBox, 0);
    // Guards the next line as well: on an empty list QCOMPARE returns here, and front() is not
    // reached.
    QCOMPARE(boxes.seen().size(), 1);
    const DialogCloser::Seen& box = boxes.seen().front();
    QCOMPARE(box.objectName, QStringLiteral("StartupErrorBox"));
    QCOMPARE(box.caption, QStringLiteral("Erro ao Iniciar"));
    QCOMPARE(box.text, kBoxText);
    // Nothing below it: the settings are at fault, not another program.
    QCOMPARE(box.detail, QString());
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(box.modal);
    QVERIFY(!box.hasOwner);
    QVERIFY2(!box.otherWindowVisible, "the box must come before the main window");
}

/// What the database sees of the window: its attachments, its statements of
/// the payments query, and those of them with a cursor open and unread.
struct SeenByTheDatabase
{
    qint64 attachments = 0;
    qint64 queries = 0;
    qint64 openQueries = 0;
};

// Asks through the test's own admin connection and leaves that connection out of each count, so
// the numbers describe the other side. With one window and no other client, an attachment count of
// 1 is the window's.
SeenByTheDatabase seenBy(TestDatabase& db)
{
    const auto count = [&](const QString& sql) {
        // COUNT(*) yields one row with one column even when nothing matches, so both front() calls
        // have an element. std::get throws if the value arrives as another type than a 64-bit
        // integer.
        return std::get<std::int64_t>(query(db.admin(), sql).front().front());
    };
    SeenByTheDatabase seen;
    // The system flag leaves out the engine's own background attachments, which would otherwise be
    // counted as the window's.
    seen.attachments = count(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS"
                                            " WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
    // The payments query is recognised by its join condition, so this fragment must follow any
    // rewording of that query, or the counts drop to zero. The counting statement contains the
    // same fragment itself, but is excluded because it runs on CURRENT_CONNECTION.
    const QString statements = QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS"
                                              " WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"
                                              " AND MON$SQL_TEXT CONTAINING 'PAGAMENTOS.ID_CLIENTE = CLIENTES.ID'");
    seen.queries = count(statements);
    // State 0 is idle. A statement whose cursor was opened and not read to its end is in another
    // state, which is how an unread query shows.
    seen.openQueries = count(statements + QStringLiteral(" AND MON$STATE <> 0"));
    return seen;
}

/// Searches for everything through the window; the ids listed, or the error
/// box's text.
QString searchAll(ui::MainWindow& window, DialogCloser& boxes)
{
    // The list also keeps earlier boxes, such as the one from a failed start, so a box counts as
    // this search's error if the list has grown past this size.
    const qsizetype before = boxes.seen().size();
    window.findChild<QLineEdit*>(QStringLiteral("Edit1"))->clear();
    window.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    // The outcome is looked at after the search has ended, since neither the rows nor an error box
    // can be relied on before that. A search that does not end gives a text no caller expects, so
    // the comparison fails with a readable reason.
    if (!test::waitForSearch(window))
        return QStringLiteral("still searching");
    if (boxes.seen().size() > before)
        return QStringLiteral("error: ") + boxes.seen().last().text;
    // Column 0 holds the payment's id. One payment numbered 7 gives "7", several are joined by
    // commas in row order, and an empty grid gives an empty string.
    QAbstractItemModel* model = window.findChild<QTableView*>(QStringLiteral("DBGrid1"))->model();
    QStringList ids;
    for (int row = 0; row < model->rowCount(); ++row)
        ids << model->index(row, 0).data().toString();
    return ids.join(QLatin1Char(','));
}

} // namespace

// The tests share one order of steps. A database is prepared and, for the embedded engine,
// released; the settings file is placed in the ExecutableFolder; StartupBoxes is created; then
// MainWindow is constructed, which reads the file and connects inside its constructor. The outcome
// is therefore known on the next line, from the boxes recorded and from what seenBy counts in the
// database.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void settingsFileBesideTheExecutable()
    {
        // The executable's name is replaced whatever it is, and both slash and backslash end the
        // folder part. A bare name without a folder gives a bare settings name.
        QCOMPARE(settingsFilePath(QStringLiteral("/opt/sorvanti/Sorvanti")),
                 QStringLiteral("/opt/sorvanti/Sorvanti.INI"));
        QCOMPARE(settingsFilePath(QStringLiteral("C:\\Programas\\PAGTO.EXE")),
                 QStringLiteral("C:\\Programas\\Sorvanti.INI"));
        QCOMPARE(settingsFilePath(QStringLiteral("Sorvanti")), QStringLiteral("Sorvanti.INI"));
        // An empty override makes executableFilePath fall back to the application's real path.
        setExecutableFilePathForTesting(QString());
        QCOMPARE(executableFilePath(), QCoreApplication::applicationFilePath());
    }

    void noSettingsFile_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::newRow("nothing there") << "none";
        QTest::newRow("a file in the working folder only") << "cwd";
    }

    void noSettingsFile()
    {
        QFETCH(QString, arrangement);
        TestDatabase db;
        db.release();
        test::ExecutableFolder exe;
        // The working folder is process-wide, so it is put back as soon as the window has been
        // built and before the checks that could leave the function early.
        const QString oldCwd = QDir::currentPath();
        const QString cwd = test::freshDir(QStringLiteral("cwd"));
        if (arrangement == QLatin1String("cwd")) {
            // A file that would connect, were it read.
            QVERIFY(!db.writeSettings(cwd).isEmpty());
            QDir::setCurrent(cwd);
        }
        StartupBoxes boxes;
        ui::MainWindow window;
        QDir::setCurrent(oldCwd);
        // A missing file is not a failed start: the window opens without a message. A file that
        // exists but is unusable does bring the box up, as the later tests show.
        QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.allTexts()));
        QCOMPARE(settingsFilesOpen(), 0);
        QCOMPARE(seenBy(db).attachments, 0);
        // Unconnected, and with nothing to connect with: the first search says so.
        window.show();
        QVERIFY(searchAll(window, boxes).startsWith(QStringLiteral("error: ")));
        // An error from a search has its own box, told apart by name from the StartupErrorBox that
        // checkStartupBox expects.
        QCOMPARE(boxes.seen().last().objectName, QStringLiteral("ErrorBox"));
        QCOMPARE(seenBy(db).attachments, 0);
    }

    void startupSucceeds()
    {
        TestDatabase db;
        db.addClient(1, QStringLiteral("ANA"));
        db.addPayment(1, 1, QDate(2024, 5, 1), QStringLiteral("10.00"));
        db.release();
        test::ExecutableFolder exe;
        QVERIFY(!db.writeSettings(exe.path()).isEmpty());
        StartupBoxes boxes;
        ui::MainWindow window;
        QVERIFY(boxes.seen().isEmpty());
        QCOMPARE(settingsFilesOpen(), 0);
        // Attached, with the payments query run once and left unread.
        const SeenByTheDatabase seen = seenBy(db);
        QCOMPARE(seen.attachments, 1);
        QCOMPARE(seen.queries, 1);
        QCOMPARE(seen.openQueries, 1);
        // Its rows are not shown: the grid stays empty until a search.
        QCOMPARE(window.findChild<QTableView*>(QStringLiteral("DBGrid1"))->model()->rowCount(), 0);
        QVERIFY(window.findChild<QLineEdit*>(QStringLiteral("Edit2"))->text().isEmpty());
        QCOMPARE(searchAll(window, boxes), QStringLiteral("1"));
        // Still one attachment after a search has run, so the search did not leave a second
        // connection beside the one made at start-up.
        QCOMPARE(seenBy(db).attachments, 1);
    }

    // Settings files as people write them, each against a real database:
    // what the profile-file rules make of them decides whether it connects.
    void settingsFileVariants_data()
    {
        QTest::addColumn<QString>("text"); // %1 the database file
        QTest::addColumn<bool>("connects");
        QTest::newRow("as written by hand") << "[Configuracao]\r\nHost=\r\nlocal=%1\r\nUsuario=SYSDBA\r\nSenha=\r\n"
                                            << true;
        QTest::newRow("names in other case, blanks around") << "[CONFIGURACAO]\nhost = \n LOCAL = %1 \nUSUARIO=SYSDBA\n"
                                                            << true;
        QTest::newRow("quoted values, comments") << "; made by hand\n[Configuracao]\nlocal=\"%1\"\nUsuario='SYSDBA'\n"
                                                 << true;
        // The second location does not exist, so the row connects only if the first value wins.
        QTest::newRow("the first of repeated keys") << "[Configuracao]\nlocal=%1\nlocal=/nowhere.fdb\nUsuario=SYSDBA\n"
                                                    << true;
        // The file is there but names no database, which counts as a failed start, unlike having
        // no file.
        QTest::newRow("empty file") << "" << false;
        QTest::newRow("no such section") << "[Outra]\nlocal=%1\nUsuario=SYSDBA\n" << false;
        // The value is the database path followed by 2100 letters, so it passes 2047 characters
        // however short the path is, and the start is expected to fail.
        QTest::newRow("the location cut at 2047 characters")
            << "[Configuracao]\nlocal=%1" + QString(2100, QLatin1Char('x')) + "\nUsuario=SYSDBA\n"
            << false;
    }

    void settingsFileVariants()
    {
        QFETCH(QString, text);
        QFETCH(bool, connects);
        TestDatabase db;
        db.addClient(1, QStringLiteral("ANA"));
        // The payment's id differs from the client's, so the "7" expected below cannot come from
        // the wrong id column.
        db.addPayment(7, 1, QDate(2024, 5, 1), QStringLiteral("10.00"));
        db.release();
        test::ExecutableFolder exe;
        QVERIFY(exe.writeSettings(text.arg(db.path()).toUtf8()));
        StartupBoxes boxes;
        ui::MainWindow window;
        if (connects) {
            QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.allTexts()));
            QCOMPARE(seenBy(db).attachments, 1);
            QCOMPARE(searchAll(window, boxes), QStringLiteral("7"));
        } else {
            checkStartupBox(boxes);
            QCOMPARE(seenBy(db).attachments, 0);
        }
    }

    void connectingFails()
    {
        test::ExecutableFolder exe;
        const QString missing = test::freshDatabaseDir() + QStringLiteral("/missing.fdb");
        QVERIFY(
            exe.writeSettings(test::settingsText(QString(), missing, QStringLiteral("SYSDBA"), QStringLiteral("x"))));
        StartupBoxes boxes;
        ui::MainWindow window;
        checkStartupBox(boxes);
        // Attaching must not create the file it fails to find. The same is checked again after the
        // search, which makes a second attempt.
        QVERIFY(!QFile::exists(missing));
        // The window opens and works; each search tries the same connection again.
        window.show();
        QVERIFY(searchAll(window, boxes).contains(missing));
        QVERIFY(!QFile::exists(missing));
    }

    void openingTheQueryFails()
    {
        TestDatabase db;
        // With the table gone, attaching still works but the payments query cannot be prepared,
        // which separates this failure from a failed connection. The user sees the same box for
        // both.
        db.exec(QStringLiteral("DROP TABLE PAGAMENTOS"));
        db.release();
        test::ExecutableFolder exe;
        QVERIFY(!db.writeSettings(exe.path()).isEmpty());
        StartupBoxes boxes;
        ui::MainWindow window;
        checkStartupBox(boxes);
        // The connection itself stays, with no query on it.
        const SeenByTheDatabase seen = seenBy(db);
        QCOMPARE(seen.attachments, 1);
        QCOMPARE(seen.queries, 0);
    }

    void unreadableSettingsFile_data()
    {
        QTest::addColumn<test::EntryKind>("entry");
        QTest::newRow("dangling link") << test::EntryKind::DanglingLink;
        QTest::newRow("link loop") << test::EntryKind::LinkLoop;
        QTest::newRow("named pipe") << test::EntryKind::Fifo;
        QTest::newRow("folder") << test::EntryKind::Folder;
        QTest::newRow("link to a folder") << test::EntryKind::LinkToFolder;
    }

    void unreadableSettingsFile()
    {
        QFETCH(test::EntryKind, entry);
        test::ExecutableFolder exe;
        // makeEntry reports problems as text, so an empty string means the entry was made.
        QCOMPARE(test::makeEntry(entry, exe.settingsPath()), QString());
        // Opening a named pipe for reading normally blocks until a writer appears. The unblocker
        // has to exist before the window, or a reader that waits on the pipe would hang the test
        // instead of failing it.
        test::FifoUnblocker unblocker(exe.settingsPath());
        StartupBoxes boxes;
        ui::MainWindow window;
        QVERIFY2(!unblocker.wasNeeded(), "start-up blocked on the settings file");
        checkStartupBox(boxes);
    }

    // Over TCP, through the server the test run started.
    void serverLogin_data()
    {
        QTest::addColumn<QString>("user");     // %1 the server's administrator
        QTest::addColumn<QString>("password"); // %1 its password
        QTest::addColumn<bool>("connects");
        QTest::newRow("right password") << "%1"
                                        << "%1" << true;
        QTest::newRow("wrong password") << "%1"
                                        << "wrong-%1" << false;
        // The control bytes stand outside the real name and password, so the login succeeds only
        // if both values are trimmed before use.
        QTest::newRow("control characters at the ends dropped") << "\x01%1\x02"
                                                                << "\x03%1\t\x04" << true;
        // An equals sign is added to the right password. A reader that cut the value there would
        // be left with the right password and would connect, so the expected refusal shows that
        // the whole value was sent.
        QTest::newRow("the password whole, not a part of it") << "%1"
                                                              << "%1=" << false;
    }

    void serverLogin()
    {
        SORVANTI_REQUIRE_SERVER();
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, connects);
        TestDatabase db(TestDatabase::Access::Server);
        test::ExecutableFolder exe;
        // The rows hold %1 as a placeholder, filled here because the server's account is not known
        // when the table is written.
        QVERIFY(exe.writeSettings(
            test::settingsText(db.host(), db.path(), user.arg(db.user()), password.arg(db.password()))));
        StartupBoxes boxes;
        ui::MainWindow window;
        const SeenByTheDatabase seen = seenBy(db);
        QCOMPARE(seen.attachments, connects ? 1 : 0);
        QCOMPARE(seen.queries, connects ? 1 : 0);
        if (connects)
            QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.allTexts()));
        else
            checkStartupBox(boxes);
    }

    void nothingListens()
    {
        // A port nobody listens on: refused at once, well inside the timeout.
        test::ExecutableFolder exe;
        QVERIFY(exe.writeSettings("[Configuracao]\nHost=127.0.0.1/9\nlocal=/x.fdb\nUsuario=SYSDBA\nSenha=x\n"));
        StartupBoxes boxes;
        QElapsedTimer clock;
        clock.start();
        ui::MainWindow window;
        // elapsed() is in milliseconds and the limit in seconds, hence the factor. The clock
        // starts before the window because the attempt happens in its constructor.
        QVERIFY(clock.elapsed() < firebird::kConnectTimeoutSeconds * 1000);
        checkStartupBox(boxes);
    }

    void passwordNeverShown()
    {
        // Everything Qt or the program prints is kept, to be searched afterwards.
        static QStringList printed;
        // The list is static because a lambda converted to a plain function pointer cannot
        // capture, so it outlives a run and is emptied first.
        printed.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { printed << text; });
        const QString password = QStringLiteral("S3nh@-Secreta=42");
        StartupBoxes boxes;
        // The folder and the window are local to the lambda, so one attempt is torn down before
        // the next begins, while boxes collects the messages of all of them. A QVERIFY failing in
        // here leaves the lambda, not the test.
        auto attempt = [&](const QByteArray& settings) {
            test::ExecutableFolder exe;
            QVERIFY(exe.writeSettings(settings));
            ui::MainWindow window;
            window.show();
            // A search over the failed connection goes to the error box.
            searchAll(window, boxes);
        };
        const QString missing = test::freshDatabaseDir() + QStringLiteral("/missing.fdb");
        attempt(test::settingsText(QString(), missing, QStringLiteral("SYSDBA"), password));
        attempt(test::settingsText(QStringLiteral("127.0.0.1/9"), QStringLiteral("/x.fdb"), QStringLiteral("SYSDBA"),
                                   password));
        if (!test::serverHost().isEmpty()) {
            TestDatabase db(TestDatabase::Access::Server);
            attempt(test::settingsText(db.host(), db.path(), db.user(), password));
        }
        // Restored before this function's own checks, which return on failure and would otherwise
        // leave the handler installed for later tests.
        qInstallMessageHandler(previous);
        // Two attempts need no server, and both bring a start-up box and then a search error: 2 x
        // 2 = 4. With a server configured there is a third attempt, so the number may be higher.
        QVERIFY(boxes.seen().size() >= 4);
        const QString everything = boxes.allTexts() + printed.join(QLatin1Char('\n'));
        QVERIFY2(!everything.contains(password), qPrintable(everything));
        // Looks for the beginning of the password too, so a message that shows it cut short is
        // also caught.
        QVERIFY(!everything.contains(QStringLiteral("S3nh@")));
    }

    void serverComesUpLater()
    {
        SORVANTI_REQUIRE_TEST_SERVER();
        test::TestServer server;
        QVERIFY(server.start());
        std::optional<TestDatabase> db;
        try {
            // Creating the database may throw. Turning that into QFAIL reports the reason and
            // leaves the test before db is used.
            db.emplace(server);
        } catch (...) {
            QFAIL(qPrintable(exceptionMessage(std::current_exception())));
        }
        db->addClient(1, QStringLiteral("JOÃO"));
        db->addPayment(7, 1, QDate(2024, 2, 29), QStringLiteral("12.34"));
        db->release();
        // The database was filled while the server ran. Stopping it now makes the window's start
        // fail although its settings are right.
        server.stop();

        test::ExecutableFolder exe;
        QVERIFY(!db->writeSettings(exe.path(), db->password()).isEmpty());
        StartupBoxes boxes;
        {
            // The inner block destroys the window before the database is given up below.
            ui::MainWindow window;
            checkStartupBox(boxes);

            QVERIFY(server.start());
            window.show();
            // The same window, with no restart, connects during this search, so the failed start
            // must not have made it give up on its settings.
            QCOMPARE(searchAll(window, boxes), QStringLiteral("7"));
            QAbstractItemModel* model = window.findChild<QTableView*>(QStringLiteral("DBGrid1"))->model();
            QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("JOÃO"));
        }
        db.reset();
    }
};

// Q_OBJECT is used in a source file, so the generated moc code has to be included after the class.
SORVANTI_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
