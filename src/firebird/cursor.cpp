/*
 * Runs a query in a read-only transaction of its own and hands out its rows one at a time through
 * a single reused buffer. Opening prepares the statement, binds the parameters, describes the
 * output columns and opens the result set. The cursor then registers with its attachment, so
 * whichever of the two ends first closes the client objects and the other finds nothing left to
 * do. fetch() overwrites the buffer that the row pointer refers to, so a row's data must be read
 * before the next fetch.
 */
#include "firebird/cursor.h"

#include "core/exceptions.h"
#include "firebird/attachment.h"
#include "firebird/attachmentimpl.h"
#include "firebird/error.h"
#include "firebird/message.h"
#include "firebird/transaction.h"

#include <algorithm>

namespace sorvanti::firebird {

// Lives on the heap because the attachment's work list holds its address, which must not change
// when the Cursor is moved.
struct Cursor::Impl final : AttachedWork
{
    AttachmentState* attachment = nullptr;
    QString charset;
    // One for every fetch of this cursor: a status object costs an
    // allocation, too much once per row.
    Status status;
    Transaction transaction;
    Ref<api::IStatement> statement;
    Message output;
    Ref<api::IResultSet> resultSet;
    // Set once the server reports no more rows; the result set stays open until end().
    bool atEnd = false;

    ~Impl() override { end(); }

    // Closes what is still open; after a lost link the calls fail and the
    // handles are simply released.
    void end() noexcept override
    {
        // The order matters: the result set depends on the statement, and both were made in the
        // transaction, so that goes last. Calling end() again is harmless, as the handles are
        // empty and the attachment is null by then.
        endQuietly(resultSet, [](auto* r, auto* st) { r->close(st); });
        endQuietly(statement, [](auto* s, auto* st) { s->free(st); });
        if (transaction) {
            try {
                transaction.commit();
            } catch (...) {
                transaction.rollback();
            }
        }
        if (attachment) {
            auto& work = attachment->work;
            // AttachmentState::endWork() loops until the list is empty, so work that did not
            // remove itself here would make it loop for ever.
            work.erase(std::remove(work.begin(), work.end(), this), work.end());
            attachment = nullptr;
        }
    }
};

namespace {

// Turns the client's description of one output column into a Column: where its value and null flag
// lie in the row buffer, and how to read them. Client errors are thrown as FbException for open()
// to translate.
Column describe(api::IMessageMetadata* metadata, unsigned index, const QString& charset)
{
    Status st;
    Column column;
    const char* alias = metadata->getAlias(&st, index);
    // A string_view must not be built from a null pointer, hence the test.
    column.name = decodeText(alias ? std::string_view(alias) : std::string_view(), charset);
    column.offset = metadata->getOffset(&st, index);
    column.nullOffset = metadata->getNullOffset(&st, index);
    column.length = metadata->getLength(&st, index);
    // The lowest bit of a type code marks a nullable column: 501 is SQL_SHORT (500) that may be
    // null. Clearing it lets the switch match both.
    const unsigned type = metadata->getType(&st, index) & ~1u;
    const int subType = metadata->getSubType(&st, index);
    const int scale = metadata->getScale(&st, index);
    const bool octets = metadata->getCharSet(&st, index) == kCharsetOctets;
    // NUMERIC and DECIMAL say so by their subtype even at scale 0.
    const bool fixedPoint = scale != 0 || subType == 1 || subType == 2;
    column.sqlType = type;
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        column.storage = type == SQL_SHORT ? 2 : type == SQL_LONG ? 4 : 8;
        column.type = fixedPoint          ? ColumnType::FixedPoint
                      : type == SQL_SHORT ? ColumnType::SmallInt
                      : type == SQL_LONG  ? ColumnType::Integer
                                          : ColumnType::BigInt;
        // The client gives decimal places as a negative scale: NUMERIC(9,2) arrives as SQL_LONG
        // with scale -2 and is stored as scale 2.
        column.scale = fixedPoint ? -scale : 0;
        break;
    case SQL_FLOAT: column.type = ColumnType::Float; break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: column.type = ColumnType::Double; break;
    case SQL_TYPE_DATE: column.type = ColumnType::Date; break;
    case SQL_TYPE_TIME: column.type = ColumnType::Time; break;
    case SQL_TIMESTAMP: column.type = ColumnType::Timestamp; break;
    case SQL_TEXT: column.type = octets ? ColumnType::Binary : ColumnType::Char; break;
    case SQL_VARYING:
        column.type = octets ? ColumnType::VarBinary : ColumnType::VarChar;
        column.varying = true;
        break;
    case SQL_BOOLEAN: column.type = ColumnType::Boolean; break;
    case SQL_BLOB: column.type = subType == 1 ? ColumnType::TextBlob : ColumnType::Blob; break;
    // The raw code remains in sqlType, so a type not listed here can still be told apart.
    default: column.type = ColumnType::Other; break;
    }
    return column;
}

} // namespace

Cursor Cursor::open(Attachment& attachment, const QString& sql, const std::vector<SqlValue>& params)
{
    if (!attachment.isOpen())
        throw DatabaseError(QStringLiteral("Database not open"));
    AttachmentState& state = *stateOf(attachment);
    Cursor cursor;
    auto impl = std::make_unique<Impl>();
    impl->charset = state.charset;
    try {
        Status st;
        // If a later step throws, the destructor of impl closes what exists so far; attachment is
        // still null then, so the work list is not touched.
        impl->transaction = Transaction(state.get(), TransactionKind::ReadOnlyReadCommitted);
        const QByteArray text = encodeText(sql, impl->charset);
        impl->statement.reset(state.get()->prepare(&st, impl->transaction.get(), unsigned(text.size()),
                                                   text.constData(), unsigned(state.dialect),
                                                   api::IStatement::PREPARE_PREFETCH_METADATA));
        // Encoded with the connection's character set, as the SQL text is, and made from the
        // prepared statement, so it has to come after prepare().
        Message input = inputMessage(impl->statement.get(), params, impl->charset);
        impl->output.metadata.reset(impl->statement->getOutputMetadata(&st));
        impl->output.allocate();
        const unsigned count = impl->output.metadata->getCount(&st);
        cursor.m_columns.reserve(count);
        for (unsigned i = 0; i < count; ++i)
            cursor.m_columns.push_back(describe(impl->output.metadata.get(), i, impl->charset));
        impl->resultSet.reset(impl->statement->openCursor(&st, impl->transaction.get(), input.metadata.get(),
                                                          input.data(), impl->output.metadata.get(), 0));
    } catch (const api::FbException& e) {
        throw translate(e);
    }
    // Registered only now that nothing above can fail any more, so the attachment never sees a
    // half-opened cursor.
    impl->attachment = &state;
    state.work.push_back(impl.get());
    // Points into the buffer owned by impl, which stays put when the Cursor moves.
    cursor.m_row = impl->output.data();
    cursor.m_impl = std::move(impl);
    return cursor;
}

Cursor::Cursor() noexcept = default;
Cursor::~Cursor() = default;

// The row pointer is cleared in the source, which no longer owns the buffer it refers to.
Cursor::Cursor(Cursor&& other) noexcept
    : m_impl(std::move(other.m_impl))
    , m_row(std::exchange(other.m_row, nullptr))
    , m_columns(std::move(other.m_columns))
{
}

Cursor& Cursor::operator=(Cursor&& other) noexcept
{
    if (this != &other) {
        // Destroys the previous Impl, which closes its query and unregisters it from its
        // attachment.
        m_impl = std::move(other.m_impl);
        m_row = std::exchange(other.m_row, nullptr);
        m_columns = std::move(other.m_columns);
    }
    return *this;
}

bool Cursor::isOpen() const noexcept
{
    // Still true after the last row; it turns false on close(), on a failed fetch or when the
    // attachment ends its work.
    return m_impl && m_impl->resultSet;
}

const std::vector<Column>& Cursor::columns() const noexcept
{
    return m_columns;
}

int Cursor::columnIndex(QStringView name) const noexcept
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        // With duplicate names the first column wins; -1 means there is none.
        if (QStringView(m_columns[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

const QString& Cursor::charset() const noexcept
{
    static const QString none;
    return m_impl ? m_impl->charset : none;
}

bool Cursor::fetch()
{
    // After the last row further calls return false without asking the client again.
    if (!isOpen() || m_impl->atEnd)
        return false;
    try {
        if (m_impl->resultSet->fetchNext(&m_impl->status, m_impl->output.data()) == api::IStatus::RESULT_OK)
            return true;
        m_impl->atEnd = true;
        return false;
    } catch (const api::FbException& e) {
        // Translated into a local before close() runs, so the caller gets the fetch error;
        // failures while closing are swallowed.
        SqlError error = translate(e);
        close();
        throw error;
    }
}

void Cursor::close() noexcept
{
    // The Impl itself is kept, so columns() and charset() still answer after closing.
    if (m_impl)
        m_impl->end();
}

} // namespace sorvanti::firebird
