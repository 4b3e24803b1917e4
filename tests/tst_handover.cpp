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

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/stat.h>

using namespace sorvanti;
using sorvanti::test::ProgramRun;
using sorvanti::test::TestDatabase;

Q_DECLARE_METATYPE(std::optional<sorvanti::test::EntryKind>)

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

/// This process uses the runtime folder given, as a copy of the program would.
struct SharedRuntime
{
    explicit SharedRuntime(const QString& folder)
        : before(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    }
    ~SharedRuntime() { qputenv("XDG_RUNTIME_DIR", before); }
    QByteArray before;
};

/// Dates the file back by an hour, as a lock taken long ago is.
bool makeOld(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
           && file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

/// A lock file as QLockFile writes it, naming a process that runs: this one.
bool writeLockOfARunningProcess(const QString& path)
{
    QByteArray content;
    {
        QLockFile model(path + QStringLiteral(".model"));
        if (!model.tryLock(0))
            return false;
        QFile file(path + QStringLiteral(".model"));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        content = file.readAll();
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

/// The path of the socket a copy has claimed, from its log line.
QString claimedSocket(ProgramRun& run)
{
    const QString claimed = run.waitForErrorLine(kClaimed);
    return claimed.isNull() ? QString() : claimed.mid(kClaimed.size()).remove(QLatin1Char('"'));
}

/// This process as the first copy: a private runtime folder of its own, and
/// what the hand-over says, kept.
class FirstCopyHere final
{
public:
    FirstCopyHere()
        : m_runtimeBefore(qgetenv("XDG_RUNTIME_DIR"))
    {
        QVERIFY(m_runtime.isValid());
        QCOMPARE(::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        said().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("sorvanti.handover.info=true"));
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
            if (context.category && QByteArrayView(context.category) == "sorvanti.handover")
                said() << message;
        });
    }
    ~FirstCopyHere()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        qputenv("XDG_RUNTIME_DIR", m_runtimeBefore);
    }
    FirstCopyHere(const FirstCopyHere&) = delete;
    FirstCopyHere& operator=(const FirstCopyHere&) = delete;

    QString runtimeDir() const { return m_runtime.path(); }
    static QString log() { return said().join(QLatin1Char('\n')); }
    /// The socket a claim listens on, as the claim named it.
    static QString socket()
    {
        for (const QString& line : said()) {
            if (line.startsWith(QStringLiteral("claimed: ")))
                return line.mid(9).remove(QLatin1Char('"'));
        }
        return {};
    }

private:
    static QStringList& said()
    {
        static QStringList lines;
        return lines;
    }

    QTemporaryDir m_runtime;
    QByteArray m_runtimeBefore;
    QtMessageHandler m_previous = nullptr;
};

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

    // The activation token a launcher gave the second copy goes with its
    // request: a Wayland compositor lets the first window come to the front
    // for it. What could be no token is left out, the request still made.
    void activationTokenGoesAlong_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("passed");
        QTest::newRow("a launcher's token") << "gnome-shell/Sorvanti/2318-7-host_TIME86231" << true;
        QTest::newRow("none") << "" << false;
        QTest::newRow("with a blank") << "one two" << false;
        QTest::newRow("an escape sequence") << "\x1b]0;owned\x07" << false;
        QTest::newRow("longer than a token is") << QString(201, QLatin1Char('t')) << false;
    }

    void activationTokenGoesAlong()
    {
        QFETCH(QString, token);
        QFETCH(bool, passed);
        Installed installed;
        QVERIFY(installed.settingsWritten);
        auto first = startCopy(installed.program);
        QVERIFY2(!first->waitForErrorLine(kClaimed).isNull(), qPrintable(first->errors()));
        ProgramRun next;
        next.environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), first->runtimeDir());
        next.environment().remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        if (!token.isEmpty())
            next.environment().insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), token);
        next.start(installed.program);
        QVERIFY(next.finish());
        QVERIFY2(next.endedWith(0), qPrintable(next.report()));
        QVERIFY2(next.errors().contains(kHandedOver), qPrintable(next.errors()));
        QTRY_VERIFY2_WITH_TIMEOUT(first->errors().contains(kCameToFront), qPrintable(first->errors()), 30000);
        QCOMPARE(first->errors().contains(QStringLiteral("sorvanti.handover: asked with an activation token")), passed);
        QVERIFY(endsWithZero(*first));
    }

    // Asked while it is still starting, before any window is up, the first
    // copy brings its first window to the front as soon as that shows. This
    // process plays the first copy.
    void askedBeforeAnyWindow()
    {
        Installed installed;
        QVERIFY(installed.settingsWritten);
        FirstCopyHere here;
        shell::Handover handover;
        QCOMPARE(handover.claim(installed.db->path()), shell::Handover::Claim::Own);
        auto next = startCopy(installed.program, here.runtimeDir());
        // This process answers from its event loop.
        QTRY_VERIFY_WITH_TIMEOUT(!next->running(), 30000);
        QVERIFY(next->finish());
        QVERIFY2(next->endedWith(0), qPrintable(next->report()));
        QVERIFY2(next->errors().contains(kHandedOver), qPrintable(next->errors()));
        QVERIFY2(here.log().contains(QStringLiteral("no window yet")), qPrintable(here.log()));

        QWidget window;
        window.setObjectName(QStringLiteral("Form1"));
        window.show();
        QTRY_VERIFY2(here.log().contains(QStringLiteral("came to the front")), qPrintable(here.log()));
    }

    // Any local program of the user may connect: only the request itself,
    // alone on its line, brings the window to the front and gets an answer.
    void answersOnlyItsRequest_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("answered");
        QTest::newRow("the request") << QByteArray("sorvanti-come-to-front\n") << true;
        QTest::newRow("another line") << QByteArray("hello\n") << false;
        QTest::newRow("the request in capitals") << QByteArray("SORVANTI-COME-TO-FRONT\n") << false;
        QTest::newRow("more after the request") << QByteArray("sorvanti-come-to-front now\n") << false;
        QTest::newRow("the request's start") << QByteArray("sorvanti-come\n") << false;
        QTest::newRow("a NUL inside") << QByteArrayLiteral("sorvanti-come-to-front\0\n") << false;
        QTest::newRow("an empty line before it") << QByteArray("\nsorvanti-come-to-front\n") << false;
        QTest::newRow("no line end within the longest request") << QByteArray(300, 'x') << false;
        QTest::newRow("with a token") << QByteArray("sorvanti-come-to-front token=abc_1.x\n") << true;
        QTest::newRow("an empty token") << QByteArray("sorvanti-come-to-front token=\n") << false;
        QTest::newRow("a token with a blank") << QByteArray("sorvanti-come-to-front token=a b\n") << false;
        QTest::newRow("a token with an escape") << QByteArray("sorvanti-come-to-front token=\x1b[2J\n") << false;
        QTest::newRow("a token too long") << "sorvanti-come-to-front token=" + QByteArray(201, 'a') + '\n' << false;
    }

    void answersOnlyItsRequest()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, answered);
        TestDatabase db;
        db.release();
        FirstCopyHere here;
        QWidget window;
        window.setObjectName(QStringLiteral("Form1"));
        window.show();
        shell::Handover handover;
        QCOMPARE(handover.claim(db.path()), shell::Handover::Claim::Own);
        const QString path = here.socket();
        QVERIFY2(!path.isEmpty(), qPrintable(here.log()));

        QLocalSocket peer;
        peer.connectToServer(path);
        QVERIFY(peer.waitForConnected(5000));
        peer.write(sent);
        // The copy answers from this process's event loop, then hangs up.
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT((answer += peer.readAll(), peer.state() == QLocalSocket::UnconnectedState), 10000);
        answer += peer.readAll();
        QCOMPARE(answer, answered ? QByteArray("ok\n") : QByteArray());
        QCOMPARE(here.log().contains(QStringLiteral("came to the front")), answered);
    }

    // Something that is not the copy's socket in its place while the copy
    // runs: the next one goes on at once, rather than after the wait for a
    // copy on its way to listening (where the file is in use its start-up
    // box then says so: fileOpenInAnotherProgram).
    void socketPathBlockedWhileACopyRuns_data()
    {
        QTest::addColumn<std::optional<test::EntryKind>>("blocker"); // none: the socket only gone
        QTest::newRow("a folder") << std::optional(test::EntryKind::Folder);
        QTest::newRow("a regular file") << std::optional(test::EntryKind::RegularFile);
        QTest::newRow("a named pipe") << std::optional(test::EntryKind::Fifo);
        QTest::newRow("a dangling link") << std::optional(test::EntryKind::DanglingLink);
        QTest::newRow("a link to a file") << std::optional(test::EntryKind::LinkToFile);
        QTest::newRow("nothing, the copy's lock older than a start") << std::optional<test::EntryKind>();
    }

    void socketPathBlockedWhileACopyRuns()
    {
        QFETCH(std::optional<test::EntryKind>, blocker);
        Installed installed;
        QVERIFY(installed.settingsWritten);
        auto first = startCopy(installed.program);
        const QString socket = claimedSocket(*first);
        QVERIFY2(!socket.isEmpty(), qPrintable(first->errors()));
        QVERIFY(QFile::remove(socket));
        if (blocker)
            QCOMPARE(test::makeEntry(*blocker, socket, "x"), QString());
        else
            QVERIFY(makeOld(socket + QStringLiteral(".lock")));

        const SharedRuntime runtime(first->runtimeDir());
        shell::Handover handover;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(handover.claim(installed.db->path()), shell::Handover::Claim::Independent);
        // The wait for a copy still starting is 3 s.
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(first->running());
        QVERIFY(endsWithZero(*first));
    }

    // What a crash, a user or a cleaner left at the socket's path keeps no
    // later copy from claiming the file: the next start claims it, listens,
    // and hands over what comes after it. This process plays that start.
    void leftoverAtTheSocketPath_data()
    {
        QTest::addColumn<QString>("leftover");
        QTest::newRow("an empty folder") << "folder";
        QTest::newRow("a folder with a file in it") << "folder with a file";
        QTest::newRow("a crashed copy's lock, its process id now another's") << "reused process id";
    }

    void leftoverAtTheSocketPath()
    {
        QFETCH(QString, leftover);
        Installed installed;
        QVERIFY(installed.settingsWritten);
        // A copy that crashed shows where the socket and its lock go.
        auto crashed = startCopy(installed.program);
        const QString socket = claimedSocket(*crashed);
        QVERIFY2(!socket.isEmpty(), qPrintable(crashed->errors()));
        ::kill(pid_t(crashed->pid()), SIGKILL);
        QVERIFY(crashed->finish());
        const QString lock = socket + QStringLiteral(".lock");
        if (leftover == QLatin1String("reused process id")) {
            QVERIFY(S_ISSOCK(modeOf(socket)));
            QVERIFY(writeLockOfARunningProcess(lock));
            QVERIFY(makeOld(lock));
        } else {
            QVERIFY(QFile::remove(socket));
            QVERIFY(QFile::remove(lock));
            QVERIFY(QDir().mkdir(socket));
            if (leftover == QLatin1String("folder with a file"))
                QCOMPARE(test::makeEntry(test::EntryKind::RegularFile, socket + QStringLiteral("/kept"), "x"),
                         QString());
        }

        const SharedRuntime runtime(crashed->runtimeDir());
        shell::Handover handover;
        QCOMPARE(handover.claim(installed.db->path()), shell::Handover::Claim::Own);
        QVERIFY(S_ISSOCK(modeOf(socket)));
        auto next = startCopy(installed.program, crashed->runtimeDir());
        // This process answers from its event loop.
        QTRY_VERIFY_WITH_TIMEOUT(!next->running(), 30000);
        QVERIFY(next->finish());
        QVERIFY2(next->endedWith(0), qPrintable(next->report()));
        QVERIFY2(next->errors().contains(kHandedOver), qPrintable(next->errors()));
        if (leftover == QLatin1String("folder with a file")) {
            // Moved out of the way, not deleted.
            const QFileInfo entry(socket);
            const QStringList aside = QDir(entry.path()).entryList({entry.fileName() + QStringLiteral(".moved-*")});
            QCOMPARE(aside.size(), 1);
            QVERIFY(QFileInfo::exists(entry.path() + QLatin1Char('/') + aside.front() + QStringLiteral("/kept")));
        }
    }

    // The running copy's lock file gone (a cleaner, a user): the next copy
    // still finds it listening and hands over, leaving its socket alone.
    void lockFileGoneWhileACopyRuns()
    {
        Installed installed;
        QVERIFY(installed.settingsWritten);
        auto first = startCopy(installed.program);
        const QString socket = claimedSocket(*first);
        QVERIFY2(!socket.isEmpty(), qPrintable(first->errors()));
        QVERIFY(QFile::remove(socket + QStringLiteral(".lock")));
        auto next = startCopy(installed.program, first->runtimeDir());
        QVERIFY(next->finish());
        QVERIFY2(next->endedWith(0), qPrintable(next->report()));
        QVERIFY2(next->errors().contains(QStringLiteral("sorvanti.handover: handed over")), qPrintable(next->errors()));
        QTRY_VERIFY2_WITH_TIMEOUT(first->errors().contains(kCameToFront), qPrintable(first->errors()), 30000);
        QVERIFY(S_ISSOCK(modeOf(socket)));
        QVERIFY(endsWithZero(*first));
    }

    // While a copy runs, --check says so instead of being refused the file;
    // where nothing can reach that copy (its socket's path blocked), a new
    // start would not hand over, and --check gives the refusal instead.
    void checkWhileACopyRuns_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("listening") << true;
        QTest::newRow("its socket's path blocked") << false;
    }

    void checkWhileACopyRuns()
    {
        QFETCH(bool, reachable);
        Installed installed;
        QVERIFY(installed.settingsWritten);
        auto first = startCopy(installed.program);
        const QString socket = claimedSocket(*first);
        QVERIFY2(!socket.isEmpty(), qPrintable(first->errors()));
        if (!reachable) {
            QVERIFY(QFile::remove(socket));
            QVERIFY(QDir().mkdir(socket));
        }
        ProgramRun check(ProgramRun::Display::None);
        check.environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), first->runtimeDir());
        check.start(installed.program, {QStringLiteral("--check")});
        QVERIFY(check.finish());
        if (reachable) {
            QVERIFY2(check.endedWith(0), qPrintable(check.report()));
            QVERIFY2(check.output().contains(
                         QStringLiteral("ok: the program has the file open (process %1)").arg(first->pid())),
                     qPrintable(check.output()));
        } else {
            QVERIFY2(check.endedWith(1), qPrintable(check.report()));
            QVERIFY2(check.output().contains(QStringLiteral("Database already opened")), qPrintable(check.output()));
        }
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
        // The start-up was refused the file too, and its box says why.
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen().front().objectName, QStringLiteral("StartupErrorBox"));
        QCOMPARE(boxes.seen().front().detail + QLatin1Char('\n'), kNote);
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
