/*
 * Creates a throwaway Firebird database for one test, fills it through the fixture's own
 * attachment and removes it at the end. Both constructors settle access mode, host and path before
 * create() runs, because the connect string, user and password are worked out from them. Later
 * statements go through admin(), which attaches again after release(). The free functions at the
 * end turn decimal text into an integer with a scale and make cancel requests race with running
 * calls.
 */
#include "testdatabase.h"

#include "core/exceptions.h"
#include "core/secret.h"
#include "payments/paymentschema.h"
#include "testenv.h"
#include "testserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <atomic>
#include <thread>

namespace sorvanti::test {

TestDatabase::TestDatabase(Access access, bool withKeys)
    : m_access(access)
    , m_host(access == Access::Server ? serverHost() : QString())
    , m_path(freshDatabaseDir() + QStringLiteral("/test.fdb"))
{
    create(withKeys);
}

// The file lies directly in the server's data folder, which several databases may share, so eight
// hex digits of a UUID tell them apart, as in test-1a2b3c4d.fdb.
TestDatabase::TestDatabase(const TestServer& server, bool withKeys)
    : m_access(Access::Server)
    , m_host(server.host())
    , m_path(server.dataDir() + QStringLiteral("/test-") + QUuid::createUuid().toString(QUuid::Id128).left(8)
             + QStringLiteral(".fdb"))
{
    create(withKeys);
}

namespace {

// The tables without keys, so that a test can store a payment without a
// number.
QStringList keylessSchema()
{
    // ID_CLIENTE stays NOT NULL: a keyless payment may lack its number, date or value, but not its
    // client.
    return {
        QStringLiteral("CREATE TABLE CLIENTES (ID INTEGER, NOME VARCHAR(30))"),
        QStringLiteral("CREATE TABLE PAGAMENTOS (ID_PAGAMENTOS INTEGER, ID_CLIENTE INTEGER NOT NULL,"
                       " DATA DATE, VALOR NUMERIC(15,2))"),
    };
}

firebird::Attachment open(const QString& database, const QString& user, const QString& password, bool create)
{
    firebird::AttachOptions options;
    options.database = database;
    options.user = user;
    QByteArray secret = password.toUtf8();
    options.password = secret;
    // The local password bytes are wiped on success and on failure alike; the exception then goes
    // on to the caller unchanged.
    try {
        firebird::Attachment attachment =
            create ? firebird::Attachment::create(options) : firebird::Attachment::attach(options);
        wipe(secret);
        return attachment;
    } catch (...) {
        wipe(secret);
        throw;
    }
}

} // namespace

void TestDatabase::create(bool withKeys)
{
    m_admin = open(connectString(), user(), password(), true);
    for (const QString& statement : withKeys ? payments::paymentSchema() : keylessSchema())
        execute(m_admin, statement);
}

TestDatabase::~TestDatabase()
{
    // Dropping needs an open attachment, so a released fixture attaches once more here. No
    // exception may leave a destructor, so a failed attach or drop ends in a plain detach.
    try {
        admin().dropDatabase();
    } catch (...) {
        m_admin.detach();
    }
    // Matters when the drop failed and left the file behind. rmdir() takes only an empty folder,
    // so one that still holds other files stays.
    QFile::remove(m_path);
    QDir().rmdir(QFileInfo(m_path).path());
}

QString TestDatabase::host() const
{
    return m_host;
}

QString TestDatabase::connectString() const
{
    // Host localhost/3050 and path /data/test.fdb give localhost/3050:/data/test.fdb; the embedded
    // engine takes the bare path.
    return m_access == Access::Server ? m_host + QLatin1Char(':') + m_path : m_path;
}

QString TestDatabase::user() const
{
    return m_access == Access::Server ? serverUser() : QStringLiteral("SYSDBA");
}

QString TestDatabase::password() const
{
    return m_access == Access::Server ? serverPassword() : QString();
}

firebird::Attachment& TestDatabase::admin()
{
    if (!m_admin.isOpen())
        m_admin = open(connectString(), user(), password(), false);
    return m_admin;
}

void TestDatabase::release()
{
    m_admin.detach();
}

void TestDatabase::exec(const QString& sql, const std::vector<firebird::SqlValue>& params)
{
    execute(admin(), sql, params);
}

void TestDatabase::addClient(std::optional<int> id, std::optional<QString> name)
{
    // A missing value is bound as a default-constructed SqlValue, so the statement keeps the same
    // two parameters in every case.
    exec(QStringLiteral("INSERT INTO CLIENTES (ID, NOME) VALUES (?, ?)"),
         {id ? firebird::SqlValue(std::int32_t(*id)) : firebird::SqlValue(),
          name ? firebird::SqlValue(*name) : firebird::SqlValue()});
}

void TestDatabase::addClientBytes(int id, const QByteArray& win1252Name)
{
    exec(QStringLiteral("INSERT INTO CLIENTES (ID, NOME) VALUES (?, ?)"), {std::int32_t(id), win1252Name});
}

void TestDatabase::addPayment(std::optional<int> id, int clientId, std::optional<QDate> date,
                              std::optional<QString> valor)
{
    exec(QStringLiteral("INSERT INTO PAGAMENTOS (ID_PAGAMENTOS, ID_CLIENTE, DATA, VALOR) VALUES (?, ?, ?, ?)"),
         {id ? firebird::SqlValue(std::int32_t(*id)) : firebird::SqlValue(), std::int32_t(clientId),
          date ? firebird::SqlValue(*date) : firebird::SqlValue(),
          valor ? firebird::SqlValue(decimal(*valor)) : firebird::SqlValue()});
}

QString TestDatabase::writeSettings(const QString& folder, const QString& password) const
{
    const QString path = folder + QStringLiteral("/Sorvanti.INI");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // The host has a key of its own, so local takes the bare path and not connectString(). Only a
    // null password falls back to the fixture's; an empty one that is not null is written as
    // given.
    const QString text = QStringLiteral("[Configuracao]\r\nHost=%1\r\nlocal=%2\r\nUsuario=%3\r\nSenha=%4\r\n")
                             .arg(host(), m_path, user(), password.isNull() ? this->password() : password);
    file.write(text.toUtf8());
    return path;
}

Decimal decimal(const QString& text)
{
    // For "-12.34" the dot is at 3, the digits become -1234 and the scale is 6 - 3 - 1 = 2.
    // Trailing zeros count: "5.00" gives 500 with scale 2. Text that toLongLong() cannot read
    // gives 0 digits without an error.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString digits = dot < 0 ? text : text.left(dot) + text.mid(dot + 1);
    return {digits.toLongLong(), dot < 0 ? 0 : int(text.size() - dot - 1)};
}

int raiseCancelsDuringCalls(firebird::Attachment& attachment, int calls)
{
    std::atomic<bool> raising{false};
    std::atomic<bool> done{false};
    std::thread raiser([&] {
        while (!done) {
            attachment.cancelHandle().cancel(firebird::CancelMode::Raise);
            raising = true;
        }
    });
    // Waits for the first request to be raised, so that no call runs before the other thread is at
    // work.
    while (!raising)
        std::this_thread::yield();
    int cancelled = 0;
    for (int i = 0; i < calls; ++i) {
        try {
            query(attachment, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        } catch (const SqlError&) {
            ++cancelled;
        }
    }
    done = true;
    // The thread uses the attachment and this function's locals by reference, so it must have
    // ended before they go.
    raiser.join();
    return cancelled;
}

} // namespace sorvanti::test
