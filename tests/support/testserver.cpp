/*
 * Runs a private Firebird server from its own folder under the temporary directory and controls it
 * by signals. The constructor picks a port and fills the folder with links to installed files,
 * copies and two configuration files. start() launches the binary under the firebird account and
 * polls the kernel's socket table until the port listens; the other controls act on that process
 * and keep m_paused in step. Port and folder stay the same between starts, so databases in the
 * data folder outlast a restart.
 */
#include "testserver.h"

#include "testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sorvanti::test {

namespace {

const char kServerBinary[] = "/usr/sbin/firebird";
const char kServerRoot[] = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
const char kSecurityDatabase[] = "/var/lib/firebird/3.0/system/security3.fdb";

bool portFree(int port)
{
    // Binds the port and lets go of it on return, so the answer holds for this moment alone.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}

// The first port the system hands out for outgoing connections.
int firstEphemeralPort()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!range.open(QIODevice::ReadOnly))
        return 32768;
    // The line holds two numbers, e.g. "32768 60999", and the first is taken. Text that is no
    // number gives 0 and so the default.
    const int first = range.readLine().simplified().split(' ').value(0).toInt();
    return first > 0 ? first : 32768;
}

// A port for one test server: below the range of outgoing connections, so
// that none takes it while the server is stopped, and held by a lock on its
// byte of a file shared by the test processes run beside this one (a lock
// of the open file, so that each server of a process holds its own).
int reservePort(int& lock)
{
    constexpr int kFirst = 20000;
    const int end = firstEphemeralPort();
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/sorvanti-test-ports.lock"));
    // Random picks need room: an end of 32768 leaves 12768 ports, while an end of 21000 or less
    // goes straight to the fallback below. O_CLOEXEC keeps the descriptor out of the server
    // process, whose copy would keep the lock alive.
    const int fd = end > kFirst + 1000 ? ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600) : -1;
    if (fd >= 0) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const int port = QRandomGenerator::global()->bounded(kFirst, end);
            // The empty braces also zero l_pid, which F_OFD_SETLK demands.
            struct flock range = {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            // The offset is the port number, so port 20500 locks byte 20500. A lock may lie past
            // the end of the file, which stays empty.
            range.l_start = port;
            range.l_len = 1;
            // Does not wait: a byte locked by another test server fails at once and another random
            // port is tried.
            if (::fcntl(fd, F_OFD_SETLK, &range) != 0)
                continue;
            // The lock binds test servers alone, so another program may still have the port; the
            // byte is then released and the search goes on.
            if (portFree(port)) {
                lock = fd;
                return port;
            }
            range.l_type = F_UNLCK;
            ::fcntl(fd, F_OFD_SETLK, &range);
        }
        ::close(fd);
    }
    QTcpServer probe;
    // Fallback without a lock: port 0 lets the system choose, and the lock argument keeps the
    // caller's value.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One IPv4 socket of the system's table (/proc/net/tcp).
struct TcpSocket
{
    QByteArray localAddress;
    int localPort = 0;
    QByteArray remoteAddress;
    int remotePort = 0;
    int state = 0;
    // Bytes the kernel has received that the socket's owner has not read yet.
    qint64 unread = 0;
};
constexpr int kListening = 0x0A;
constexpr int kEstablished = 0x01;

std::vector<TcpSocket> tcpSockets()
{
    std::vector<TcpSocket> sockets;
    QFile table(QStringLiteral("/proc/net/tcp"));
    // An unreadable table looks like one without sockets, so callers that poll run into their
    // deadline.
    if (!table.open(QIODevice::ReadOnly))
        return sockets;
    table.readLine(); // the titles
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        // The fields start with the entry number, local address, remote address, state and the two
        // queues. A local "0100007F:4E20" gives port 20000; in the queues the part after the colon
        // is the receiving side.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5)
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        const QList<QByteArray> remote = fields[2].split(':');
        const QList<QByteArray> queues = fields[4].split(':');
        if (local.size() != 2 || remote.size() != 2 || queues.size() != 2)
            continue;
        TcpSocket socket;
        socket.localAddress = local[0];
        socket.localPort = local[1].toInt(nullptr, 16);
        socket.remoteAddress = remote[0];
        socket.remotePort = remote[1].toInt(nullptr, 16);
        socket.state = fields[3].toInt(nullptr, 16);
        socket.unread = queues[1].toLongLong(nullptr, 16);
        sockets.push_back(socket);
    }
    return sockets;
}

bool listening(int port)
{
    for (const TcpSocket& socket : tcpSockets()) {
        if (socket.localPort == port && socket.state == kListening)
            return true;
    }
    return false;
}

// Whether every thread of the process has taken a stop signal.
bool stopped(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // No threads listed means that the process is gone, which does not count as stopped.
    if (ids.isEmpty())
        return false;
    for (const QString& id : ids) {
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        // The state letter follows the name in parentheses, as in "412 (firebird) T 1". The name
        // may contain parentheses itself, so the last one is sought.
        const qsizetype name = text.lastIndexOf(')');
        if (name < 0 || name + 2 >= text.size() || (text[name + 2] != 'T' && text[name + 2] != 't'))
            return false;
    }
    return true;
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
    // Root is needed to give files to the firebird account and to switch to it in start().
    return ::geteuid() == 0 && QFile::exists(QLatin1String(kServerBinary))
           && QFile::exists(QLatin1String(kSecurityDatabase)) && ::getpwnam("firebird") != nullptr;
}

TestServer::TestServer()
    : m_root(QDir::tempPath() + QStringLiteral("/sorvanti-fb-") + QUuid::createUuid().toString(QUuid::Id128).left(12))
    , m_port(reservePort(m_portLock))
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
    // What was copied or written so far belongs to root, while the server runs as firebird and
    // must write to the lock folder and the security database.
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
    // Any non-empty value keeps the folder, with server.log in it, for a look after the test.
    if (qEnvironmentVariableIsEmpty("SORVANTI_KEEP_SERVER_DIR"))
        QDir(m_root).removeRecursively();
    if (m_portLock >= 0)
        ::close(m_portLock);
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
    // setpriv replaces itself with the server instead of starting a child, so processId() is the
    // server's own and the signals sent later reach it.
    m_process.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=firebird"), QStringLiteral("--regid=firebird"),
                                                QStringLiteral("--init-groups"), QLatin1String(kServerBinary)});
    if (!m_process.waitForStarted(5000))
        return false;
    // Polled: the server tells nothing when it listens. It takes a tenth of
    // a second; the limit is for a server that never does.
    const QDeadlineTimer deadline(30000);
    while (!listening(m_port)) {
        // When the limit runs out the process is left running; stop(), which the destructor calls
        // too, ends it.
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        // Serves as a pause of 5 ms that also lets QProcess notice an early exit, keeping the
        // state tested above current.
        m_process.waitForFinished(5);
    }
    return true;
}

void TestServer::stop()
{
    if (!running())
        return;
    // A frozen process would hold the signal until it runs again.
    resume();
    m_process.terminate();
    // It ends in a tenth of a second; one stuck in its shutdown goes as a
    // crash would.
    if (!m_process.waitForFinished(5000)) {
        qWarning("the test server on port %d did not end on SIGTERM; killed", m_port);
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void TestServer::kill()
{
    if (!running())
        return;
    ::kill(pid_t(m_process.processId()), SIGKILL);
    // SIGKILL ends a frozen process too, so no SIGCONT comes first. The wait lets QProcess see the
    // end, without which start() would take the server for running.
    m_process.waitForFinished(5000);
    m_paused = false;
}

void TestServer::pause()
{
    if (!running() || m_paused || ::kill(pid_t(m_process.processId()), SIGSTOP) != 0)
        return;
    m_paused = true;
    // Sent is not yet taken: a thread that runs on could still answer.
    const QDeadlineTimer deadline(5000);
    // If the deadline passes first, m_paused stays set all the same, so resume() still sends
    // SIGCONT.
    while (!stopped(m_process.processId()) && !deadline.hasExpired())
        QThread::msleep(1);
}

bool TestServer::waitForClientsWaiting(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const std::vector<TcpSocket> sockets = tcpSockets();
        int clients = 0;
        bool drained = true;
        for (const TcpSocket& client : sockets) {
            // A client's end has the server's port as its remote port. The server's own ends have
            // it as their local port and are passed over.
            if (client.remotePort != m_port || client.state != kEstablished)
                continue;
            ++clients;
            drained = drained && client.unread == 0;
        }
        // Without the count, a table with no client yet would pass as drained and end the wait too
        // early.
        if (clients > 0 && drained)
            return true;
        // Tested after a look at the table, so even a timeout of 0 checks once.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
}

void TestServer::resume()
{
    if (m_paused && running())
        ::kill(pid_t(m_process.processId()), SIGCONT);
    // Cleared even when the process has gone, so that a server started later is not taken for a
    // paused one.
    m_paused = false;
}

bool TestServer::running() const
{
    // A process still starting counts as running, so start() does not launch a second one.
    return m_process.state() != QProcess::NotRunning;
}

QString TestServer::host() const
{
    return QStringLiteral("127.0.0.1/%1").arg(m_port);
}

} // namespace sorvanti::test
