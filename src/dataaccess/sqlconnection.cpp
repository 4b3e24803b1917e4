#include "dataaccess/sqlconnection.h"

#include "core/exceptions.h"
#include "dataaccess/fberror.h"
#include "dataaccess/sqlquery.h"

#include <algorithm>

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

SqlConnection::~SqlConnection()
{
    close();
    for (SqlQuery* query : std::vector<SqlQuery*>(m_queries))
        query->setSQLConnection(nullptr);
}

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
    emit connectedChanged(true);
}

void SqlConnection::open()
{
    setConnected(true);
}

void SqlConnection::close()
{
    closeQueries();
    if (!m_attachment.isOpen())
        return;
    m_attachment.detach();
    emit connectedChanged(false);
}

fb::AttachOptions SqlConnection::attachOptions() const
{
    fb::AttachOptions options;
    options.charset.clear();
    options.connectTimeoutSeconds = m_connectTimeout;
    for (const QString& entry : m_params) {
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
    for (SqlQuery* query : std::vector<SqlQuery*>(m_queries))
        query->close();
}

} // namespace sorvanti
