#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

namespace sorvanti::test {

namespace {

// The server runs as its own user and must reach the databases.
QString openFolder(const QString& path)
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0777);
    return path;
}

QString unique(const QString& folder, const QString& prefix)
{
    return folder + QLatin1Char('/') + prefix + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QString databaseBase()
{
    return QDir::tempPath() + QStringLiteral("/sorvanti-tests-%1").arg(QCoreApplication::applicationPid());
}

} // namespace

QString workDir()
{
    static const QString dir = [] {
        openFolder(QStringLiteral(SORVANTI_TEST_WORK_DIR));
        const QString path = openFolder(QStringLiteral(SORVANTI_TEST_WORK_DIR "/%1-%2")
                                            .arg(QCoreApplication::applicationName())
                                            .arg(QCoreApplication::applicationPid()));
        qAddPostRoutine([] { QDir(workDir()).removeRecursively(); });
        return path;
    }();
    return dir;
}

QString freshDir(const QString& prefix)
{
    return openFolder(unique(workDir(), prefix));
}

QString freshDatabaseDir()
{
    static const QString base = [] {
        qAddPostRoutine([] { QDir(databaseBase()).removeRecursively(); });
        return openFolder(databaseBase());
    }();
    return openFolder(unique(base, QStringLiteral("db")));
}

QString serverHost()
{
    return qEnvironmentVariable("SORVANTI_TEST_SERVER");
}

namespace {

QString passwordFileValue(const QString& key)
{
    QFile file(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression line(QStringLiteral("^%1=\"?([^\"\\n]*)\"?$").arg(key), QRegularExpression::MultilineOption);
    const auto match = line.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

QString serverUser()
{
    const QString env = qEnvironmentVariable("ISC_USER");
    if (!env.isEmpty())
        return env;
    const QString file = passwordFileValue(QStringLiteral("ISC_USER"));
    return file.isEmpty() ? QStringLiteral("SYSDBA") : file;
}

QString serverPassword()
{
    const QString env = qEnvironmentVariable("ISC_PASSWORD");
    return env.isEmpty() ? passwordFileValue(QStringLiteral("ISC_PASSWORD")) : env;
}

bool inCi()
{
    return !qEnvironmentVariable("CI").isEmpty();
}

namespace {

QString passName()
{
    return qEnvironmentVariable("SORVANTI_TEST_PASS");
}

void writePassLog(const char* outcome, Needs needs)
{
    const QString log = qEnvironmentVariable("SORVANTI_PASS_LOG");
    if (log.isEmpty() || passName().isEmpty())
        return;
    QFile file(log);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QByteArray line = passName().toUtf8() + ' ' + outcome + ' ' + (needs == Needs::Root ? "root " : "user ")
        + QCoreApplication::applicationName().toUtf8() + "::" + QTest::currentTestFunction() + '('
        + QByteArray(QTest::currentDataTag() ? QTest::currentDataTag() : "") + ")\n";
    // One write, so lines of suites running side by side do not mix.
    file.write(line);
}

} // namespace

void recordRan(Needs needs)
{
    writePassLog("ran", needs);
}

bool leaveToOtherPass(Needs needs)
{
    const QString other = needs == Needs::Root ? QStringLiteral("unprivileged") : QStringLiteral("root");
    if (passName() != other || qEnvironmentVariable("SORVANTI_PASS_LOG").isEmpty())
        return false;
    writePassLog("left", needs);
    return true;
}

} // namespace sorvanti::test
