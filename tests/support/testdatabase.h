#pragma once

#include "core/decimal.h"
#include "firebird/attachment.h"
#include "tools/statements.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace sorvanti::test {

class TestServer;

/// A database file made for one test, with the payment tables, dropped when
/// the object goes. Embedded: opened in this process by file path. Server:
/// made and reached through the server the test run started.
class TestDatabase
{
public:
    enum class Access { Embedded, Server };

    explicit TestDatabase(Access access = Access::Embedded, bool withKeys = true);
    /// A database on a server of the test's own.
    explicit TestDatabase(const TestServer& server, bool withKeys = true);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    Access access() const noexcept { return m_access; }
    /// Empty for the embedded engine.
    QString host() const;
    const QString& path() const noexcept { return m_path; }
    /// What the client takes to reach it.
    QString connectString() const;
    QString user() const;
    QString password() const;

    /// The fixture's own attachment (opened again when needed).
    firebird::Attachment& admin();
    /// Ends the fixture's attachment, e.g. before the server is stopped.
    void release();
    void exec(const QString& sql, const std::vector<firebird::SqlValue>& params = {});

    void addClient(std::optional<int> id, std::optional<QString> name);
    /// A name given as raw WIN1252 bytes.
    void addClientBytes(int id, const QByteArray& win1252Name);
    void addPayment(std::optional<int> id, int clientId, std::optional<QDate> date, std::optional<QString> valor);

    /// Writes a Sorvanti.INI for this database into folder and returns its path.
    QString writeSettings(const QString& folder, const QString& password = QString()) const;

private:
    void create(bool withKeys);

    Access m_access;
    QString m_host;
    QString m_path;
    firebird::Attachment m_admin;
};

/// A decimal from its text ("-12.34").
Decimal decimal(const QString& text);

/// Makes short calls on the attachment while another thread raises cancel
/// requests all the while. The embedded engine as a rule keeps one of them,
/// the one that came as the last call was ending after the engine had last
/// looked, and holds it against the next statement. Returns how many of the
/// calls were cancelled.
int raiseCancelsDuringCalls(firebird::Attachment& attachment, int calls = 50);

} // namespace sorvanti::test
