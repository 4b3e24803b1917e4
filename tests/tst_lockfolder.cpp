// The embedded engine's lock folder: where it goes for a user who cannot use
// the engine's own, that the program really runs there as such a user, and
// that a database file is never open in two engines that keep separate locks.

#include "core/exceptions.h"
#include "firebird/attachment.h"
#include "firebird/lockfolder.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testmain.h"
#include "support/testserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvanti;
using sorvanti::firebird::LockEnvironment;
using sorvanti::test::TestDatabase;
using sorvanti::test::TestServer;

namespace {

// States of the engine's own folder that decision() builds on disk. Missing builds nothing, and
// the last two differ from Usable only in permission bits, which do not stop root.
enum class Engine { Usable, Missing, FileInItsPlace, NotWritable, EntryNotOpenable };
// How decision() fills runtimeDir: a folder with mode 0700, the same folder with 0755, an empty
// string, or the bare name "run", which is not an absolute path.
enum class Runtime { Private, OpenToOthers, Unset, Relative };
// EngineFolder and Nothing are checked the same way, as an empty answer from chosenLockFolder().
// The two names only tell the reader whether the engine's folder is kept or no other folder could
// be found.
enum class Expect { EngineFolder, RuntimeFolder, CacheHome, HomeCache, Nothing };

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Uses lstat, so a link reports on itself and not on its target. The mask keeps the set-id and
// sticky bits, so a comparison with 0700 also fails when one of those is set. A failed call gives
// -1, which no real mode can equal.
int modeOf(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

/// Root can use any folder; for it, the rows about permissions keep the engine's.
Expect unlessRoot(Expect expected)
{
    return ::geteuid() == 0 ? Expect::EngineFolder : expected;
}

// The record lives in storage owned by the C library and may be overwritten by a later lookup, so
// use it at once. It is null on a machine without that account.
const passwd* nobody()
{
    return ::getpwnam("nobody");
}

// Does nothing unless the test runs as root, because an ordinary user's copies run under the
// test's own account. A failed QCOMPARE in here marks the test as failed but returns only from
// this helper, so the caller goes on.
void giveToNobody(const QString& path)
{
    if (::geteuid() == 0)
        if (const passwd* user = nobody())
            QCOMPARE(::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid), 0);
}

/// One copy of the program, started through the probe as an ordinary user:
/// as nobody when the test runs as root, else as the test's own user. Each
/// has a fresh private home and none of the caller's lock settings.
struct ProgramCopy
{
    // An empty sharedHome gives the copy a fresh home. Passing another copy's home makes both
    // arrive at the same folder under .cache, which is how a test puts two copies on one set of
    // locks.
    explicit ProgramCopy(const QString& settingsFolder, const QStringList& options = {},
                         const QMap<QString, QString>& extraEnvironment = {}, const QString& sharedHome = QString())
        : home(sharedHome.isEmpty() ? test::freshDatabaseDir() + QStringLiteral("/home") : sharedHome)
    {
        QDir().mkpath(home);
        ::chmod(QFile::encodeName(home).constData(), 0700);
        // The home was just closed to everyone but its owner, so without the change of owner a
        // copy running as nobody could not enter it.
        giveToNobody(home);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With the two XDG folders and FIREBIRD_LOCK gone, the choice falls to .cache under the
        // fresh home unless a test asks for something else.
        for (const char* name : {"FIREBIRD_LOCK", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "ISC_USER", "ISC_PASSWORD"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The totals the tests compare with have a decimal comma, as in "60,75", which is the way
        // this locale writes them.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
        // These go in after the removals above, so a test can put back XDG_RUNTIME_DIR or
        // FIREBIRD_LOCK with a value of its own.
        for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        QStringList arguments{settingsFolder};
        arguments += options;
        // Root would pass every permission check, so the probe is started under another account.
        // Clearing the supplementary groups matters as much as the user id: otherwise the copy
        // would keep root's groups and whatever they can open.
        if (::geteuid() == 0) {
            process.start(QStringLiteral("setpriv"),
                          QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                      QStringLiteral("--clear-groups"), QStringLiteral(SORVANTI_LOCK_PROBE)}
                              + arguments);
        } else {
            process.start(QStringLiteral(SORVANTI_LOCK_PROBE), arguments);
        }
    }

    // Closing its input tells a holding copy to stop. One that has not ended after 20 seconds is
    // killed, and the last wait collects it before the QProcess member is destroyed.
    ~ProgramCopy()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(20000))
            process.kill();
        process.waitForFinished(5000);
    }

    /// Lets a holding copy go and waits for it: true when it ended by
    /// itself (a crash, or a sanitizer's report, is not).
    bool endedCleanly()
    {
        process.closeWriteChannel();
        // Exit codes 0 and 1 both count as a normal end; 2 and above do not. Whether the program
        // started properly is judged from the startup line, not from here.
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() <= 1;
    }

    /// Reads the probe's lines up to the one starting with prefix; a probe
    /// that says nothing for half a minute is taken as stuck.
    QString lineStarting(const QString& prefix)
    {
        // The half minute is set once per call and further output does not extend it. finish()
        // makes three calls, so it can take up to 90 seconds in the worst case.
        const QDeadlineTimer deadline(30000);
        for (;;) {
            // Lines read on the way to the wanted one are used up. Callers must therefore ask for
            // prefixes in the order the probe prints them, or the later call waits for a line that
            // has already gone by.
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                // Keeps the whole conversation, skipped lines included, for the failure messages.
                seen += line + QLatin1Char('\n');
                // For the prefix "startup=", the line "startup=ok" returns "ok". A line that is
                // nothing but the prefix, such as "holding", returns an empty string.
                if (line.startsWith(prefix))
                    return line.mid(prefix.size());
            }
            // Looked at only after the waiting lines have been read, so a probe that prints its
            // answer and exits at once is still heard. The bracketed text equals no expected
            // value, so the caller's comparison fails and shows what the probe said.
            if (process.state() == QProcess::NotRunning && !process.canReadLine())
                return QStringLiteral("<ended: ") + seen + QString::fromUtf8(process.readAllStandardError())
                       + QLatin1Char('>');
            if (deadline.hasExpired())
                return QStringLiteral("<stuck: ") + seen + QLatin1Char('>');
            // Waits in short slices: the call also lets QProcess notice that the probe has ended,
            // and coming back every 200 ms gives the two checks above their turn.
            process.waitForReadyRead(200);
        }
    }

    /// Lock, start-up and search lines of a copy that runs to its end.
    void finish()
    {
        // The order of these calls is the order of the probe's output and cannot be changed.
        lock = lineStarting(QStringLiteral("lock="));
        startup = lineStarting(QStringLiteral("startup="));
        search = lineStarting(QStringLiteral("search="));
    }

    QString home;
    QProcess process;
    QString seen;
    // Set by finish(), or by hand for a holding copy, from which a fourth line is read as well.
    QString lock;
    QString startup;
    QString search;
};

/// A settings file for the embedded engine on path, in a folder of its own.
QString settingsFolderFor(const QString& path)
{
    const QString folder = test::freshDir(QStringLiteral("exe"));
    writeFile(folder + QStringLiteral("/Sorvanti.INI"),
              QStringLiteral("[Configuracao]\nHost=\nlocal=%1\nUsuario=SYSDBA\nSenha=\n").arg(path).toUtf8());
    return folder;
}

// The amounts add up to 10.50 + 20.00 + 30.25 = 60.75. The tests look for that sum as "rows:3
// total:60,75" from the probe and as Decimal{6075, 2} from the database, so a change here must be
// made there too.
void threePayments(TestDatabase& db)
{
    db.addClient(1, QStringLiteral("ANA DA SILVA"));
    db.addClient(2, QStringLiteral("JOÃO PEREIRA"));
    db.addPayment(1, 1, QDate(2024, 1, 2), QStringLiteral("10.50"));
    db.addPayment(2, 2, QDate(2024, 2, 3), QStringLiteral("20.00"));
    db.addPayment(3, 1, QDate(2024, 3, 4), QStringLiteral("30.25"));
}

/// The ordinary user's copy cannot use the engine's folder: the machine's
/// server made it for its own user and group.
bool engineFolderClosedToCopies()
{
    // A folder that does not exist, or that gives other users any permission at all, does not
    // count as closed.
    struct stat info;
    if (::stat("/tmp/firebird", &info) != 0 || (info.st_mode & 07) != 0)
        return false;
    // Root's own access says nothing about the copies, which run as nobody, so owner and group are
    // compared with that account instead. Without such an account the answer is false.
    if (::geteuid() == 0)
        return nobody() && info.st_uid != nobody()->pw_uid && info.st_gid != nobody()->pw_gid;
    // Here the copies run as the test's own user, so the program's own check gives the right
    // answer directly.
    return !firebird::lockFolderUsable(QStringLiteral("/tmp/firebird"));
}

} // namespace

// Two kinds of test: decision and privateFolder call the lock folder functions within this
// process, on folders they arrange themselves. The other two start the probe as a separate process
// and judge it by the lines it prints. Each slot ending in _data supplies the rows for the slot of
// the same name.
class TestLockFolder : public QObject
{
    Q_OBJECT

private slots:
    void decision_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QByteArray>("explicitFolder");
        QTest::addColumn<int>("engine");
        QTest::addColumn<int>("runtime");
        QTest::addColumn<bool>("cacheHome");
        QTest::addColumn<bool>("home");
        QTest::addColumn<QByteArray>("config"); // "-": no file
        QTest::addColumn<int>("expected");

        // The host part before the colon is empty here, which makes it a local file. The server
        // row differs only in having "localhost" in that place.
        const QString local = QStringLiteral(":/srv/pagamentos.fdb");
        const QByteArray none;
        // The values must be streamed in the order of the columns above. The enums travel as int
        // and are cast back in decision().
        auto row = [&](const char* name, const QString& database, const QByteArray& explicitFolder, Engine engine,
                       Runtime runtime, bool cacheHome, bool home, const QByteArray& config, Expect expected) {
            QTest::newRow(name) << database << explicitFolder << int(engine) << int(runtime) << cacheHome << home
                                << config << int(expected);
        };
        row("engine folder usable", local, none, Engine::Usable, Runtime::Private, true, true, none,
            Expect::EngineFolder);
        row("engine folder missing", local, none, Engine::Missing, Runtime::Private, true, true, none,
            Expect::RuntimeFolder);
        row("a file in its place", local, none, Engine::FileInItsPlace, Runtime::Private, true, true, none,
            Expect::RuntimeFolder);
        row("engine folder not writable", local, none, Engine::NotWritable, Runtime::Private, true, true, none,
            unlessRoot(Expect::RuntimeFolder));
        row("an entry the user cannot open", local, none, Engine::EntryNotOpenable, Runtime::Private, true, true, none,
            unlessRoot(Expect::RuntimeFolder));
        // The engine folder is missing and a private runtime folder is on offer, yet the answer
        // must be empty: a folder named by the user is not replaced.
        row("FIREBIRD_LOCK from the environment wins", local, "/var/lock/fb", Engine::Missing, Runtime::Private, true,
            true, none, Expect::EngineFolder);
        row("server database", QStringLiteral("localhost:/srv/pagamentos.fdb"), none, Engine::Missing, Runtime::Private,
            true, true, none, Expect::EngineFolder);
        // Every later choice is also available in this row, so the result shows that a 0755
        // runtime folder is passed over and the cache folder comes next.
        row("runtime folder open to others", local, none, Engine::Missing, Runtime::OpenToOthers, true, true, none,
            Expect::CacheHome);
        row("no runtime folder", local, none, Engine::Missing, Runtime::Unset, true, true, none, Expect::CacheHome);
        row("relative runtime folder", local, none, Engine::Missing, Runtime::Relative, true, true, none,
            Expect::CacheHome);
        row("no cache setting", local, none, Engine::Missing, Runtime::Unset, false, true, none, Expect::HomeCache);
        row("no home either", local, none, Engine::Missing, Runtime::Unset, false, false, none, Expect::Nothing);
        row("server mode Super", local, none, Engine::Missing, Runtime::Private, true, true, "ServerMode = Super\n",
            Expect::RuntimeFolder);
        // Also covers the layout of the line: leading spaces, a key in lower case, no spaces
        // around the equals sign and a comment after the value.
        row("server mode ThreadedDedicated", local, none, Engine::Missing, Runtime::Private, true, true,
            "  servermode=ThreadedDedicated # the same\n", Expect::RuntimeFolder);
        // In this mode, as in Classic, engines in several processes may have one file open and
        // rely on common lock files to keep out of each other's way. A private folder would break
        // that, so none may be chosen even though the engine's is missing.
        row("server mode SuperClassic", local, none, Engine::Missing, Runtime::Private, true, true,
            "ServerMode = SuperClassic\n", Expect::EngineFolder);
        // The commented line comes first and names the mode that would allow a private folder.
        // Reading it by mistake would give RuntimeFolder and fail the row.
        row("server mode Classic", local, none, Engine::Missing, Runtime::Private, true, true,
            "#ServerMode = Super\nServerMode = Classic\n", Expect::EngineFolder);
        row("server mode ThreadedShared", local, none, Engine::Missing, Runtime::Private, true, true,
            "ServerMode=ThreadedShared\n", Expect::EngineFolder);
        // The opposite trap: taking this comment for a setting would give EngineFolder. It must
        // count as no setting at all, like the row without a file.
        row("server mode only in a comment", local, none, Engine::Missing, Runtime::Private, true, true,
            "#ServerMode = Classic\n", Expect::RuntimeFolder);
        row("no configuration file", local, none, Engine::Missing, Runtime::Private, true, true, "-",
            Expect::RuntimeFolder);
    }

    void decision()
    {
        QFETCH(QString, database);
        QFETCH(QByteArray, explicitFolder);
        QFETCH(int, engine);
        QFETCH(int, runtime);
        QFETCH(bool, cacheHome);
        QFETCH(bool, home);
        QFETCH(QByteArray, config);
        QFETCH(int, expected);

        const QString base = test::freshDir(QStringLiteral("env"));
        LockEnvironment env;
        env.explicitFolder = explicitFolder;
        env.engineFolder = base + QStringLiteral("/engine");
        switch (Engine(engine)) {
        case Engine::Missing: break;
        case Engine::FileInItsPlace: QVERIFY(writeFile(env.engineFolder, "x")); break;
        // Usable, NotWritable and EntryNotOpenable share this set-up. The entry is written before
        // the folder becomes 0500, because an ordinary user could not create it afterwards.
        default:
            QVERIFY(QDir().mkdir(env.engineFolder));
            QVERIFY(writeFile(env.engineFolder + QStringLiteral("/fb_init"), {}));
            if (Engine(engine) == Engine::EntryNotOpenable)
                QCOMPARE(::chmod(QFile::encodeName(env.engineFolder + QStringLiteral("/fb_init")).constData(), 0), 0);
            if (Engine(engine) == Engine::NotWritable)
                QCOMPARE(::chmod(QFile::encodeName(env.engineFolder).constData(), 0500), 0);
        }
        // The folder exists in every row, so Unset and Relative differ from Private only in the
        // value handed over, not in what is on disk.
        const QString run = base + QStringLiteral("/run");
        QVERIFY(QDir().mkdir(run));
        QCOMPARE(::chmod(QFile::encodeName(run).constData(), Runtime(runtime) == Runtime::OpenToOthers ? 0755 : 0700),
                 0);
        env.runtimeDir = Runtime(runtime) == Runtime::Unset      ? QString()
                         : Runtime(runtime) == Runtime::Relative ? QStringLiteral("run")
                                                                 : run;
        // Neither the cache folder nor the home is created here; only their paths are given.
        env.cacheHome = cacheHome ? base + QStringLiteral("/cache") : QString();
        env.home = home ? base + QStringLiteral("/home") : QString();
        env.engineConfig = base + QStringLiteral("/firebird.conf");
        // An empty config still produces a file, with just the two lines in front. Only "-" leaves
        // the file out.
        if (config != "-")
            QVERIFY(writeFile(env.engineConfig, "# Firebird configuration\nDefaultDbCachePages = 2048\n" + config));

        // The mode is put back right after the call and before the comparisons, because a failed
        // one returns at once and would leave a 0500 folder whose contents an ordinary user cannot
        // delete.
        const QString chosen = firebird::chosenLockFolder(database, env);
        ::chmod(QFile::encodeName(env.engineFolder).constData(), 0700);
        switch (Expect(expected)) {
        case Expect::EngineFolder:
        case Expect::Nothing: QCOMPARE(chosen, QString()); break;
        case Expect::RuntimeFolder: QCOMPARE(chosen, run + QStringLiteral("/sorvanti/firebird-lock")); break;
        case Expect::CacheHome: QCOMPARE(chosen, base + QStringLiteral("/cache/sorvanti/firebird-lock")); break;
        case Expect::HomeCache: QCOMPARE(chosen, base + QStringLiteral("/home/.cache/sorvanti/firebird-lock")); break;
        }
    }

    void privateFolder_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::addColumn<bool>("made");
        QTest::newRow("new, with its parents") << "new" << true;
        // Starts at 0777 and must come out as 0700: a folder the user owns is tightened, not
        // refused.
        QTest::newRow("the user's, open to others") << "open" << true;
        QTest::newRow("the user's, already private") << "private" << true;
        // The target is the user's own and already 0700, so only the link itself can be the reason
        // for refusing it.
        QTest::newRow("a link to a folder of the user's") << "link" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("another user's folder") << "foreign" << false;
    }

    void privateFolder()
    {
        QFETCH(QString, arrangement);
        QFETCH(bool, made);
        const QString base = test::freshDir(QStringLiteral("private"));
        QString folder = base + QStringLiteral("/a/b/firebird-lock");
        if (arrangement == QLatin1String("open") || arrangement == QLatin1String("private")) {
            // The mode is then set explicitly, because the one mkpath() gives depends on the
            // umask.
            QVERIFY(QDir().mkpath(folder));
            ::chmod(QFile::encodeName(folder).constData(), arrangement == QLatin1String("open") ? 0777 : 0700);
        } else if (arrangement == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(base + QStringLiteral("/real")));
            ::chmod(QFile::encodeName(base + QStringLiteral("/real")).constData(), 0700);
            QVERIFY(QDir().mkpath(base + QStringLiteral("/a/b")));
            QVERIFY(QFile::link(base + QStringLiteral("/real"), folder));
        } else if (arrangement == QLatin1String("file")) {
            QVERIFY(QDir().mkpath(base + QStringLiteral("/a/b")));
            QVERIFY(writeFile(folder, "x"));
        } else if (arrangement == QLatin1String("foreign")) {
            // Only root can give a folder away. The mode stays 0700, so the refusal must come from
            // the owner and not from the permissions.
            if (::geteuid() == 0) {
                QVERIFY(QDir().mkpath(folder));
                ::chmod(QFile::encodeName(folder).constData(), 0700);
                giveToNobody(folder);
            } else {
                folder = QStringLiteral("/tmp"); // root's
            }
        }
        QCOMPARE(firebird::makePrivateFolder(folder), made);
        if (made) {
            QCOMPARE(modeOf(folder), 0700);
            QVERIFY(firebird::lockFolderUsable(folder));
        } else if (arrangement == QLatin1String("link")) {
            QCOMPARE(modeOf(base + QStringLiteral("/real")), 0700);
        }
    }

    // The program as an ordinary user of this machine, not in the server's
    // group, on a local file: the window starts without the start-up box,
    // searches work and the lock files are in the user's own folder.
    void programAsOrdinaryUser_data()
    {
        QTest::addColumn<QString>("arrangement");
        QTest::newRow("cache folder") << "cache";
        QTest::newRow("runtime folder") << "runtime";
        QTest::newRow("FIREBIRD_LOCK from the environment") << "explicit";
        QTest::newRow("lock folder set after a first attachment") << "late";
    }

    void programAsOrdinaryUser()
    {
        QFETCH(QString, arrangement);
        // On a developer's machine the test is skipped, but in CI a missing set-up is a failure,
        // so these rows cannot drop out unnoticed.
        if (!engineFolderClosedToCopies()) {
            if (test::inCi())
                QFAIL("/tmp/firebird must be the server's folder, closed to others (firebird3.0-server installed)");
            QSKIP("this user can use /tmp/firebird (in the firebird group, or no server installed)");
        }
        TestDatabase db;
        threePayments(db);
        db.release();
        // The copy may run as nobody, who does not own the database file, so it needs write
        // permission through the bits for others.
        QCOMPARE(::chmod(QFile::encodeName(db.path()).constData(), 0666), 0);

        QMap<QString, QString> env;
        QString runtime;
        QString given;
        if (arrangement == QLatin1String("runtime")) {
            runtime = test::freshDatabaseDir() + QStringLiteral("/run");
            QVERIFY(QDir().mkpath(runtime));
            ::chmod(QFile::encodeName(runtime).constData(), 0700);
            giveToNobody(runtime);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        } else if (arrangement == QLatin1String("explicit")) {
            given = test::freshDatabaseDir() + QStringLiteral("/given-lock");
            QVERIFY(QDir().mkpath(given));
            ::chmod(QFile::encodeName(given).constData(), 0700);
            giveToNobody(given);
            // This folder is expected back exactly as given, while the program adds
            // /sorvanti/firebird-lock to a runtime folder.
            env.insert(QStringLiteral("FIREBIRD_LOCK"), given);
        }
        ProgramCopy copy(settingsFolderFor(db.path()),
                         arrangement == QLatin1String("late") ? QStringList{QStringLiteral("late")} : QStringList{},
                         env);
        copy.finish();
        QVERIFY2(copy.endedCleanly(), qPrintable(copy.seen + QString::fromUtf8(copy.process.readAllStandardError())));

        if (arrangement == QLatin1String("late")) {
            // The client reads the setting once, at its first attachment of
            // any kind: set later, it is not seen.
            QCOMPARE(copy.lock, copy.home + QStringLiteral("/.cache/sorvanti/firebird-lock"));
            QCOMPARE(copy.startup, QStringLiteral("Erro ao Iniciar"));
            // The lock line names the cache folder while the engine's error names its own, which
            // shows that the choice was made but came too late to be used.
            QVERIFY2(copy.search.contains(QLatin1String("/tmp/firebird")), qPrintable(copy.search));
            return;
        }
        QCOMPARE(copy.startup, QStringLiteral("ok"));
        QCOMPARE(copy.search, QStringLiteral("rows:3 total:60,75"));
        // At most one of runtime and given is set in any row; with neither, the folder under the
        // copy's home is expected.
        QString expected = copy.home + QStringLiteral("/.cache/sorvanti/firebird-lock");
        if (!runtime.isEmpty())
            expected = runtime + QStringLiteral("/sorvanti/firebird-lock");
        if (!given.isEmpty())
            expected = given;
        QCOMPARE(copy.lock, expected);
        QCOMPARE(modeOf(expected), 0700);
        // The engine really kept its locks there.
        QVERIFY2(!QDir(expected).entryList(QDir::Files).isEmpty(), qPrintable(expected));
    }

    // Engines with separate lock folders on one file: the second to come
    // must be refused with a message naming the file, and the file must come
    // out whole, whoever held it.
    void oneFileTwoEngines_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("opener");
        QTest::newRow("server holds, program opens") << "server"
                                                     << "program";
        QTest::newRow("program holds, server opens") << "program"
                                                     << "server";
        QTest::newRow("program holds, a second copy opens") << "program"
                                                            << "same-user copy";
        QTest::newRow("program holds, a copy with another lock folder opens") << "program"
                                                                              << "other copy";
        QTest::newRow("program holds, root's engine opens") << "program"
                                                            << "system folder";
    }

    void oneFileTwoEngines()
    {
        QFETCH(QString, holder);
        QFETCH(QString, opener);
        SORVANTI_REQUIRE_TEST_SERVER();
        QVERIFY(engineFolderClosedToCopies());
        // The server is declared before the database, so it is destroyed after it.
        TestServer server;
        QVERIFY(server.start());
        TestDatabase db(server);
        threePayments(db);
        QCOMPARE(::chmod(QFile::encodeName(db.path()).constData(), 0666), 0);
        const QString settings = settingsFolderFor(db.path());
        const QString refusal = QStringLiteral("already opened");

        // Stays null when the server is the holder; the code further down uses that to tell the
        // two cases apart.
        std::unique_ptr<ProgramCopy> held;
        if (holder == QLatin1String("program")) {
            // The test lets go of the file first, so that the program and not the server is the
            // holder.
            db.release();
            held = std::make_unique<ProgramCopy>(settings, QStringList{QStringLiteral("hold")});
            held->lock = held->lineStarting(QStringLiteral("lock="));
            QCOMPARE(held->lineStarting(QStringLiteral("startup=")), QStringLiteral("ok"));
            QCOMPARE(held->lineStarting(QStringLiteral("search=")), QStringLiteral("rows:3 total:60,75"));
            // An empty result means the line arrived. Waiting for it makes sure the copy has the
            // file before the opener tries, so the outcome does not depend on timing.
            QCOMPARE(held->lineStarting(QStringLiteral("holding")), QString());
        } else {
            // Running a query makes the server really use the file before the copy starts, and
            // confirms the three rows.
            QCOMPARE(query(db.admin(), QStringLiteral("SELECT COUNT(*) FROM PAGAMENTOS")).front().front(),
                     firebird::SqlValue(std::int64_t(3)));
        }

        if (opener == QLatin1String("server")) {
            try {
                db.admin();
                QFAIL("the server opened a file the program holds");
            } catch (const DatabaseError& e) {
                QVERIFY2(e.message().contains(refusal) && e.message().contains(db.path()), qPrintable(e.message()));
            }
        } else if (opener == QLatin1String("system folder")) {
            // The test's own engine, with the machine's lock folder.
            firebird::AttachOptions options;
            options.database = db.path();
            options.user = QStringLiteral("SYSDBA");
            try {
                firebird::Attachment::attach(options);
                QFAIL("a second engine opened a file the program holds");
            } catch (const DatabaseError& e) {
                QVERIFY2(e.message().contains(refusal) && e.message().contains(db.path()), qPrintable(e.message()));
            }
        } else {
            // The same user and home give the same lock folder as the first copy.
            const bool sameHome = opener == QLatin1String("same-user copy");
            // When the server is the holder, held is null. That row's opener is "program", so
            // sameHome is false and the pointer is not touched.
            ProgramCopy second(settings, {}, {}, sameHome ? held->home : QString());
            second.finish();
            QVERIFY(second.endedCleanly());
            // Checks the arrangement itself: equal lock folders for the shared home and different
            // ones otherwise. Without this, a refusal could come from a set-up other than the one
            // the row names.
            if (held)
                QCOMPARE(second.lock == held->lock, sameHome);
            // A copy with the same lock folder may either share the file or be refused, and both
            // outcomes pass. A copy with another lock folder must be refused.
            if (second.search.startsWith(QLatin1String("rows:"))) {
                // Sharing is allowed only through one lock folder.
                QVERIFY2(sameHome, qPrintable(second.seen));
                QCOMPARE(second.search, QStringLiteral("rows:3 total:60,75"));
            } else {
                QCOMPARE(second.startup, QStringLiteral("Erro ao Iniciar"));
                QVERIFY2(second.search.contains(refusal) && second.search.contains(db.path()), qPrintable(second.seen));
            }
        }

        if (held)
            QVERIFY(held->endedCleanly());
        // Validation needs the database to itself, so the holding copy and the test's own
        // connections go before gfix starts.
        held.reset();
        db.release();
        // Nothing damaged: a full validation finds nothing and the rows are there.
        QProcess gfix;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_USER"), db.user());
        env.insert(QStringLiteral("ISC_PASSWORD"), db.password());
        gfix.setProcessEnvironment(env);
        // Error output joins the normal output, so whatever gfix prints on either ends up in the
        // report.
        gfix.setProcessChannelMode(QProcess::MergedChannels);
        gfix.start(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), db.connectString()});
        QVERIFY(gfix.waitForFinished(60000));
        const QString report = QString::fromUtf8(gfix.readAll()).trimmed();
        // Both signs are needed: a zero exit code and no output at all. Any text counts as damage
        // found and becomes the failure message.
        QVERIFY2(gfix.exitStatus() == QProcess::NormalExit && gfix.exitCode() == 0 && report.isEmpty(),
                 qPrintable(report));
        // Reads the rows again through the server after the validation. 6075 with two decimals is
        // 60.75, the sum of the three payments.
        QCOMPARE(query(db.admin(), QStringLiteral("SELECT COUNT(*), SUM(VALOR) FROM PAGAMENTOS")).front(),
                 (std::vector<firebird::SqlValue>{std::int64_t(3), Decimal{6075, 2}}));
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
SORVANTI_TEST_MAIN(TestLockFolder)
#include "tst_lockfolder.moc"
