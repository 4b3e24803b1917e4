#pragma once

#include "dataaccess/fbclient.h"

#include <QObject>
#include <QStringList>

#include <vector>

namespace sorvanti {

class SqlQuery;

/// The database connection: a driver configuration and parameter list in
/// the form of the access layer the program was designed on, turned into a
/// Firebird attachment when it connects.
class SqlConnection final : public QObject
{
    Q_OBJECT

public:
    explicit SqlConnection(QObject* owner, const QString& name = {});
    ~SqlConnection() override;

    const QString& connectionName() const noexcept { return m_connectionName; }
    void setConnectionName(const QString& name) { m_connectionName = name; }
    const QString& driverName() const noexcept { return m_driverName; }
    /// A new driver name starts a new parameter list.
    void setDriverName(const QString& name);
    const QString& getDriverFunc() const noexcept { return m_getDriverFunc; }
    void setGetDriverFunc(const QString& name) { m_getDriverFunc = name; }
    const QString& libraryName() const noexcept { return m_libraryName; }
    void setLibraryName(const QString& name) { m_libraryName = name; }
    /// Kept as configuration; the system's Firebird client library is used.
    const QString& vendorLib() const noexcept { return m_vendorLib; }
    void setVendorLib(const QString& name) { m_vendorLib = name; }
    QStringList& params() noexcept { return m_params; }
    const QStringList& params() const noexcept { return m_params; }
    void setParams(const QStringList& params) { m_params = params; }
    bool loginPrompt() const noexcept { return m_loginPrompt; }
    void setLoginPrompt(bool on) { m_loginPrompt = on; }
    bool loadParamsOnConnect() const noexcept { return m_loadParamsOnConnect; }
    void setLoadParamsOnConnect(bool on) { m_loadParamsOnConnect = on; }
    int connectTimeout() const noexcept { return m_connectTimeout; }
    void setConnectTimeout(int seconds) { m_connectTimeout = seconds; }

    bool connected() const noexcept { return m_attachment.isOpen(); }
    /// true connects (throwing the client's error, and staying closed, on
    /// failure); false closes.
    void setConnected(bool on);
    /// Connects unless connected already. A database file opened in this
    /// process that has gone, or been replaced, since is let go first: gone,
    /// the call fails; replaced, it connects to the new one.
    void open();
    /// Closes the queries on this connection, then detaches.
    void close();

    /// What the parameter list gives the client, values trimmed at both ends.
    fb::AttachOptions attachOptions() const;

    /// The attachment of an open connection.
    fb::Attachment& attachment();
    const QString& charset() const noexcept { return m_attachment.options().charset; }
    int dialect() const noexcept { return m_attachment.options().dialect; }

    /// After a failure: drops the attachment when the link to the server is
    /// gone, so that the next query connects again.
    void dropIfBroken(const std::exception_ptr& failure) noexcept;

signals:
    void connectedChanged(bool connected);

private:
    friend class SqlQuery;
    void registerQuery(SqlQuery* query);
    void unregisterQuery(SqlQuery* query);
    void closeQueries() noexcept;
    void rememberLocalFile();
    void checkLocalFile();

    QString m_connectionName;
    QString m_driverName;
    QString m_getDriverFunc;
    QString m_libraryName;
    QString m_vendorLib;
    QStringList m_params;
    bool m_loginPrompt = true;
    bool m_loadParamsOnConnect = false;
    int m_connectTimeout = fb::kDefaultConnectTimeoutSeconds;
    fb::Attachment m_attachment;
    std::vector<SqlQuery*> m_queries;
    /// The database file of an attachment through the embedded engine, and
    /// which file it was when attached.
    QString m_localFile;
    quint64 m_localDevice = 0;
    quint64 m_localInode = 0;
};

} // namespace sorvanti
