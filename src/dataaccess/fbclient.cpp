/*
 * Wraps the Firebird client's object interface in an Attachment that opens, creates, queries and
 * drops a database. open builds the parameter block and connects; execute and query then each
 * start their own Transaction, prepare the encoded SQL, bind values through inputMessage and
 * commit at the end, with query reading its rows through readValue. The connection's charset, kept
 * in the attachment's options, decides how text is encoded and decoded. The conversion helpers let
 * FbException through; open, execute, query and dropDatabase translate it, while detach and ping
 * swallow it.
 */
#include "dataaccess/fbclient.h"

#include "core/win1252.h"
#include "dataaccess/fberror.h"
#include "dataaccess/fbinternal.h"
#include "firebird/lockfolder.h"

#include <QStringDecoder>

#include <cstring>

namespace sorvanti::fb {

// Decides between the two text encodings used below: these names mean UTF-8, and any other name,
// an empty one included, is treated as WIN1252.
bool isMultiByteCharset(const QString& charset)
{
    return charset.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0
        || charset.compare(QLatin1String("UNICODE_FSS"), Qt::CaseInsensitive) == 0;
}

namespace {

void wipe(QByteArray& secret)
{
    // Keeps a password from lingering in freed memory.
    if (!secret.isEmpty())
        std::memset(secret.data(), 0, size_t(secret.size()));
    secret.clear();
}

Owned<api::IXpbBuilder> attachParameters(Status& st, const AttachOptions& options, bool forCreate)
{
    // Status overloads unary &, so &st hands the client a wrapper that throws FbException; that is
    // why the calls here check no error result.
    Owned<api::IXpbBuilder> dpb(master()->getUtilInterface()->getXpbBuilder(&st, api::IXpbBuilder::DPB, nullptr, 0));
    // Every text of the parameter block is UTF-8, so names and passwords
    // reach the server alike whatever the system's locale.
    dpb->insertTag(&st, isc_dpb_utf8_filename);
    QByteArray user = options.user.toUtf8();
    QByteArray password = options.password.toUtf8();
    // Named even when empty: the client must not fall back on ISC_USER or
    // ISC_PASSWORD from the environment.
    dpb->insertBytes(&st, isc_dpb_user_name, user.constData(), unsigned(user.size()));
    dpb->insertBytes(&st, isc_dpb_password, password.constData(), unsigned(password.size()));
    wipe(password);
    if (!options.role.isEmpty()) {
        const QByteArray role = options.role.toUtf8();
        dpb->insertBytes(&st, isc_dpb_sql_role_name, role.constData(), unsigned(role.size()));
    }
    if (!options.charset.isEmpty())
        dpb->insertString(&st, isc_dpb_lc_ctype, options.charset.toLatin1().constData());
    dpb->insertInt(&st, isc_dpb_sql_dialect, options.dialect);
    if (options.connectTimeoutSeconds > 0)
        dpb->insertInt(&st, isc_dpb_connect_timeout, options.connectTimeoutSeconds);
    // These tags shape the new database itself: the dialect and charset above hold for this
    // connection, while those here are stored in the database. Forced writes are off, so the
    // operating system decides when pages reach the disk.
    if (forCreate) {
        dpb->insertInt(&st, isc_dpb_set_db_sql_dialect, options.dialect);
        if (!options.charset.isEmpty())
            dpb->insertString(&st, isc_dpb_set_db_charset, options.charset.toLatin1().constData());
        dpb->insertInt(&st, isc_dpb_page_size, 8192);
        dpb->insertInt(&st, isc_dpb_force_write, 0);
        if (options.pageBuffers > 0)
            dpb->insertInt(&st, isc_dpb_set_page_buffers, options.pageBuffers);
    }
    return dpb;
}

} // namespace

// ---------------------------------------------------------------- helpers

Transaction::Transaction(api::IAttachment* attachment, TransactionKind kind)
{
    Status st;
    Owned<api::IXpbBuilder> tpb(master()->getUtilInterface()->getXpbBuilder(&st, api::IXpbBuilder::TPB, nullptr, 0));
    // Read committed with rec_version sees the last committed version of a row even while another
    // transaction is changing it, and nowait keeps it from blocking.
    if (kind == TransactionKind::ReadOnlyReadCommitted) {
        tpb->insertTag(&st, isc_tpb_read);
        tpb->insertTag(&st, isc_tpb_read_committed);
        tpb->insertTag(&st, isc_tpb_rec_version);
        tpb->insertTag(&st, isc_tpb_nowait);
    } else {
        // Concurrency gives a snapshot taken at the start; with wait, a conflicting update waits
        // for the other transaction to end instead of failing at once.
        tpb->insertTag(&st, isc_tpb_write);
        tpb->insertTag(&st, isc_tpb_concurrency);
        tpb->insertTag(&st, isc_tpb_wait);
    }
    m_handle.reset(attachment->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st)));
}

void Transaction::commit()
{
    if (!m_handle)
        return;
    Status st;
    // A failed commit throws before forget(), so the handle is kept and rollback() can still act
    // on it.
    m_handle->commit(&st);
    m_handle.forget();
}

void Transaction::rollback() noexcept
{
    if (!m_handle)
        return;
    try {
        Status st;
        m_handle->rollback(&st);
        m_handle.forget();
    } catch (...) {
        m_handle.reset();
    }
}

QByteArray encodeText(const QString& text, const QString& charset)
{
    if (isMultiByteCharset(charset))
        return text.toUtf8();
    qsizetype bad = -1;
    if (auto bytes = win1252::encode(text, &bad))
        return *bytes;
    throw EConvertError(QStringLiteral("The text holds a character that the character set %1 cannot hold: %2")
                            .arg(charset.isEmpty() ? QStringLiteral("NONE") : charset, text.mid(bad, 1)));
}

QString decodeText(const char* bytes, qsizetype length, const QString& charset)
{
    if (isMultiByteCharset(charset))
        return QString::fromUtf8(bytes, length);
    return win1252::decode(bytes, length);
}

QByteArray statementText(const QString& sql, const QString& charset)
{
    return encodeText(sql, charset);
}

// Needs the metadata set first, as that gives the length; the buffer starts out zeroed.
void Message::allocate()
{
    Status st;
    buffer.assign(metadata->getMessageLength(&st), 0);
}

// Works in two passes: the first rewrites the described types to fit the values given, the second
// copies the values in. They cannot be merged, because the offsets are known only once the
// finished metadata exists. Converting from the types sent to those the statement expects is left
// to Firebird.
Message inputMessage(api::IStatement* statement, const std::vector<SqlValue>& values, const QString& charset)
{
    Status st;
    Ref<api::IMessageMetadata> described(statement->getInputMetadata(&st));
    const unsigned count = described->getCount(&st);
    if (count != values.size())
        throw EDatabaseError(QStringLiteral("The statement takes %1 parameters, %2 were given").arg(count).arg(values.size()));

    Ref<api::IMetadataBuilder> builder(described->getBuilder(&st));
    std::vector<QByteArray> texts(count);
    for (unsigned i = 0; i < count; ++i) {
        const SqlValue& v = values[i];
        if (std::holds_alternative<std::int32_t>(v)) {
            // The low bit of an SQL type marks it as nullable. The scale is reset because the
            // described one would otherwise stay: with -2 from a NUMERIC(9,2) column, 5 would
            // arrive as 0.05.
            builder->setType(&st, i, SQL_LONG + 1);
            builder->setScale(&st, i, 0);
        } else if (std::holds_alternative<std::int64_t>(v)) {
            builder->setType(&st, i, SQL_INT64 + 1);
            builder->setScale(&st, i, 0);
        } else if (auto d = std::get_if<regional::Decimal>(&v)) {
            builder->setType(&st, i, SQL_INT64 + 1);
            // Firebird scales are powers of ten: 123.45 is scaled 12345 with scale 2 here and goes
            // out as 12345 with scale -2.
            builder->setScale(&st, i, -d->scale);
        } else if (std::holds_alternative<QDate>(v)) {
            builder->setType(&st, i, SQL_TYPE_DATE + 1);
        } else if (std::holds_alternative<double>(v)) {
            builder->setType(&st, i, SQL_DOUBLE + 1);
        } else if (std::holds_alternative<QString>(v) || std::holds_alternative<QByteArray>(v)) {
            texts[i] = std::holds_alternative<QString>(v) ? encodeText(std::get<QString>(v), charset) : std::get<QByteArray>(v);
            const unsigned textCharset = described->getCharSet(&st, i);
            builder->setType(&st, i, SQL_VARYING + 1);
            // An empty text still declares one byte; its real length of 0 goes into the prefix.
            builder->setLength(&st, i, unsigned(std::max<qsizetype>(texts[i].size(), 1)));
            // The described charset is carried over only when the parameter is itself text; for
            // another type the builder's setting is left alone.
            if ((described->getType(&st, i) & ~1u) == SQL_VARYING || (described->getType(&st, i) & ~1u) == SQL_TEXT)
                builder->setCharSet(&st, i, textCharset);
        } else {
            // Null keeps the described type; only the null flag is set.
            builder->setType(&st, i, described->getType(&st, i) | 1u);
        }
    }

    Message message;
    message.metadata.reset(builder->getMetadata(&st));
    message.allocate();
    api::IMessageMetadata* meta = message.metadata.get();
    for (unsigned i = 0; i < count; ++i) {
        const SqlValue& v = values[i];
        unsigned char* data = message.at(meta->getOffset(&st, i));
        auto* null = reinterpret_cast<short*>(message.at(meta->getNullOffset(&st, i)));
        *null = 0;
        if (auto p = std::get_if<std::int32_t>(&v)) {
            std::memcpy(data, p, sizeof *p);
        } else if (auto q = std::get_if<std::int64_t>(&v)) {
            std::memcpy(data, q, sizeof *q);
        } else if (auto d = std::get_if<regional::Decimal>(&v)) {
            std::memcpy(data, &d->scaled, sizeof d->scaled);
        } else if (auto date = std::get_if<QDate>(&v)) {
            const ISC_DATE value = toIscDate(*date);
            std::memcpy(data, &value, sizeof value);
        } else if (auto f = std::get_if<double>(&v)) {
            std::memcpy(data, f, sizeof *f);
        } else if (std::holds_alternative<QString>(v) || std::holds_alternative<QByteArray>(v)) {
            const auto length = static_cast<unsigned short>(texts[i].size());
            std::memcpy(data, &length, sizeof length);
            std::memcpy(data + sizeof length, texts[i].constData(), size_t(texts[i].size()));
        } else {
            *null = -1;
        }
    }
    return message;
}

SqlValue readValue(api::IMessageMetadata* metadata, const unsigned char* buffer, unsigned index, const QString& charset)
{
    Status st;
    // The null flag is a separate short in the buffer; non-zero means null, and the data is then
    // not looked at.
    if (*reinterpret_cast<const short*>(buffer + metadata->getNullOffset(&st, index)))
        return std::monostate{};
    const unsigned char* data = buffer + metadata->getOffset(&st, index);
    const unsigned type = metadata->getType(&st, index) & ~1u;
    const int scale = metadata->getScale(&st, index);
    const int subType = metadata->getSubType(&st, index);
    const bool decimal = isFixedPoint(scale, subType);
    // The argument only picks the type to read; memcpy takes that many bytes without a typed
    // pointer into the byte buffer.
    auto load = [data](auto value) {
        std::memcpy(&value, data, sizeof value);
        return value;
    };
    switch (type) {
    case SQL_SHORT:
        // The sign of the scale flips on the way in: 12345 with scale -2 becomes Decimal{12345,
        // 2}, that is 123.45.
        return decimal ? SqlValue(regional::Decimal{load(std::int16_t{}), -scale}) : SqlValue(std::int32_t(load(std::int16_t{})));
    case SQL_LONG:
        return decimal ? SqlValue(regional::Decimal{load(std::int32_t{}), -scale}) : SqlValue(load(std::int32_t{}));
    case SQL_INT64:
        return decimal ? SqlValue(regional::Decimal{load(std::int64_t{}), -scale}) : SqlValue(load(std::int64_t{}));
    case SQL_TYPE_DATE:
        return fromIscDate(load(ISC_DATE{}));
    case SQL_DOUBLE:
        return load(double{});
    case SQL_FLOAT:
        return double(load(float{}));
    case SQL_BOOLEAN:
        return std::int32_t(*data != 0);
    case SQL_TEXT:
    case SQL_VARYING: {
        // For SQL_TEXT the declared length is the length, so padding blanks stay in the value;
        // SQL_VARYING puts a two-byte count before its characters, which replaces the declared
        // maximum.
        unsigned length = metadata->getLength(&st, index);
        const char* text = reinterpret_cast<const char*>(data);
        if (type == SQL_VARYING) {
            length = load(std::uint16_t{});
            text += sizeof(std::uint16_t);
        }
        // Binary columns skip decoding and keep their bytes as they came, whatever the
        // connection's charset.
        if (metadata->getCharSet(&st, index) == kCharsetOctets)
            return QByteArray(text, qsizetype(length));
        return decodeText(text, qsizetype(length), charset);
    }
    // A type with no case above yields a text carrying its number instead of an exception, so one
    // such column does not fail the whole query.
    default:
        return QStringLiteral("<type %1>").arg(type);
    }
}

// ---------------------------------------------------------------- Client

void Client::shutdown() noexcept
{
    try {
        Status st;
        Ref<api::IProvider> provider(master()->getDispatcher());
        provider->shutdown(&st, 0, fb_shutrsn_app_stopped);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- Attachment

struct Attachment::Impl
{
    AttachOptions options;
    Ref<api::IAttachment> handle;
};

// The special members are defined in this source because Impl is complete only here, and the
// owning pointer needs that to delete it.
Attachment::Attachment() noexcept = default;
Attachment::~Attachment()
{
    detach();
}
Attachment::Attachment(Attachment&&) noexcept = default;
Attachment& Attachment::operator=(Attachment&& other) noexcept
{
    if (this != &other) {
        // Closes the old link properly first; replacing m_impl alone would release the handle
        // without detaching.
        detach();
        m_impl = std::move(other.m_impl);
    }
    return *this;
}

QString clientDatabaseString(const QString& database)
{
    // Only one leading colon is dropped: ":/data/a.fdb" becomes "/data/a.fdb", and other strings
    // pass unchanged.
    return database.startsWith(QLatin1Char(':')) ? database.mid(1) : database;
}

Attachment Attachment::open(const AttachOptions& options, bool create)
{
    Attachment result;
    firebird::prepareEmbeddedLockFolder(options.database);
    try {
        Status st;
        Owned<api::IXpbBuilder> dpb = attachParameters(st, options, create);
        Ref<api::IProvider> provider(master()->getDispatcher());
        const QByteArray path = clientDatabaseString(options.database).toUtf8();
        // The Impl exists before the handle does; if attaching throws, isOpen() is still false and
        // the destructor has nothing to detach.
        result.m_impl = std::make_unique<Impl>();
        result.m_impl->options = options;
        // The attachment keeps what it was opened with, but not the password.
        result.m_impl->options.password.fill(QLatin1Char('\0'));
        result.m_impl->options.password.clear();
        const unsigned length = dpb->getBufferLength(&st);
        const unsigned char* buffer = dpb->getBuffer(&st);
        result.m_impl->handle.reset(create ? provider->createDatabase(&st, path.constData(), length, buffer)
                                           : provider->attachDatabase(&st, path.constData(), length, buffer));
    } catch (const api::FbException& e) {
        rethrow(e);
    }
    return result;
}

Attachment Attachment::attach(const AttachOptions& options)
{
    return open(options, false);
}

Attachment Attachment::create(const AttachOptions& options)
{
    return open(options, true);
}

bool Attachment::isOpen() const noexcept
{
    return m_impl && m_impl->handle;
}

const AttachOptions& Attachment::options() const noexcept
{
    static const AttachOptions none;
    return m_impl ? m_impl->options : none;
}

Firebird::IAttachment* Attachment::handle() const noexcept
{
    return m_impl ? m_impl->handle.get() : nullptr;
}

void Attachment::detach() noexcept
{
    // A second call, or one after dropDatabase(), ends here. Only the handle goes below, so
    // options() still answers after a detach.
    if (!isOpen())
        return;
    try {
        Status st;
        m_impl->handle->detach(&st);
        m_impl->handle.forget();
    } catch (...) {
        m_impl->handle.reset();
    }
}

void Attachment::dropDatabase()
{
    if (!isOpen())
        return;
    try {
        Status st;
        m_impl->handle->dropDatabase(&st);
        // Dropping ends the attachment too, so there is nothing left to release; on failure the
        // handle stays and the attachment remains open.
        m_impl->handle.forget();
    } catch (const api::FbException& e) {
        rethrow(e);
    }
}

// False both for a closed attachment and for a link that no longer answers. The handle is kept, so
// isOpen() can still be true after a failed ping.
bool Attachment::ping() noexcept
{
    if (!isOpen())
        return false;
    try {
        Status st;
        m_impl->handle->ping(&st);
        return true;
    } catch (...) {
        return false;
    }
}

void Attachment::execute(const QString& sql, const std::vector<SqlValue>& params)
{
    if (!isOpen())
        throw EDatabaseError(QStringLiteral("Database not open"));
    try {
        Status st;
        // Declared before the statement so that, on an exception, the statement is released first
        // and the transaction goes after it, without a commit.
        Transaction tra(handle(), TransactionKind::ReadWrite);
        const QByteArray text = statementText(sql, m_impl->options.charset);
        Ref<api::IStatement> stmt(handle()->prepare(&st, tra.get(), unsigned(text.size()), text.constData(),
                                                    unsigned(m_impl->options.dialect), 0));
        Message in = inputMessage(stmt.get(), params, m_impl->options.charset);
        stmt->execute(&st, tra.get(), in.metadata.get(), in.buffer.data(), nullptr, nullptr);
        // free() ends the object on success, so forget() must follow, or the destructor would
        // release it again.
        stmt->free(&st);
        stmt.forget();
        tra.commit();
    } catch (const api::FbException& e) {
        rethrow(e);
    }
}

std::vector<std::vector<SqlValue>> Attachment::query(const QString& sql, const std::vector<SqlValue>& params)
{
    if (!isOpen())
        throw EDatabaseError(QStringLiteral("Database not open"));
    std::vector<std::vector<SqlValue>> rows;
    try {
        Status st;
        // Read-only, so SQL that changes table data fails here; execute() is the way for that.
        Transaction tra(handle(), TransactionKind::ReadOnlyReadCommitted);
        const QByteArray text = statementText(sql, m_impl->options.charset);
        Ref<api::IStatement> stmt(handle()->prepare(&st, tra.get(), unsigned(text.size()), text.constData(),
                                                    unsigned(m_impl->options.dialect),
                                                    api::IStatement::PREPARE_PREFETCH_METADATA));
        Message in = inputMessage(stmt.get(), params, m_impl->options.charset);
        Message out;
        out.metadata.reset(stmt->getOutputMetadata(&st));
        out.allocate();
        Ref<api::IResultSet> cursor(
            stmt->openCursor(&st, tra.get(), in.metadata.get(), in.buffer.data(), out.metadata.get(), 0));
        const unsigned columns = out.metadata->getCount(&st);
        // Each fetch overwrites the one output buffer, so readValue must copy the values out
        // before the next. Errors throw, so any other result ends the rows.
        while (cursor->fetchNext(&st, out.buffer.data()) == api::IStatus::RESULT_OK) {
            std::vector<SqlValue> row;
            row.reserve(columns);
            for (unsigned i = 0; i < columns; ++i)
                row.push_back(readValue(out.metadata.get(), out.buffer.data(), i, m_impl->options.charset));
            rows.push_back(std::move(row));
        }
        // Cursor, then statement, then transaction: each was made from the next one, so they end
        // in the reverse order.
        cursor->close(&st);
        cursor.forget();
        stmt->free(&st);
        stmt.forget();
        tra.commit();
    } catch (const api::FbException& e) {
        rethrow(e);
    }
    return rows;
}

} // namespace sorvanti::fb
