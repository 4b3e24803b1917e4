// The program as a process: how it ends, and what it shows when its window
// cannot be made.

#include "support/manypayments.h"
#include "support/testdatabase.h"
#include "support/testenv.h"
#include "support/testserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>

using namespace sorvanti;

namespace {

// The README: a closed window or the session's end ends the program in well
// under a second, whatever the server does; the rest is room for a loaded
// machine.
constexpr int kEndsWithinMs = 2000;
// How long a start or a step may take before the case fails as stuck; what
// is waited for is the event, not the time.
constexpr int kStuckMs = 30000;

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

/// Reads the process's output line by line until one satisfies found;
/// false when it ends or timeoutMs pass first. Every line read is kept.
template <class Found>
bool waitForOutput(QProcess& process, QByteArray& seen, Found found, int timeoutMs = kStuckMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            seen += line;
            if (found(line.trimmed()))
                return true;
        }
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 100)));
    }
}

bool waitForLine(QProcess& process, const QByteArray& wanted, QByteArray& seen)
{
    return waitForOutput(process, seen, [&](const QByteArray& line) { return line == wanted; });
}

/// The program's window painting, as Qt reports it when asked to: the
/// window is on screen and the program in its message loop.
void reportPainting(QProcess& process)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    process.setProcessEnvironment(env);
}

/// Waits until the main window has been drawn to the screen; the other
/// windows drawn before it (a message box) are added to others.
bool waitForMainWindow(QProcess& process, QByteArray& seen, QStringList& others)
{
    static const QRegularExpression flushed(QStringLiteral(
        "^qt\\.widgets\\.painting: Flushing QRegion\\(.*\\) of ([\\w:]+)\\(0x[0-9a-f]+(?:, name=\"(\\w*)\")?"));
    return waitForOutput(process, seen, [&](const QByteArray& line) {
        const QRegularExpressionMatch match = flushed.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            return false;
        if (match.captured(2) == QLatin1String("Form1"))
            return true;
        others << match.captured(1) + QLatin1Char(' ') + match.captured(2);
        return false;
    });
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

/// Sends the signal (0: a line "close" on its input, which closes the
/// window) and waits for the program to end with status 0 in time.
bool endsWhenTold(QProcess& process, int signal)
{
    QElapsedTimer clock;
    clock.start();
    if (signal != 0)
        ::kill(pid_t(process.processId()), signal);
    else
        process.write("close\n");
    const bool ended = endsWithZero(process, kEndsWithinMs);
    qInfo("ended after %lld ms", clock.elapsed());
    return ended;
}

/// Lets a paused server run on when the case ends, however it ends.
struct ResumeAtEnd
{
    test::TestServer& server;
    ~ResumeAtEnd() { server.resume(); }
};

/// A server of the test's own with many payments, for every row of the cases
/// that stop the program in a search: made once, as it takes seconds.
struct SearchFixture
{
    static constexpr int kRows = 400000;

    SearchFixture()
    {
        if (!server.start())
            return;
        db.emplace(server);
        test::manyPayments(*db, kRows);
        db->release();
        ready = !db->writeSettings(folder).isEmpty();
    }

    test::TestServer server;
    std::optional<test::TestDatabase> db;
    QString folder = test::freshDir(QStringLiteral("session"));
    bool ready = false;
};

} // namespace

class TestProcess : public QObject
{
    Q_OBJECT

    std::unique_ptr<SearchFixture> m_search;

private slots:
    void cleanupTestCase() { m_search.reset(); }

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
        reportPainting(program);
        program.start(exe, {});
        QVERIFY(program.waitForStarted());
        // Its window up, and no message box before it.
        QByteArray seen;
        QStringList others;
        QVERIFY2(waitForMainWindow(program, seen, others), seen.right(2000).constData());
        QVERIFY2(others.isEmpty(), qPrintable(others.join(QStringLiteral(", "))));
        // The session ends it as log-off would: the window closes, the program ends.
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(program.processId()), signal);
        QVERIFY2(program.waitForFinished(kEndsWithinMs), "the program did not end");
        qInfo("ended after %lld ms", clock.elapsed());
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
        if (!m_search)
            m_search = std::make_unique<SearchFixture>();
        QVERIFY(m_search->ready);
        test::TestServer& server = m_search->server;
        QVERIFY(server.running());
        const ResumeAtEnd resume{server};
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(SORVANTI_SEARCH_SESSION), {m_search->folder});
        QVERIFY(program.waitForStarted());
        QByteArray seen;
        QVERIFY2(waitForLine(program, "searching", seen), seen.constData());
        // Rows are coming in.
        QVERIFY2(waitForLine(program, "reading", seen), seen.constData());
        if (serverState == QLatin1String("stopped")) {
            server.pause();
            // The fetch has used up what it had and waits on the server.
            QVERIFY(server.waitForClientsWaiting());
        }
        QVERIFY(endsWhenTold(program, signal));
        seen += program.readAll();
        QVERIFY2(!seen.contains("ended rows=" + QByteArray::number(SearchFixture::kRows)),
                 "the search ended before the program was told to end; add rows");
    }

    // While the rows are being saved as a PDF, the session's end and a
    // closed window end the program as soon, and leave no file.
    void endsWhileSavingAPdf_data()
    {
        QTest::addColumn<int>("signal"); // 0: the window is closed instead
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("window closed") << 0;
    }

    void endsWhileSavingAPdf()
    {
        QFETCH(int, signal);
        SORVANTI_REQUIRE_TEST_SERVER();
        if (!m_search)
            m_search = std::make_unique<SearchFixture>();
        QVERIFY(m_search->ready);
        const QString folder = test::freshDir(QStringLiteral("pdf"));
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(SORVANTI_SEARCH_SESSION),
                      {m_search->folder, QStringLiteral("--pdf=") + folder + QStringLiteral("/lista.pdf")});
        QVERIFY(program.waitForStarted());
        QByteArray seen;
        QVERIFY2(waitForLine(program, "ended rows=" + QByteArray::number(SearchFixture::kRows), seen),
                 seen.constData());
        QVERIFY2(waitForLine(program, "saving", seen), seen.constData());
        QVERIFY(endsWhenTold(program, signal));
        seen += program.readAll();
        QVERIFY2(!seen.contains("\nsaved"), "the PDF was whole before the program was told to end; add rows");
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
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
        const ResumeAtEnd resume{server};
        if (beforeTheStart)
            server.pause();
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        reportPainting(program);
        program.start(exe, {});
        QVERIFY(program.waitForStarted());
        QByteArray seen;
        if (beforeTheStart) {
            // Its login waits on the server.
            QVERIFY(server.waitForClientsWaiting());
        } else {
            QStringList others;
            QVERIFY2(waitForMainWindow(program, seen, others), seen.right(2000).constData());
            QVERIFY2(others.isEmpty(), qPrintable(others.join(QStringLiteral(", "))));
            server.pause();
        }
        QCOMPARE(program.state(), QProcess::Running);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        const bool ended = endsWithZero(program, kEndsWithinMs);
        qInfo("ended after %lld ms", clock.elapsed());
        QVERIFY2(ended, (seen + program.readAll()).right(2000).constData());
    }

    void startupFailureBox()
    {
        QProcess helper;
        helper.start(QStringLiteral(SORVANTI_STARTUP_FAILURE_HELPER), {});
        QVERIFY(helper.waitForStarted());
        QVERIFY(helper.waitForFinished(kStuckMs));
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
