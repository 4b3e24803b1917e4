// The program as a process: how it ends, and what it shows when its window
// cannot be made.

#include "support/manypayments.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <optional>

using namespace sorvanti;

namespace {

/// A copy of the program in a folder of its own, so its settings file is its own.
QString installProgram(const QString& name = QStringLiteral("Sorvanti"))
{
    const QString dir = test::freshDir(QStringLiteral("install"));
    const QString exe = dir + QLatin1Char('/') + name;
    if (!QFile::copy(QStringLiteral(SORVANTI_PROGRAM), exe))
        return {};
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner | QFile::ExeUser);
    return exe;
}

/// Waits for a line of the process's output.
bool waitForLine(QProcess& process, const QByteArray& line, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray seen;
    while (clock.elapsed() < timeoutMs) {
        if (process.canReadLine() || process.waitForReadyRead(100)) {
            while (process.canReadLine()) {
                if (process.readLine().trimmed() == line)
                    return true;
            }
        }
        if (process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

/// Whether the process ended with status 0 within timeoutMs (killed if not).
bool endsWithZero(QProcess& process, int timeoutMs)
{
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class TestProcess : public QObject
{
    Q_OBJECT

private slots:
    void endsWithZeroWhenTheSessionEnds_data()
    {
        QTest::addColumn<bool>("withDatabase");
        QTest::addColumn<int>("signal");
        QTest::newRow("no settings file, SIGTERM") << false << SIGTERM;
        QTest::newRow("connected, SIGTERM") << true << SIGTERM;
        QTest::newRow("connected, SIGHUP") << true << SIGHUP;
        QTest::newRow("connected, SIGINT") << true << SIGINT;
    }

    void endsWithZeroWhenTheSessionEnds()
    {
        QFETCH(bool, withDatabase);
        QFETCH(int, signal);
        const QString exe = installProgram();
        QVERIFY(!exe.isEmpty());
        std::optional<test::TestDatabase> db;
        if (withDatabase) {
            db.emplace();
            db->addClient(1, QStringLiteral("ANA"));
            db->release();
            QVERIFY(!db->writeSettings(QFileInfo(exe).path()).isEmpty());
        }
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(exe, {});
        QVERIFY(program.waitForStarted());
        // No message box can stop it: it must still be running with its window up.
        QVERIFY(!program.waitForFinished(2000));
        // The session ends it as log-off would: the window closes, the program ends.
        ::kill(pid_t(program.processId()), signal);
        QVERIFY2(program.waitForFinished(30000), "the program did not end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // During a search, running or hung on a server that stopped answering,
    // the session's end and a closed window end the program with status 0
    // in a second or two: nothing waits for the server.
    void endsDuringASearch_data()
    {
        QTest::addColumn<QString>("serverState");
        QTest::addColumn<int>("signal"); // 0: the window is closed instead
        for (const char* state : {"running", "stopped"}) {
            for (const auto& [name, signal] :
                 {std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGHUP", SIGHUP}, std::pair{"SIGINT", SIGINT}})
                QTest::addRow("server %s, %s", state, name) << QString::fromLatin1(state) << signal;
            QTest::addRow("server %s, window closed", state) << QString::fromLatin1(state) << 0;
        }
    }

    void endsDuringASearch()
    {
        QFETCH(QString, serverState);
        QFETCH(int, signal);
        SORVANTI_REQUIRE_TEST_SERVER();
        test::TestServer server;
        QVERIFY(server.start());
        test::TestDatabase db(server);
        test::manyPayments(db, 400000);
        db.release();
        const QString folder = test::freshDir(QStringLiteral("session"));
        QVERIFY(!db.writeSettings(folder).isEmpty());
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{folder};
        if (signal == 0)
            args << QStringLiteral("600");
        program.start(QStringLiteral(SORVANTI_SEARCH_SESSION), args);
        QVERIFY(program.waitForStarted());
        QVERIFY(waitForLine(program, "searching", 30000));
        QTest::qWait(200);
        if (serverState == QLatin1String("stopped")) {
            server.pause();
            QTest::qWait(200);
        }
        QElapsedTimer clock;
        clock.start();
        if (signal != 0)
            ::kill(pid_t(program.processId()), signal);
        const bool ended = endsWithZero(program, 10000);
        qInfo("ended after %lld ms", clock.elapsed());
        server.resume();
        QVERIFY(ended);
    }

    // A server that answers nothing, stopped before the start (the start-up
    // waits for the login, no window yet) or while the window is idle: the
    // session's end still ends the program.
    void endsWithTheServerStopped_data()
    {
        QTest::addColumn<bool>("beforeTheStart");
        QTest::newRow("during the start-up login") << true;
        QTest::newRow("while the window is idle") << false;
    }

    void endsWithTheServerStopped()
    {
        QFETCH(bool, beforeTheStart);
        SORVANTI_REQUIRE_TEST_SERVER();
        test::TestServer server;
        QVERIFY(server.start());
        test::TestDatabase db(server);
        db.addClient(1, QStringLiteral("ANA"));
        db.release();
        const QString exe = installProgram();
        QVERIFY(!exe.isEmpty());
        QVERIFY(!db.writeSettings(QFileInfo(exe).path()).isEmpty());
        if (beforeTheStart)
            server.pause();
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(exe, {});
        QVERIFY(program.waitForStarted());
        QVERIFY(!program.waitForFinished(1500));
        if (!beforeTheStart)
            server.pause();
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        const bool ended = endsWithZero(program, 10000);
        qInfo("ended after %lld ms", clock.elapsed());
        server.resume();
        QVERIFY2(ended, program.readAll().constData());
    }

    void startupFailureBox()
    {
        QProcess helper;
        helper.start(QStringLiteral(SORVANTI_STARTUP_FAILURE_HELPER), {});
        QVERIFY(helper.waitForStarted());
        QVERIFY(helper.waitForFinished(30000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 1);
        const QString out = QString::fromUtf8(helper.readAllStandardOutput());
        QVERIFY2(out.count(QStringLiteral("box=")) == 1, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("caption=Application Error\n")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("icon=%1\n").arg(int(QMessageBox::Critical))), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("owner=0\n")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("window-shown=0\n")), qPrintable(out));
        const QRegularExpression text(
            QStringLiteral("text=Exception EReadError in module startupfailure at [0-9A-F]{16}\\.\\n"
                           "Error reading SQL\\.DriverName: Cannot find connection files\\.\\n<end>"));
        QVERIFY2(text.match(out).hasMatch(), qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
