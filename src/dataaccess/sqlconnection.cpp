/*
 * Keeps one database attachment and the queries that work through it. Connecting turns the
 * "name=value" entries of m_params into attach options, attaches and notes the identity of a local
 * database file. open() checks that identity before it relies on an existing attachment. Closing
 * shuts the registered queries first, then detaches and signals the change.
 */
#include "dataaccess/sqlconnection.h"

#include "core/exceptions.h"
#include "dataaccess/fberror.h"
#include "dataaccess/sqlquery.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvanti {

namespace {

// Blanks and control characters at either end of a value are not part of it.
QString trimValue(QStringView value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && value[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && value[end - 1].unicode() <= 0x20)
        --end;
    return value.mid(begin, end - begin).toString();
}

} // namespace

SqlConnection::SqlConnection(QObject* owner, const QString& name)
    : QObject(owner)
{
    setObjectName(name);
}

// Queries outlive the connection, so each is told to let go of it. The loop runs over a copy
// because a query may unregister itself meanwhile.
SqlConnection::~SqlConnection()
{
    close();
    for (SqlQuery* query : std::vector<SqlQuery*>(m_queries))
        query->setSQLConnection(nullptr);
}

// Parameters belong to a driver, so a real change closes the connection and empties them; setting
// the same name again keeps both.
void SqlConnection::setDriverName(const QString& name)
{
    if (name == m_driverName)
        return;
    close();
    m_driverName = name;
    m_params.clear();
}

void SqlConnection::setConnected(bool on)
{
    if (on == connected())
        return;
    if (!on) {
        close();
        return;
    }
    if (m_driverName.compare(QLatin1String("Interbase"), Qt::CaseInsensitive) != 0)
        throw EDatabaseError(QStringLiteral("Unknown driver: %1").arg(m_driverName));
    if (m_loadParamsOnConnect)
        throw EDatabaseError(QStringLiteral("No stored connection definitions are available for %1").arg(m_connectionName));
    fb::AttachOptions options = attachOptions();
    try {
        m_attachment = fb::Attachment::attach(options);
    } catch (...) {
        options.password.fill(QLatin1Char('\0'));
        throw;
    }
    options.password.fill(QLatin1Char('\0'));
    rememberLocalFile();
    emit connectedChanged(true);
}

// The check may close a connection whose file was replaced; setConnected() then attaches afresh,
// and otherwise returns at once if still connected.
void SqlConnection::open()
{
    checkLocalFile();
    setConnected(true);
}

namespace {

/// A database string without a host: the embedded engine opens the file.
bool isLocalFile(const QString& database)
{
    const QString target = fb::clientDatabaseString(database);
    if (target.isEmpty())
        return false;
    // A colon after a single leading letter is a drive, not a host: "C:/data/a.fdb" is local,
    // "srv:/data/a.fdb" has its colon at 3 and is remote.
    const qsizetype colon = target.indexOf(QLatin1Char(':'));
    return colon < 0 || (colon == 1 && target[0].isLetter());
}

} // namespace

void SqlConnection::rememberLocalFile()
{
    // Cleared first, so that a remote database or an alias leaves it empty, which turns
    // checkLocalFile() off.
    m_localFile.clear();
    const QString database = m_attachment.options().database;
    if (!isLocalFile(database))
        return;
    struct stat info;
    const QString path = fb::clientDatabaseString(database);
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return; // an alias, not a file of ours to watch
    m_localFile = path;
    m_localDevice = info.st_dev;
    m_localInode = info.st_ino;
}

void SqlConnection::checkLocalFile()
{
    if (!connected() || m_localFile.isEmpty())
        return;
    // The engine keeps reading a file that was deleted or replaced while it
    // was open; the user would go on seeing what is no longer there.
    const QByteArray path = QFile::encodeName(m_localFile);
    struct stat info;
    if (::stat(path.constData(), &info) != 0 || ::access(path.constData(), R_OK | W_OK) != 0) {
        // Both are saved before close(), which may change errno and clears m_localFile.
        const int error = errno;
        const QString file = m_localFile;
        close();
        throw EDatabaseError(QStringLiteral("The database file %1 cannot be reached: %2")
                                 .arg(file, QString::fromLocal8Bit(std::strerror(error))));
    }
    // Another device or inode means a different file now stands at the path. Closing without an
    // error lets open() attach to the new one.
    if (quint64(info.st_dev) != m_localDevice || quint64(info.st_ino) != m_localInode)
        close();
}

// Queries are closed even without an attachment, and before detaching, while their handles still
// have one. The signal is sent only if an attachment was open, so a repeated call is silent.
void SqlConnection::close()
{
    closeQueries();
    if (!m_attachment.isOpen())
        return;
    m_attachment.detach();
    m_localFile.clear();
    emit connectedChanged(false);
}

fb::AttachOptions SqlConnection::attachOptions() const
{
    fb::AttachOptions options;
    // Drops the WIN1252 default of AttachOptions: without a ServerCharSet entry the character set
    // stays empty.
    options.charset.clear();
    options.connectTimeoutSeconds = m_connectTimeout;
    for (const QString& entry : m_params) {
        // Splits at the first '=', so a value may hold more of them: "Password = a=b" gives "a=b".
        // Entries without one are skipped, and of two with the same name the later wins.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = trimValue(QStringView(entry).left(eq));
        const QString value = trimValue(QStringView(entry).mid(eq + 1));
        auto is = [&name](const char* key) { return name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0; };
        if (is("Database"))
            options.database = value;
        else if (is("User_Name"))
            options.user = value;
        else if (is("Password"))
            options.password = value;
        else if (is("RoleName"))
            options.role = value;
        else if (is("ServerCharSet"))
            options.charset = value;
        else if (is("SQLDialect")) {
            bool ok = false;
            const int dialect = value.toInt(&ok);
            // Text that is no number, or one outside 1 to 3, leaves the dialect as it was, 3 by
            // default.
            if (ok && dialect >= 1 && dialect <= 3)
                options.dialect = dialect;
        }
    }
    return options;
}

fb::Attachment& SqlConnection::attachment()
{
    if (!connected())
        throw EDatabaseError(QStringLiteral("Database not open"));
    return m_attachment;
}

// Meant to be called with the exception a statement ended in. It is rethrown here only to learn
// its type and goes no further. The server is pinged only when the codes do not already tell of a
// loss.
void SqlConnection::dropIfBroken(const std::exception_ptr& failure) noexcept
{
    if (!m_attachment.isOpen() || !failure)
        return;
    bool lost = false;
    try {
        std::rethrow_exception(failure);
    } catch (const ESQLError& e) {
        // A message that does not say so may still come from a dead link.
        lost = e.isConnectionLoss() || !m_attachment.ping();
    } catch (...) {
        // The program's own errors say nothing about the link.
    }
    if (lost)
        close();
}

// Registering twice keeps one entry.
void SqlConnection::registerQuery(SqlQuery* query)
{
    if (std::find(m_queries.begin(), m_queries.end(), query) == m_queries.end())
        m_queries.push_back(query);
}

void SqlConnection::unregisterQuery(SqlQuery* query)
{
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), query), m_queries.end());
}

void SqlConnection::closeQueries() noexcept
{
    // Walks a copy, so that a query leaving the list while it closes does not upset the loop.
    for (SqlQuery* query : std::vector<SqlQuery*>(m_queries))
        query->close();
}

} // namespace sorvanti
