#include "testserver.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvanti::test {

namespace {

const char kServerBinary[] = "/usr/sbin/firebird";
const char kServerRoot[] = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
const char kSecurityDatabase[] = "/var/lib/firebird/3.0/system/security3.fdb";

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

void chownToFirebird(const QString& path)
{
    if (const passwd* fb = ::getpwnam("firebird")) [[maybe_unused]]
        int r = ::chown(QFile::encodeName(path).constData(), fb->pw_uid, fb->pw_gid);
}

} // namespace

bool TestServer::possible()
{
    return ::geteuid() == 0 && QFile::exists(QLatin1String(kServerBinary))
           && QFile::exists(QLatin1String(kSecurityDatabase)) && ::getpwnam("firebird") != nullptr;
}

TestServer::TestServer()
    : m_root(QDir::tempPath() + QStringLiteral("/sorvanti-fb-") + QUuid::createUuid().toString(QUuid::Id128).left(12))
    , m_port(freePort())
{
    m_dataDir = m_root + QStringLiteral("/data");
    QDir().mkpath(m_dataDir);
    QDir().mkpath(m_root + QStringLiteral("/lock"));
    for (const char* entry : {"lib", "plugins", "UDF", "firebird.msg", "plugins.conf", "fbtrace.conf"})
        QFile::link(QLatin1String(kServerRoot) + QLatin1Char('/') + QLatin1String(entry),
                    m_root + QLatin1Char('/') + QLatin1String(entry));
    // The character sets' module is found through the root; a linked folder
    // leaves them undefined, so it is copied.
    QDir().mkpath(m_root + QStringLiteral("/intl"));
    for (const char* entry : {"libfbintl.so", "fbintl.conf"})
        QFile::copy(QLatin1String(kServerRoot) + QStringLiteral("/intl/") + QLatin1String(entry),
                    m_root + QStringLiteral("/intl/") + QLatin1String(entry));
    QFile::copy(QLatin1String(kSecurityDatabase), m_root + QStringLiteral("/security3.fdb"));
    writeFile(m_root + QStringLiteral("/firebird.conf"),
              QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nUdfAccess = None\n"
                             "SecurityDatabase = %2/security3.fdb\n")
                  .arg(m_port)
                  .arg(m_root)
                  .toUtf8());
    writeFile(m_root + QStringLiteral("/databases.conf"),
              QStringLiteral("security.db = %1/security3.fdb\n{\n  RemoteAccess = false\n}\n").arg(m_root).toUtf8());
    for (const QString& path : {m_root, m_dataDir, m_root + QStringLiteral("/lock"), m_root + QStringLiteral("/intl"),
                                m_root + QStringLiteral("/security3.fdb"), m_root + QStringLiteral("/firebird.conf"),
                                m_root + QStringLiteral("/databases.conf")})
        chownToFirebird(path);
    ::chmod(QFile::encodeName(m_root).constData(), 0777);
    ::chmod(QFile::encodeName(m_dataDir).constData(), 0777);
}

TestServer::~TestServer()
{
    stop();
    if (qEnvironmentVariableIsEmpty("SORVANTI_KEEP_SERVER_DIR"))
        QDir(m_root).removeRecursively();
}

bool TestServer::start()
{
    if (running())
        return true;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), m_root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_root + QStringLiteral("/lock"));
    m_process.setProcessEnvironment(env);
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardOutputFile(m_root + QStringLiteral("/server.log"));
    m_process.setStandardErrorFile(m_root + QStringLiteral("/server.log"), QIODevice::Append);
    m_process.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=firebird"), QStringLiteral("--regid=firebird"),
                                                QStringLiteral("--init-groups"), QLatin1String(kServerBinary)});
    if (!m_process.waitForStarted(5000))
        return false;
    for (int i = 0; i < 200; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        if (socket.waitForConnected(100))
            return true;
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return false;
}

void TestServer::stop()
{
    if (!running())
        return;
    // A frozen process would hold the signal until it runs again.
    resume();
    m_process.terminate();
    if (!m_process.waitForFinished(20000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void TestServer::kill()
{
    if (!running())
        return;
    ::kill(pid_t(m_process.processId()), SIGKILL);
    m_process.waitForFinished(5000);
    m_paused = false;
}

void TestServer::pause()
{
    if (running() && !m_paused && ::kill(pid_t(m_process.processId()), SIGSTOP) == 0)
        m_paused = true;
}

void TestServer::resume()
{
    if (m_paused && running())
        ::kill(pid_t(m_process.processId()), SIGCONT);
    m_paused = false;
}

bool TestServer::running() const
{
    return m_process.state() != QProcess::NotRunning;
}

QString TestServer::host() const
{
    return QStringLiteral("127.0.0.1/%1").arg(m_port);
}

} // namespace sorvanti::test
