// A second copy of the program on the same local database file hands over
// to the first, which comes to the front; copies on a server, or on other
// files, stay independent; a copy that crashed leaves nothing in the way.
// And where another program has the file open, the search's error box says
// so first.

#include "core/exceptions.h"
#include "firebird/attachment.h"
#include "payments/fileinuse.h"
#include "support/dialogcloser.h"
#include "support/programrun.h"
#include "support/searchwait.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "ui/mainwindow.h"
#include "ui/shell/handover.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>

using namespace sorvanti;
using sorvanti::test::ProgramRun;

namespace {

const QString kClaimed = QStringLiteral("sorvanti.handover: claimed: ");
const QString kCameToFront = QStringLiteral("sorvanti.handover: came to the front");
const QString kHandedOver = QStringLiteral("sorvanti.handover: handed over to process ");
const QString kIndependent = QStringLiteral("sorvanti.handover: independent");
const QString kFailedStart = QStringLiteral("sorvanti: start-up failed");
const QString kNote = QStringLiteral("O arquivo do banco de dados está aberto em outro programa.\n");

/// A database with one payment, and a program folder whose settings point at it.
struct Installed
{
    explicit Installed(test::TestDatabase::Access access = test::TestDatabase::Access::Embedded)
        : db(std::make_unique<test::TestDatabase>(access))
        , program(test::installProgram(QStringLiteral(SORVANTI_PROGRAM)))
    {
        db->addClient(1, QStringLiteral("ANA"));
        db->addPayment(1, 1, QDate(2024, 5, 1), QStringLiteral("10.00"));
        db->release();
        settingsWritten = !program.isEmpty() && !db->writeSettings(QFileInfo(program).path()).isEmpty();
    }

    std::unique_ptr<test::TestDatabase> db;
    QString program;
    bool settingsWritten = false;
};

/// Starts a copy that shares the runtime folder given (empty: its own).
std::unique_ptr<ProgramRun> startCopy(const QString& program, const QString& runtimeDir = QString())
{
    auto run = std::make_unique<ProgramRun>();
    if (!runtimeDir.isEmpty())
        run->environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    run->start(program);
    return run;
}

bool endsWithZero(ProgramRun& run)
{
    ::kill(pid_t(run.pid()), SIGTERM);
    return run.finish() && run.endedWith(0);
}

mode_t modeOf(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

} // namespace

class TestHandover : public QObject
{
    Q_OBJECT

private slots:
    // The second copy on the same file shows nothing and ends with status
    // 0, the first comes to the front; a third does the same. The claim
    // is the user's alone.
    void secondCopyHandsOver()
    {
        Installed installed;
        QVERIFY(installed.settingsWritten);
        auto first = startCopy(installed.program);
        const QString claimed = first->waitForErrorLine(kClaimed);
        QVERIFY2(!claimed.isNull(), qPrintable(first->errors()));
        const QString socket = claimed.mid(kClaimed.size()).remove(QLatin1Char('"'));
        QVERIFY2(socket.startsWith(first->runtimeDir() + QStringLiteral("/sorvanti/")), qPrintable(socket));
        QCOMPARE(modeOf(QFileInfo(socket).path()) & 0777, mode_t(0700));
        QVERIFY(S_ISSOCK(modeOf(socket)));
        QCOMPARE(modeOf(socket) & 0077, mode_t(0));

        for (int copy = 2; copy <= 3; ++copy) {
            const qsizetype frontBefore = first->errors().count(kCameToFront);
            auto next = startCopy(installed.program, first->runtimeDir());
            QVERIFY(next->finish());
            QVERIFY2(next->endedWith(0), qPrintable(next->report()));
            QVERIFY2(next->errors().contains(kHandedOver + QString::number(first->pid())), qPrintable(next->errors()));
            QVERIFY2(!next->errors().contains(kFailedStart), qPrintable(next->errors()));
            // The first may still be starting: its window comes to the front when it shows.
            QTRY_VERIFY2_WITH_TIMEOUT(first->errors().count(kCameToFront) == frontBefore + 1,
                                      qPrintable(first->errors()), 30000);
        }
        // The first never noticed anything else: still running, no error.
        QVERIFY(first->running());
        QVERIFY2(!first->errors().contains(kFailedStart), qPrintable(first->errors()));
        QVERIFY(endsWithZero(*first));
        // Its socket went with it.
        QVERIFY(!QFileInfo::exists(socket));
    }

    // Asked while it is still starting, before any window is up, the first
    // copy brings its first window to the front as soon as that shows. This
    // process plays the first copy.
    void askedBeforeAnyWindow()
    {
        Installed installed;
        QVERIFY(installed.settingsWritten);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QCOMPARE(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
        const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", runtimeBefore); });
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        static QStringList said;
        said.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("sorvanti.handover.info=true"));
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
                if (context.category && QByteArrayView(context.category) == "sorvanti.handover")
                    said << message;
            });
        const auto unhook = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            QLoggingCategory::setFilterRules(QString());
        });

        shell::Handover handover;
        QCOMPARE(handover.claim(installed.db->path()), shell::Handover::Claim::Own);
        auto next = startCopy(installed.program, runtime.path());
        // This process answers from its event loop.
        QTRY_VERIFY_WITH_TIMEOUT(!next->running(), 30000);
        QVERIFY(next->finish());
        QVERIFY2(next->endedWith(0), qPrintable(next->report()));
        QVERIFY2(next->errors().contains(kHandedOver), qPrintable(next->errors()));
        QVERIFY2(said.join(QLatin1Char('\n')).contains(QStringLiteral("no window yet")), qPrintable(said.join('\n')));

        QWidget window;
        window.setObjectName(QStringLiteral("Form1"));
        window.show();
        QTRY_VERIFY2(said.join(QLatin1Char('\n')).contains(QStringLiteral("came to the front")),
                     qPrintable(said.join('\n')));
    }

    // While a copy runs, --check says so instead of being refused the file.
    void checkWhileACopyRuns()
    {
        Installed installed;
        QVERIFY(installed.settingsWritten);
        auto first = startCopy(installed.program);
        QVERIFY(!first->waitForErrorLine(kClaimed).isNull());
        ProgramRun check(ProgramRun::Display::None);
        check.environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), first->runtimeDir());
        check.start(installed.program, {QStringLiteral("--check")});
        QVERIFY(check.finish());
        QVERIFY2(check.endedWith(0), qPrintable(check.report()));
        QVERIFY2(
            check.output().contains(QStringLiteral("ok: the program has the file open (process %1)").arg(first->pid())),
            qPrintable(check.output()));
        QVERIFY(endsWithZero(*first));
    }

    // A copy that crashed leaves its socket and lock behind: the next one
    // claims the file all the same, and hands over what comes after it.
    void copyThatCrashed()
    {
        Installed installed;
        QVERIFY(installed.settingsWritten);
        auto crashed = startCopy(installed.program);
        const QString claimed = crashed->waitForErrorLine(kClaimed);
        QVERIFY(!claimed.isNull());
        const QString socket = claimed.mid(kClaimed.size()).remove(QLatin1Char('"'));
        ::kill(pid_t(crashed->pid()), SIGKILL);
        QVERIFY(crashed->finish());
        QVERIFY(QFileInfo::exists(socket));
        QVERIFY(QFileInfo::exists(socket + QStringLiteral(".lock")));

        auto next = startCopy(installed.program, crashed->runtimeDir());
        QVERIFY2(!next->waitForErrorLine(kClaimed).isNull(), qPrintable(next->errors()));
        QVERIFY2(!next->errors().contains(kFailedStart), qPrintable(next->errors()));
        auto third = startCopy(installed.program, crashed->runtimeDir());
        QVERIFY(third->finish());
        QVERIFY2(third->endedWith(0), qPrintable(third->report()));
        QVERIFY(third->errors().contains(kHandedOver + QString::number(next->pid())));
        QVERIFY(endsWithZero(*next));
    }

    // Copies on other files, or on a server's database, each keep their window.
    void independentCopies_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("two local files") << false;
        QTest::newRow("one server database") << true;
    }

    void independentCopies()
    {
        QFETCH(bool, server);
        if (server)
            SORVANTI_REQUIRE_SERVER();
        const auto access = server ? test::TestDatabase::Access::Server : test::TestDatabase::Access::Embedded;
        Installed one(access);
        QVERIFY(one.settingsWritten);
        std::unique_ptr<Installed> other;
        QString secondProgram = one.program;
        if (!server) {
            other = std::make_unique<Installed>(access);
            QVERIFY(other->settingsWritten);
            secondProgram = other->program;
        }
        const QString awaited = server ? kIndependent : kClaimed;
        auto first = startCopy(one.program);
        QVERIFY2(!first->waitForErrorLine(awaited).isNull(), qPrintable(first->errors()));
        auto second = startCopy(secondProgram, first->runtimeDir());
        QVERIFY2(!second->waitForErrorLine(awaited).isNull(), qPrintable(second->errors()));
        QVERIFY(first->running());
        QVERIFY(second->running());
        QVERIFY(endsWithZero(*second));
        QVERIFY(endsWithZero(*first));
        for (ProgramRun* run : {first.get(), second.get()}) {
            QVERIFY2(!run->errors().contains(kFailedStart), qPrintable(run->errors()));
            QVERIFY(!run->errors().contains(kHandedOver));
        }
    }

    // Another program has the file open (here the program itself, seen by
    // an engine of another process): the search's error box says so in
    // Portuguese before the client's text. Other failures stay as they are.
    void fileOpenInAnotherProgram()
    {
        Installed installed;
        QVERIFY(installed.settingsWritten);
        auto holder = startCopy(installed.program);
        QVERIFY(!holder->waitForErrorLine(kClaimed).isNull());

        test::ExecutableFolder exe;
        QVERIFY(!installed.db->writeSettings(exe.path()).isEmpty());
        test::DialogCloser boxes;
        ui::MainWindow window;
        window.show();
        // The start-up was refused the file too.
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().objectName, QStringLiteral("StartupErrorBox"));
        window.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        QVERIFY(test::waitForSearch(window));
        QCOMPARE(boxes.seen().size(), 2);
        const QString text = boxes.seen().last().text;
        QVERIFY2(text.startsWith(kNote), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Database already opened with engine instance")), qPrintable(text));
        QVERIFY2(text.contains(installed.db->path()), qPrintable(text));
        QVERIFY(endsWithZero(*holder));
    }

    void otherFailuresUnchanged()
    {
        firebird::AttachOptions options;
        options.database = test::freshDatabaseDir() + QStringLiteral("/missing.fdb");
        options.user = QStringLiteral("SYSDBA");
        std::exception_ptr error;
        try {
            firebird::Attachment::attach(options);
        } catch (...) {
            error = std::current_exception();
        }
        QVERIFY(error);
        QCOMPARE(payments::withFileInUseNote(error), error);
        const std::exception_ptr plain = std::make_exception_ptr(DatabaseError(QStringLiteral("x")));
        QCOMPARE(payments::withFileInUseNote(plain), plain);
    }
};

SORVANTI_TEST_MAIN(TestHandover)
#include "tst_handover.moc"
