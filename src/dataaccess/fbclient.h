#pragma once

#include "regional/displayformats.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace Firebird {
class IAttachment;
}

namespace sorvanti::fb {

/// How long an attachment may take to reach a server before it gives up.
/// The client's own default waits minutes on a host that does not answer.
inline constexpr int kDefaultConnectTimeoutSeconds = 10;

/// What is needed to attach to a database.
struct AttachOptions
{
    /// As the client takes it: "host:path", "host/port:path" or a local path.
    QString database;
    QString user;
    QString password;
    QString role;
    /// Connection character set; names the encoding of every text exchanged.
    QString charset = QStringLiteral("WIN1252");
    int dialect = 3;
    int connectTimeoutSeconds = kDefaultConnectTimeoutSeconds;
    /// Page cache in pages for a database being created (0: server default).
    int pageBuffers = 0;
};

/// A value handed to or read from a statement by execute() and query().
/// QString is encoded in the connection's character set; QByteArray is sent
/// as it is.
using SqlValue = std::variant<std::monostate, std::int32_t, std::int64_t, regional::Decimal, QDate, QString,
                              QByteArray, double>;

/// The Firebird client library of this process.
class Client final
{
public:
    /// Ends the client's threads and attachments; call once at exit.
    static void shutdown() noexcept;
};

/// An attachment to a database. Detached (or, when the link is gone,
/// dropped) when it goes.
class Attachment final
{
public:
    Attachment() noexcept;
    ~Attachment();
    Attachment(Attachment&&) noexcept;
    Attachment& operator=(Attachment&&) noexcept;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    /// Attaches; throws ESQLError with the client's message on failure.
    static Attachment attach(const AttachOptions& options);
    /// Creates the database file and attaches to it.
    static Attachment create(const AttachOptions& options);

    bool isOpen() const noexcept;
    const AttachOptions& options() const noexcept;

    /// Detaches; a failure (the link is already gone) still ends the attachment.
    void detach() noexcept;
    /// Drops the database and ends the attachment.
    void dropDatabase();
    /// Asks the server whether the attachment still works.
    bool ping() noexcept;

    /// Runs one statement in a transaction of its own and commits it.
    void execute(const QString& sql, const std::vector<SqlValue>& params = {});
    /// Runs a query in a read-only transaction and returns all its rows.
    std::vector<std::vector<SqlValue>> query(const QString& sql, const std::vector<SqlValue>& params = {});

    /// For the access layer's own statements.
    Firebird::IAttachment* handle() const noexcept;

private:
    static Attachment open(const AttachOptions& options, bool create);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// "host:path" with an empty host is local access to path; the client
/// refuses a database string that starts with ':'.
QString clientDatabaseString(const QString& database);

} // namespace sorvanti::fb
