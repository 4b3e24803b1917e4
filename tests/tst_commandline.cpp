// The program as an administrator meets it on a terminal: its options with
// and without a display, what --check finds, the one line a failed start
// writes on standard error, the session's signals while the start-up
// message is up, and a Turkish desktop.

#include "support/programrun.h"
#include "support/stallproxy.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "ui/shell/startupreport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>

using namespace sorvanti;
using sorvanti::test::ProgramRun;
using Where = sorvanti::test::ProgramRun::Display;

Q_DECLARE_METATYPE(sorvanti::test::ProgramRun::Display)

namespace {

const QString kPassword = QStringLiteral("S3nh@-Secreta=42");
const QString kFailedStart = QStringLiteral("sorvanti: start-up failed: settings file ");
const QString kClaimed = QStringLiteral("sorvanti.handover: claimed");

/// Three payments of one client in a database of the test's own.
std::unique_ptr<test::TestDatabase> threePayments(test::TestDatabase::Access access)
{
    auto db = std::make_unique<test::TestDatabase>(access);
    db->addClient(1, QStringLiteral("ANA"));
    for (int id = 1; id <= 3; ++id)
        db->addPayment(id, 1, QDate(2024, 5, id), QStringLiteral("10.25"));
    db->release();
    return db;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/// A listener of the test's own where the client goes when it tries a server
/// on this machine: its default server port, in a client configuration
/// (FIREBIRD) like the one the suites run with. It takes a connection and
/// never answers.
class DefaultPortListener final
{
public:
    /// Listens and makes the configuration; the error, empty when done.
    QString make();
    const QString& clientRoot() const noexcept { return m_rootPath; }
    /// Whether a program has connected: one that has ended leaves its
    /// connection waiting in the queue.
    bool connected() { return m_server.hasPendingConnections() || m_server.waitForNewConnection(0); }

private:
    QTcpServer m_server;
    QTemporaryDir m_root;
    QString m_rootPath;
};

QString DefaultPortListener::make()
{
    if (!m_server.listen(QHostAddress::LocalHost))
        return m_server.errorString();
    const QString machine = qEnvironmentVariable("FIREBIRD");
    m_rootPath = m_root.path();
    if (!m_root.isValid() || !QDir().mkpath(m_rootPath + QStringLiteral("/intl")))
        return QStringLiteral("cannot make ") + m_rootPath;
    for (const QString& entry : QDir(machine).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString from = QDir(machine).filePath(entry);
        const QString to = m_rootPath + QLatin1Char('/') + entry;
        if (entry == QLatin1String("firebird.conf")) {
            QFile conf(from);
            if (!conf.open(QIODevice::ReadOnly))
                return QStringLiteral("cannot read ") + from;
            // The client takes the first line of a setting.
            QByteArray text;
            while (!conf.atEnd()) {
                const QByteArray line = conf.readLine();
                if (!line.trimmed().startsWith("RemoteServicePort"))
                    text += line;
            }
            if (!writeFile(to, text + "\nRemoteServicePort = " + QByteArray::number(m_server.serverPort()) + "\n"))
                return QStringLiteral("cannot write ") + to;
        } else if (entry == QLatin1String("intl")) {
            // The character sets' module reads its configuration beside its real file.
            for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files)) {
                if (!QFile::copy(file.absoluteFilePath(), to + QLatin1Char('/') + file.fileName()))
                    return QStringLiteral("cannot copy ") + file.absoluteFilePath();
            }
        } else if (!QFile::link(QFileInfo(from).canonicalFilePath(), to)) {
            return QStringLiteral("cannot link ") + to;
        }
    }
    return {};
}

/// An X server of the test's own, on a display number it picks itself.
class XServer final
{
public:
    XServer()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        m_process.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("800x600x24")});
        while (m_process.waitForReadyRead(10000) || m_process.canReadLine()) {
            if (m_process.canReadLine()) {
                m_display = QStringLiteral(":") + QString::fromLatin1(m_process.readLine().trimmed());
                return;
            }
        }
    }
    ~XServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    const QString& display() const noexcept { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_program = test::installProgram(QStringLiteral(SORVANTI_PROGRAM));
        QVERIFY(!m_program.isEmpty());
        m_folder = QFileInfo(m_program).path();
        test::requireLocales({"tr_TR.UTF-8", "pt_BR.UTF-8"});
    }

    void init() { QFile::remove(settingsPath()); }

    // Printed on standard output before anything touches a window system:
    // the same with no display at all and with one.
    void helpAndVersion_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Where>("display");
        QTest::addColumn<QString>("printed"); // the start of standard output
        const QString usage = QStringLiteral("Usage: sorvanti [--check | --help | --version] [Qt options]\n");
        const QString version = QStringLiteral("sorvanti " SORVANTI_VERSION "\n");
        for (const Where display : {Where::None, Where::Offscreen}) {
            const char* where = display == Where::None ? "no display" : "offscreen";
            QTest::addRow("--help, %s", where) << QStringList{"--help"} << display << usage;
            QTest::addRow("-h, %s", where) << QStringList{"-h"} << display << usage;
            QTest::addRow("--version, %s", where) << QStringList{"--version"} << display << version;
            QTest::addRow("-v, %s", where) << QStringList{"-v"} << display << version;
        }
        QTest::newRow("Qt's option and its value first")
            << QStringList{"-platform", "xcb", "--version"} << Where::None << version;
        QTest::newRow("Qt's option after, in its long form")
            << QStringList{"--version", "--display", ":97"} << Where::None << version;
        QTest::newRow("help wins over the check") << QStringList{"--check", "--help"} << Where::None << usage;
    }

    void helpAndVersion()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Where, display);
        QFETCH(QString, printed);
        ProgramRun run(display);
        run.start(m_program, arguments);
        QVERIFY(run.finish());
        QVERIFY2(run.endedWith(0), qPrintable(run.report()));
        QVERIFY2(run.output().startsWith(printed), qPrintable(run.output()));
        if (printed.startsWith(QLatin1String("sorvanti ")))
            QCOMPARE(run.output(), printed);
        else
            QVERIFY(run.output().contains(QStringLiteral("--check")));
        // Nothing else: no window was made, no display looked for.
        QCOMPARE(run.errors(), QString());
    }

    // On a real X server as well, and Qt's -display reaches Qt.
    void onAnXServer()
    {
        XServer x;
        if (x.display().isEmpty()) {
            if (test::inCi())
                QFAIL("Xvfb is missing: tools/install-deps.sh test installs it");
            QSKIP("no Xvfb here");
        }
        {
            ProgramRun run(Where::None);
            run.environment().insert(QStringLiteral("DISPLAY"), x.display());
            run.start(m_program, {QStringLiteral("--version")});
            QVERIFY(run.finish());
            QVERIFY2(run.endedWith(0), qPrintable(run.report()));
            QCOMPARE(run.output(), QStringLiteral("sorvanti " SORVANTI_VERSION "\n"));
        }
        // No DISPLAY in the environment: the window comes up on the one named.
        const auto db = threePayments(test::TestDatabase::Access::Embedded);
        QVERIFY(!db->writeSettings(m_folder).isEmpty());
        ProgramRun run(Where::None);
        run.start(m_program, {QStringLiteral("-display"), x.display()});
        QVERIFY2(!run.waitForErrorLine(kClaimed).isNull(), qPrintable(run.errors()));
        ::kill(pid_t(run.pid()), SIGTERM);
        QVERIFY(run.finish());
        QVERIFY2(run.endedWith(0), qPrintable(run.report()));
    }

    // The window where no display can be had (a service, an ssh session
    // without one): one line saying so and what to do, status 1, no crash.
    void withoutADisplay_data()
    {
        QTest::addColumn<QString>("display"); // DISPLAY, empty for none
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said"); // a part of the line
        QTest::newRow("none set") << QString() << QStringList() << "neither DISPLAY nor WAYLAND_DISPLAY is set";
        // A display number nothing serves: no socket, no server's lock file.
        int free = 1000;
        while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free))
               || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(free)))
            ++free;
        const QString unreachable = QStringLiteral(":%1").arg(free);
        QTest::newRow("one that does not answer")
            << unreachable << QStringList() << QStringLiteral("DISPLAY is \"%1\"").arg(unreachable);
        QTest::newRow("Qt's -display naming one that does not answer")
            << QString() << QStringList{"-display", unreachable}
            << QStringLiteral("-display \"%1\" names none that answers").arg(unreachable);
    }

    void withoutADisplay()
    {
        QFETCH(QString, display);
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const auto db = threePayments(test::TestDatabase::Access::Embedded);
        QVERIFY(!db->writeSettings(m_folder).isEmpty());
        ProgramRun run(Where::None);
        if (!display.isEmpty())
            run.environment().insert(QStringLiteral("DISPLAY"), display);
        run.start(m_program, arguments);
        QVERIFY(run.finish());
        QVERIFY2(run.endedWith(1), qPrintable(run.report()));
        QCOMPARE(run.output(), QString());
        const QString line = run.errors();
        QVERIFY2(line.startsWith(QStringLiteral("sorvanti: no display to open the window on (")), qPrintable(line));
        QVERIFY2(line.contains(said), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("sorvanti --check")), qPrintable(line));
        QCOMPARE(line.count(QLatin1Char('\n')), 1);
        QVERIFY(line.endsWith(QLatin1Char('\n')));
    }

    // With only the fonts the package depends on, fontconfig takes the
    // default sans-serif family for Liberation Mono. The boxes (and the
    // menus and the progress window, which share the application's font)
    // are drawn in a proportional face all the same.
    void proportionalFontWithOnlyTheFontsDependedOn()
    {
        const QString liberation = QStringLiteral("/usr/share/fonts/truetype/liberation2");
        if (!QFileInfo::exists(liberation + QStringLiteral("/LiberationSans-Regular.ttf"))) {
            if (test::inCi())
                QFAIL("fonts-liberation2 is missing: tools/install-deps.sh run installs it");
            QSKIP("no fonts-liberation2 here");
        }
        const QString fonts = test::freshDir(QStringLiteral("fonts"));
        const QString config = fonts + QStringLiteral("/fonts.conf");
        QVERIFY(writeFile(config, QStringLiteral("<?xml version=\"1.0\"?>\n"
                                                 "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                                 "<fontconfig>\n"
                                                 "  <dir>%1</dir>\n"
                                                 "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                                                 "  <cachedir>%2/cache</cachedir>\n"
                                                 "</fontconfig>\n")
                                      .arg(liberation, fonts)
                                      .toUtf8()));
        // A start that fails, for a box to look at.
        QVERIFY(writeFile(settingsPath(), QStringLiteral("[Configuracao]\nHost=\nlocal=%1/missing.fdb\nUsuario=x\n")
                                              .arg(test::freshDatabaseDir())
                                              .toUtf8()));
        ProgramRun run;
        run.environment().insert(QStringLiteral("FONTCONFIG_FILE"), config);
        run.environment().insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("sorvanti.fonts.info=true"));
        run.start(m_program);
        const QString prefix = QStringLiteral("sorvanti.fonts: StartupErrorBox font: ");
        const QString line = run.waitForErrorLine(prefix);
        QVERIFY2(!line.isNull(), qPrintable(run.report()));
        QCOMPARE(line.mid(prefix.size()), QStringLiteral("Liberation Sans proportional"));
        ::kill(pid_t(run.pid()), SIGTERM);
        QVERIFY(run.finish());
        QVERIFY2(run.endedWith(0), qPrintable(run.report()));
    }

    // Anything else: one line saying what, then the usage, on standard error.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown long option") << QStringList{"--bogus"} << "sorvanti: Unknown option 'bogus'.";
        QTest::newRow("unknown short option") << QStringList{"-x"} << "sorvanti: Unknown option 'x'.";
        QTest::newRow("a value where none goes")
            << QStringList{"--check=yes"} << "sorvanti: Unexpected value after '--check'.";
        QTest::newRow("an argument") << QStringList{"pagamentos.fdb"}
                                     << "sorvanti: Unexpected argument 'pagamentos.fdb'.";
        QTest::newRow("after --") << QStringList{"--", "--version"} << "sorvanti: Unexpected argument '--version'.";
        QTest::newRow("beside Qt's own") << QStringList{"-platform", "offscreen", "--bogus"}
                                         << "sorvanti: Unknown option 'bogus'.";
        QTest::newRow("escape sequences shown, not run")
            << QStringList{"\x1b]0;owned\x07"} << "sorvanti: Unexpected argument '\\x1b]0;owned\\x07'.";
    }

    void badArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        ProgramRun run(Where::None);
        run.start(m_program, arguments);
        QVERIFY(run.finish());
        QVERIFY2(run.endedWith(2), qPrintable(run.report()));
        QCOMPARE(run.output(), QString());
        const QStringList lines = run.errors().split(QLatin1Char('\n'));
        QCOMPARE(lines.front(), error);
        QVERIFY(lines.value(1).startsWith(QStringLiteral("Usage: sorvanti")));
    }

    // Qt's own options work as before: -platform makes a window where there is no display.
    void qtOptionsReachQt_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("-platform") << QStringList{"-platform", "offscreen"};
        QTest::newRow("--platform") << QStringList{"--platform", "offscreen"};
        QTest::newRow("with a style and a reversed layout")
            << QStringList{"-style=fusion", "-platform", "offscreen", "-reverse"};
    }

    void qtOptionsReachQt()
    {
        QFETCH(QStringList, arguments);
        const auto db = threePayments(test::TestDatabase::Access::Embedded);
        QVERIFY(!db->writeSettings(m_folder).isEmpty());
        ProgramRun run(Where::None);
        run.start(m_program, arguments);
        QVERIFY2(!run.waitForErrorLine(kClaimed).isNull(), qPrintable(run.errors()));
        ::kill(pid_t(run.pid()), SIGTERM);
        QVERIFY(run.finish());
        QVERIFY2(run.endedWith(0), qPrintable(run.report()));
        QVERIFY2(!run.errors().contains(kFailedStart), qPrintable(run.errors()));
    }

    // What --check finds where the window would start well: the settings
    // file, host, database and user, then the payments a search for
    // everything lists.
    void checkFindsThePayments_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("embedded") << false << QByteArray("pt_BR.UTF-8");
        QTest::newRow("server") << true << QByteArray("pt_BR.UTF-8");
        QTest::newRow("embedded, Turkish") << false << QByteArray("tr_TR.UTF-8");
        QTest::newRow("server, Turkish") << true << QByteArray("tr_TR.UTF-8");
    }

    void checkFindsThePayments()
    {
        QFETCH(bool, server);
        QFETCH(QByteArray, locale);
        if (server)
            SORVANTI_REQUIRE_SERVER();
        const auto db =
            threePayments(server ? test::TestDatabase::Access::Server : test::TestDatabase::Access::Embedded);
        QVERIFY(!db->writeSettings(m_folder).isEmpty());
        ProgramRun run(Where::None);
        run.environment().insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        run.environment().insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
        run.start(m_program, {QStringLiteral("--check")});
        QVERIFY(run.finish());
        QVERIFY2(run.endedWith(0), qPrintable(run.report()));
        const QString host =
            server ? db->host() : QStringLiteral("(none: the embedded engine opens the file on this machine)");
        QCOMPARE(run.output(), QStringLiteral("settings file: %1\nhost: %2\ndatabase: %3\nuser: %4\nok: 3 payments\n")
                                   .arg(settingsPath(), host, db->path(), db->user()));
        QVERIFY(!run.output().contains(db->password()) || db->password().isEmpty());
    }

    void checkWithoutSettingsFile()
    {
        ProgramRun run(Where::None);
        run.start(m_program, {QStringLiteral("--check")});
        QVERIFY(run.finish());
        // The window would open, unconnected, without "Erro ao Iniciar".
        QVERIFY2(run.endedWith(0), qPrintable(run.report()));
        QCOMPARE(run.output(),
                 QStringLiteral("settings file: %1\nsorvanti: no settings file \"%1\": the window opens without a "
                                "connection\n")
                     .arg(settingsPath()));
    }

    // Each cause of a failed start, as --check prints it and as the window
    // writes it on standard error before its message box: the same one
    // line, naming the settings file and the cause, never the password.
    void failedStart_data()
    {
        QTest::addColumn<QString>("settings"); // %1 a missing database file, %2 the password
        QTest::addColumn<QString>("entry");    // instead of a file: "dangling link"
        QTest::addColumn<QString>("cause");    // a part of the line after the settings file's name
        QTest::newRow("the database file is missing") << "[Configuracao]\nHost=\nlocal=%1\nUsuario=SYSDBA\nSenha=%2\n"
                                                      << ""
                                                      << ": I/O error during \"open\" operation for file \"%1\" -Error "
                                                         "while trying to open file -No such file or "
                                                         "directory.";
        QTest::newRow("no such section") << "[Outra]\nlocal=%1\nUsuario=SYSDBA\nSenha=%2\n"
                                         << ""
                                         << " (\"local\" and \"Usuario\" in [Configuracao] missing or empty): ";
        QTest::newRow("no location") << "[Configuracao]\nHost=\nUsuario=SYSDBA\nSenha=%2\n"
                                     << ""
                                     << " (\"local\" in [Configuracao] missing or empty): ";
        QTest::newRow("a settings file that cannot be read") << ""
                                                             << "dangling link"
                                                             << ": The settings file \"";
        QTest::newRow("a hostile name") << "[Configuracao]\nHost=\nlocal=%1\x1b]0;owned\x07\x7f\u202e.fdb\nUsuario=x\n"
                                        << ""
                                        << "\\x1b]0;owned\\x07\\x7f\\u202e.fdb\" -Error while trying";
        QTest::newRow("nothing listens on the server's port")
            << "[Configuracao]\nHost=127.0.0.1/9\nlocal=/x.fdb\nUsuario=SYSDBA\nSenha=%2\n"
            << ""
            << ": Unable to complete network request to host \"127.0.0.1\"";
    }

    void failedStart()
    {
        QFETCH(QString, settings);
        QFETCH(QString, entry);
        QFETCH(QString, cause);
        const QString missing = test::freshDatabaseDir() + QStringLiteral("/missing.fdb");
        if (entry == QLatin1String("dangling link"))
            QCOMPARE(test::makeEntry(test::EntryKind::DanglingLink, settingsPath()), QString());
        else
            QVERIFY(writeFile(settingsPath(), QString(settings)
                                                  .replace(QStringLiteral("%1"), missing)
                                                  .replace(QStringLiteral("%2"), kPassword)
                                                  .toUtf8()));
        const QString expectedStart = kFailedStart + QLatin1Char('"') + settingsPath() + QLatin1Char('"');

        ProgramRun check(Where::None);
        check.start(m_program, {QStringLiteral("--check")});
        QVERIFY(check.finish());
        QVERIFY2(check.endedWith(1), qPrintable(check.report()));
        const QStringList printed = check.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString line = printed.value(printed.size() - 1);
        QVERIFY2(line.startsWith(expectedStart), qPrintable(line));
        QVERIFY2(line.contains(QString(cause).replace(QStringLiteral("%1"), missing)), qPrintable(line));

        // The window writes the same line, then shows its box.
        ProgramRun window;
        window.start(m_program);
        QCOMPARE(window.waitForErrorLine(kFailedStart), line);
        ::kill(pid_t(window.pid()), SIGTERM);
        QVERIFY(window.finish());
        QVERIFY2(window.endedWith(0), qPrintable(window.report()));
        QCOMPARE(window.errors().count(kFailedStart), 1);

        // Whatever the file or the server said: no escape character, no
        // line of its own, no password.
        for (const QString& text : {check.output(), window.errors()}) {
            QVERIFY2(!text.contains(kPassword), qPrintable(text));
            QVERIFY(!text.contains(QChar(0x1b)) && !text.contains(QChar(0x07)) && !text.contains(QChar(0x202e)));
        }
        QCOMPARE(check.output().count(QLatin1Char('\n')), printed.size());
    }

    // A server that stops answering once the login is through: --check gives
    // up a second after it would give up a connection (here shortened to one
    // second), and says so: in the failure line when the start-up query gets
    // no answer, beside the "ok" when the count does not.
    void checkGivesUpASilentServer_data()
    {
        QTest::addColumn<int>("packets"); // the client's packets that get through
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("lastLine"); // %1 the settings file
        QTest::newRow("in the start-up query")
            << 5 << 1 << kFailedStart + QStringLiteral("\"%1\": the database did not answer within 2 seconds.");
        QTest::newRow("in the count") << 10 << 0
                                      << QStringLiteral("ok, but the payments could not be counted: the database did "
                                                        "not answer within 2 seconds");
    }

    void checkGivesUpASilentServer()
    {
        QFETCH(int, packets);
        QFETCH(int, status);
        QFETCH(QString, lastLine);
        SORVANTI_REQUIRE_SERVER();
        const auto db = threePayments(test::TestDatabase::Access::Server);
        test::StallProxy proxy;
        QVERIFY(proxy.listening());
        proxy.stallAfter(packets);
        QVERIFY(writeFile(settingsPath(), test::settingsText(proxy.host(), db->path(), db->user(), db->password())));

        ProgramRun check(Where::None);
        check.environment().insert(QStringLiteral("SORVANTI_TEST_TIMING"), QStringLiteral("connect=1"));
        check.start(m_program, {QStringLiteral("--check")});
        QVERIFY(check.finish());
        QVERIFY2(check.endedWith(status), qPrintable(check.report()));
        QCOMPARE(proxy.stalledCount(), std::size_t(1));
        const QStringList printed = check.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(printed.value(printed.size() - 1), lastLine.arg(settingsPath()));
        // Not before the silence it allows (2.05 s here; Qt's coarse timer
        // may end it up to a twentieth early).
        QVERIFY2(check.elapsed() >= 1900, qPrintable(QString::number(check.elapsed())));
    }

    // A file of this machine is opened by the embedded engine alone: when it
    // cannot be, the client's default would log in to a server on this
    // machine with the settings' user and password instead, and wait out its
    // answer. Here such a server is a listener the test owns, made the
    // client's default port through a configuration of the run's own.
    void localFileNeverReachesAServer()
    {
        if (qEnvironmentVariable("FIREBIRD").isEmpty())
            QSKIP("no test client configuration (FIREBIRD) to start from");
        DefaultPortListener listener;
        QCOMPARE(listener.make(), QString());
        const QString missing = test::freshDatabaseDir() + QStringLiteral("/missing.fdb");
        QVERIFY(writeFile(settingsPath(), QStringLiteral("[Configuracao]\nHost=\nlocal=%1\nUsuario=SYSDBA\nSenha=%2\n")
                                              .arg(missing, kPassword)
                                              .toUtf8()));

        ProgramRun check(Where::None);
        check.environment().insert(QStringLiteral("FIREBIRD"), listener.clientRoot());
        check.start(m_program, {QStringLiteral("--check")});
        QVERIFY(check.finish());
        QVERIFY2(check.endedWith(1), qPrintable(check.report()));
        QVERIFY2(check.output().contains(QStringLiteral("No such file or directory")), qPrintable(check.report()));
        QVERIFY2(!listener.connected(), "the program's login went to a server");
    }

    // Settings that name neither a file nor a server: nothing is attached, so
    // no login goes where the client would go instead (a server on this
    // machine at the default port, here a listener the test owns, which
    // takes the connection and never answers). The start-up box, a search's
    // error and --check's line come at once.
    void nothingNamedReachesNoServer_data()
    {
        QTest::addColumn<QByteArray>("settings"); // %1 the password; null: no settings file
        QTest::addColumn<QString>("missing");     // what the failure line says the file leaves out
        const QByteArray login = "Usuario=SYSDBA\nSenha=%1\n";
        QTest::newRow("Host and local empty") << "[Configuracao]\nHost=\nlocal=\n" + login << "\"local\"";
        QTest::newRow("neither key") << "[Configuracao]\n" + login << "\"local\"";
        QTest::newRow("a location of blanks") << "[Configuracao]\nHost=\" \"\nlocal=\" \t \"\n" + login << "\"local\"";
        QTest::newRow("Host without local") << "[Configuracao]\nHost=127.0.0.1\nlocal=\n" + login << "\"local\"";
        QTest::newRow("empty file") << QByteArray("") << "\"local\" and \"Usuario\"";
        QByteArray binary;
        for (int i = 0; i < 4096; ++i)
            binary.append(char((i * 7919) % 256));
        QTest::newRow("binary file") << binary << "\"local\" and \"Usuario\"";
        QTest::newRow("no section") << "[Outra]\nHost=\nlocal=/x.fdb\n" + login << "\"local\" and \"Usuario\"";
        QTest::newRow("byte order mark alone") << QByteArray("\xef\xbb\xbf") << "\"local\" and \"Usuario\"";
        QTest::newRow("no settings file") << QByteArray() << QString();
    }

    void nothingNamedReachesNoServer()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, missing);
        if (qEnvironmentVariable("FIREBIRD").isEmpty())
            QSKIP("no test client configuration (FIREBIRD) to start from");
        DefaultPortListener listener;
        QCOMPARE(listener.make(), QString());
        const bool file = !settings.isNull();
        if (file)
            QVERIFY(writeFile(settingsPath(), settings.replace("%1", kPassword.toUtf8())));
        const QString cause = QStringLiteral("O local do banco de dados não foi indicado.");
        const QString line =
            kFailedStart
            + QStringLiteral("\"%1\" (%2 in [Configuracao] missing or empty): %3").arg(settingsPath(), missing, cause);

        ProgramRun check(Where::None);
        check.environment().insert(QStringLiteral("FIREBIRD"), listener.clientRoot());
        check.start(m_program, {QStringLiteral("--check")});
        QVERIFY(check.finish());
        QVERIFY2(!listener.connected(), "--check's login went to the listener");
        if (file) {
            QVERIFY2(check.endedWith(1), qPrintable(check.report()));
            QVERIFY2(check.output().endsWith(line + QLatin1Char('\n')), qPrintable(check.report()));
            QVERIFY2(!check.output().contains(QStringLiteral("embedded engine")), qPrintable(check.report()));
        } else {
            QVERIFY2(check.endedWith(0), qPrintable(check.report())); // the window would open unconnected
        }

        if (file) {
            ProgramRun window;
            window.environment().insert(QStringLiteral("FIREBIRD"), listener.clientRoot());
            window.start(m_program);
            // Written just before the start-up connection is made.
            QVERIFY2(!window.waitForErrorLine(QStringLiteral("sorvanti.handover: independent"), 10000).isNull(),
                     qPrintable(window.report()));
            const qint64 connecting = window.elapsed();
            // The line comes right before the box.
            QCOMPARE(window.waitForErrorLine(kFailedStart, 5000), line);
            QVERIFY2(window.elapsed() - connecting <= 1000, qPrintable(window.report()));
            ::kill(pid_t(window.pid()), SIGTERM);
            QVERIFY(window.finish());
            QVERIFY2(window.endedWith(0), qPrintable(window.report()));
            QVERIFY2(!listener.connected(), "the start-up's login went to the listener");
        }

        // A search in the window, after its start-up box.
        ProgramRun search;
        search.environment().insert(QStringLiteral("FIREBIRD"), listener.clientRoot());
        search.start(QStringLiteral(SORVANTI_SEARCH_RUNNER), {m_folder, QStringLiteral("1")});
        QVERIFY2(!search.waitForErrorLine(QStringLiteral("sorvanti: "), 10000).isNull(), qPrintable(search.report()));
        const qint64 started = search.elapsed();
        QVERIFY2(search.finish(5000), qPrintable(search.report()));
        QVERIFY2(search.elapsed() - started <= 1000, qPrintable(search.report()));
        QVERIFY2(search.output().endsWith(QStringLiteral("search= error=") + cause + QLatin1Char('\n')),
                 qPrintable(search.report()));
        QCOMPARE(search.output().startsWith(QStringLiteral("start-up error=O Sorvanti não foi iniciado corretamente")),
                 file);

        for (const QString& text : {check.output(), search.output(), search.errors()})
            QVERIFY2(!text.contains(kPassword), qPrintable(text));
        QVERIFY2(!listener.connected(), "the search's login went to the listener");
    }

    // SIGTERM, SIGHUP and SIGINT while "Erro ao Iniciar" is on screen end
    // the program as in every other state: status 0, no window after it.
    void signalDuringStartupBox_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void signalDuringStartupBox()
    {
        QFETCH(int, signal);
        const QString missing = test::freshDatabaseDir() + QStringLiteral("/missing.fdb");
        QVERIFY(writeFile(settingsPath(), test::settingsText(QString(), missing, QStringLiteral("SYSDBA"), kPassword)));
        ProgramRun run;
        run.start(m_program);
        // The line comes right before the box.
        QVERIFY2(!run.waitForErrorLine(kFailedStart).isNull(), qPrintable(run.errors()));
        QVERIFY(run.running());
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(run.pid()), signal);
        // Were the box only closed, the window would open next and wait on.
        QVERIFY2(run.finish(2000), "still running two seconds after the signal");
        qInfo("ended %lld ms after the signal", clock.elapsed());
        QVERIFY2(run.endedWith(0), qPrintable(run.report()));
    }

    // A start without a settings file says so on standard error and opens the window.
    void windowWithoutSettingsFile()
    {
        ProgramRun run;
        run.start(m_program);
        QCOMPARE(run.waitForErrorLine(QStringLiteral("sorvanti: no settings file")),
                 QStringLiteral("sorvanti: no settings file \"%1\": the window opens without a connection")
                     .arg(settingsPath()));
        QVERIFY(run.running());
        ::kill(pid_t(run.pid()), SIGTERM);
        QVERIFY(run.finish());
        QVERIFY2(run.endedWith(0), qPrintable(run.report()));
    }

    // The database client reads its configuration under the process's
    // character classes; under Turkish it once could not. The window
    // searches and lists the rows, with the Turkish formats.
    void turkishDesktop_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("embedded") << false;
        QTest::newRow("server") << true;
    }

    void turkishDesktop()
    {
        QFETCH(bool, server);
        if (server)
            SORVANTI_REQUIRE_SERVER();
        const auto db =
            threePayments(server ? test::TestDatabase::Access::Server : test::TestDatabase::Access::Embedded);
        const QString folder = test::freshDir(QStringLiteral("turkish"));
        QVERIFY(!db->writeSettings(folder).isEmpty());
        ProgramRun run;
        run.environment().insert(QStringLiteral("LC_ALL"), QStringLiteral("tr_TR.UTF-8"));
        run.environment().insert(QStringLiteral("LANG"), QStringLiteral("tr_TR.UTF-8"));
        run.start(QStringLiteral(SORVANTI_SEARCH_RUNNER), {folder, QStringLiteral("1"), QStringLiteral("AN")});
        QVERIFY(run.finish(60000));
        QVERIFY2(run.endedWith(0), qPrintable(run.report()));
        QCOMPARE(run.output(), QStringLiteral("search=AN rows=3 ids=6 total=30,75\n"));
    }

    // What reaches a terminal or a journal cannot drive it or make lines.
    void terminalSafe_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain, accents kept") << "/srv/dados/pagamentos-ção.fdb"
                                             << "/srv/dados/pagamentos-ção.fdb";
        QTest::newRow("escape sequence") << "a\x1b[2Jb"
                                         << "a\\x1b[2Jb";
        QTest::newRow("line breaks and tab") << "a\r\nb\tc"
                                             << "a\\x0d\\x0ab\\x09c";
        QTest::newRow("delete and C1 controls") << QString::fromUtf8("a\x7f\xc2\x9b"
                                                                     "b")
                                                << "a\\x7f\\x9bb";
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "a\\u2028b";
        QTest::newRow("right-to-left override") << QStringLiteral("exe.\u202etxt") << "exe.\\u202etxt";
    }

    void terminalSafe()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(shell::terminalSafe(text), shown);
    }

private:
    QString settingsPath() const { return m_folder + QStringLiteral("/Sorvanti.INI"); }

    QString m_program;
    QString m_folder;
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
