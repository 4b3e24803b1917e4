// The program as a process: how it ends, and what it shows when its window
// cannot be made.

#include "support/testdatabase.h"
#include "support/testenv.h"

#include <QDir>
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
