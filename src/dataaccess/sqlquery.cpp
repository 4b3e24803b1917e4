/*
 * Runs one SQL statement on a Firebird connection and hands out its rows one at a time through a
 * single row buffer. open() connects, replaces the named markers, prepares the statement, matches
 * the persistent fields to the result's columns and opens the cursor. next() overwrites the buffer
 * with the following row, and fieldValue() decodes a column from it on request, so a value belongs
 * to the row fetched last. close() ends the cursor and unbinds the fields; a new text, parameter
 * list or connection goes through it first.
 */
#include "dataaccess/sqlquery.h"

#include "core/exceptions.h"
#include "dataaccess/fberror.h"
#include "dataaccess/fbinternal.h"
#include "dataaccess/sqlconnection.h"
#include "dataaccess/sqltext.h"
#include "dataset/field.h"

#include <cstring>

namespace sorvanti {

using namespace fb;

// Owns the server handles of one run. open() may fail while filling it, so end() copes with
// handles that were never set.
struct SqlQuery::Cursor
{
    QString charset;
    // One for every fetch of this cursor: making a status object costs an
    // allocation, too much once per row.
    Status status;
    Transaction transaction;
    Ref<api::IStatement> statement;
    Message output;
    Ref<api::IResultSet> resultSet;

    ~Cursor() { end(); }

    // Closes what is still open; after a lost link the calls fail and the
    // handles are simply released.
    void end() noexcept
    {
        // Ended in the reverse order of creation, since the later handles depend on the earlier
        // ones. A successful close() or free() also releases the interface in Firebird's API, so
        // the reference is forgotten instead of released twice; after a failure it still has to be
        // released here.
        if (resultSet) {
            try {
                Status st;
                resultSet->close(&st);
                resultSet.forget();
            } catch (...) {
                resultSet.reset();
            }
        }
        if (statement) {
            try {
                Status st;
                statement->free(&st);
                statement.forget();
            } catch (...) {
                statement.reset();
            }
        }
        if (transaction) {
            try {
                transaction.commit();
            } catch (...) {
                transaction.rollback();
            }
        }
    }
};

namespace {

struct ColumnKind
{
    WireType wire;
    FieldType type;
};

// The nullable bit must be cleared from sqlType beforehand, or no case matches. Fixed-point
// columns keep their integer wire form but become FMTBcd, and character columns in the OCTETS set
// count as bytes rather than text.
ColumnKind columnKind(unsigned sqlType, int subType, int scale, unsigned charset)
{
    const bool decimal = isFixedPoint(scale, subType);
    switch (sqlType) {
    case SQL_SHORT: return {WireType::Short, decimal ? FieldType::FMTBcd : FieldType::SmallInt};
    case SQL_LONG: return {WireType::Long, decimal ? FieldType::FMTBcd : FieldType::Integer};
    case SQL_INT64: return {WireType::Int64, decimal ? FieldType::FMTBcd : FieldType::LargeInt};
    case SQL_FLOAT: return {WireType::Float, FieldType::Float};
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return {WireType::Double, FieldType::Float};
    case SQL_TYPE_DATE: return {WireType::Date, FieldType::Date};
    case SQL_TYPE_TIME: return {WireType::Time, FieldType::Time};
    case SQL_TIMESTAMP: return {WireType::TimeStamp, FieldType::TimeStamp};
    case SQL_TEXT: return {WireType::Text, charset == kCharsetOctets ? FieldType::Bytes : FieldType::FixedChar};
    case SQL_VARYING: return {WireType::Varying, charset == kCharsetOctets ? FieldType::VarBytes : FieldType::String};
    case SQL_BOOLEAN: return {WireType::Boolean, FieldType::Boolean};
    case SQL_BLOB: return {WireType::Blob, subType == 1 ? FieldType::Memo : FieldType::Blob};
    default: return {WireType::Other, FieldType::Unknown};
    }
}

bool compatible(FieldType fieldType, FieldType columnType)
{
    if (fieldType == columnType)
        return true;
    const bool fieldText = fieldType == FieldType::String || fieldType == FieldType::FixedChar;
    const bool columnText = columnType == FieldType::String || columnType == FieldType::FixedChar;
    return fieldText && columnText;
}

} // namespace

SqlQuery::SqlQuery(QObject* owner, const QString& name)
    : DataSet(owner, name)
{
}

SqlQuery::~SqlQuery()
{
    close();
    // Takes this query out of the connection's list, which holds plain pointers and would
    // otherwise keep one to a destroyed object.
    setSQLConnection(nullptr);
}

void SqlQuery::setSQLConnection(SqlConnection* connection)
{
    if (connection == m_connection)
        return;
    close();
    if (m_connection)
        m_connection->unregisterQuery(this);
    m_connection = connection;
    if (m_connection)
        m_connection->registerQuery(this);
}

void SqlQuery::setSql(const QStringList& lines)
{
    close();
    m_sql = lines;
}

void SqlQuery::setParams(const Params& params)
{
    close();
    m_params = params;
}

bool SqlQuery::active() const
{
    return m_cursor != nullptr;
}

// Null while closed. The next fetch writes over the same memory, so what the pointer leads to must
// be used or copied before next() or close().
const unsigned char* SqlQuery::rowBuffer() const noexcept
{
    return m_cursor ? m_cursor->output.buffer.data() : nullptr;
}

const QString& SqlQuery::charset() const noexcept
{
    static const QString none;
    return m_cursor ? m_cursor->charset : none;
}

void SqlQuery::open()
{
    if (active())
        return;
    if (!m_connection)
        error(QStringLiteral("Missing SQLConnection property"));
    m_connection->open();

    // Built in a local pointer and handed to m_cursor only at the end, so a failure at any step
    // leaves the query inactive.
    auto cursor = std::make_unique<Cursor>();
    try {
        fb::Attachment& attachment = m_connection->attachment();
        api::IAttachment* att = attachment.handle();
        cursor->charset = attachment.options().charset;
        const PreparedText prepared = preparedText(cursor->charset);
        std::vector<SqlValue> values;
        // One value per '?', in marker order: a name used twice adds its value twice. Non-null
        // values go as text whatever the parameter's type.
        for (const QString& name : prepared.parameterNames) {
            const Param* param = m_params.find(name);
            if (!param)
                error(QStringLiteral("No value for parameter '%1'").arg(name));
            if (param->isNull())
                values.emplace_back(std::monostate{});
            else
                values.emplace_back(param->asString());
        }

        Status st;
        cursor->transaction = Transaction(att, TransactionKind::ReadOnlyReadCommitted);
        const QByteArray text = statementText(prepared.text, cursor->charset);
        cursor->statement.reset(att->prepare(&st, cursor->transaction.get(), unsigned(text.size()), text.constData(),
                                             unsigned(attachment.options().dialect),
                                             api::IStatement::PREPARE_PREFETCH_METADATA));
        Message input = inputMessage(cursor->statement.get(), values, cursor->charset);
        cursor->output.metadata.reset(cursor->statement->getOutputMetadata(&st));
        cursor->output.allocate();
        // Fields are matched before the cursor opens, so a missing column or a wrong type fails
        // without running the statement.
        bindFields(cursor->output.metadata.get());
        cursor->resultSet.reset(cursor->statement->openCursor(&st, cursor->transaction.get(), input.metadata.get(),
                                                              input.buffer.data(), cursor->output.metadata.get(), 0));
    } catch (const api::FbException& e) {
        // The cursor is released while its attachment still exists; dropIfBroken() may take the
        // attachment away afterwards.
        cursor.reset();
        m_columns.clear();
        const std::exception_ptr failure = translated(e);
        m_connection->dropIfBroken(failure);
        std::rethrow_exception(failure);
    } catch (...) {
        cursor.reset();
        m_columns.clear();
        m_connection->dropIfBroken(std::current_exception());
        throw;
    }
    m_cursor = std::move(cursor);
    // Stays false even for an empty result; the first next() finds that out.
    m_eof = false;
}

// Text parameters get a marker with a CAST, others a bare '?'. A name without a parameter also
// gets '?' here and is reported by open().
PreparedText SqlQuery::preparedText(const QString& charset) const
{
    return replaceParameterMarkers(m_sql.join(QLatin1Char('\n')), [&](const QString& name) {
        const Param* param = m_params.find(name);
        const bool text = param && (param->dataType() == FieldType::String || param->dataType() == FieldType::FixedChar);
        return text ? textParameterMarker(charset) : QStringLiteral("?");
    });
}

void SqlQuery::bindFields(void* metadataHandle)
{
    auto* metadata = static_cast<api::IMessageMetadata*>(metadataHandle);
    Status st;
    const unsigned count = metadata->getCount(&st);
    std::vector<Column> columns;
    for (Field* field : fields()) {
        if (field->fieldKind() != FieldKind::Data)
            continue;
        // One past the last column, count serves as "not found". With duplicate aliases the first
        // one wins.
        unsigned index = count;
        for (unsigned i = 0; i < count; ++i) {
            if (QString::fromUtf8(metadata->getAlias(&st, i)).compare(field->fieldName(), Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
        if (index == count)
            error(QStringLiteral("Field '%1' not found").arg(field->fieldName()));
        Column column;
        column.field = field;
        column.offset = metadata->getOffset(&st, index);
        column.nullOffset = metadata->getNullOffset(&st, index);
        column.length = metadata->getLength(&st, index);
        // Firebird reports decimals as a negative scale: the -2 of a NUMERIC(9,2) is stored as 2.
        column.scale = -metadata->getScale(&st, index);
        // The lowest bit of the type only says that the column is nullable: 449 becomes 448,
        // SQL_VARYING.
        const ColumnKind kind = columnKind(metadata->getType(&st, index) & ~1u, metadata->getSubType(&st, index),
                                           metadata->getScale(&st, index), metadata->getCharSet(&st, index));
        column.wire = kind.wire;
        column.type = kind.type;
        if (!compatible(field->dataType(), kind.type)) {
            error(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                      .arg(field->fieldName(), fieldTypeName(field->dataType()), fieldTypeName(kind.type)));
        }
        columns.push_back(column);
    }
    // Binding waits until the data fields have all passed the checks above. The number bound is
    // the position in m_columns, not in the result: three fields over ten columns get 0 to 2.
    for (std::size_t i = 0; i < columns.size(); ++i)
        columns[i].field->bind(int(i));
    m_columns = std::move(columns);
}

bool SqlQuery::next()
{
    if (!m_cursor || m_eof)
        return false;
    try {
        if (m_cursor->resultSet->fetchNext(m_cursor->status.get(), m_cursor->output.buffer.data()) == api::IStatus::RESULT_OK)
            return true;
        // Remembered so that later calls return false without asking the server again; the cursor
        // stays open until close().
        m_eof = true;
        return false;
    } catch (const api::FbException& e) {
        const std::exception_ptr failure = translated(e);
        close();
        if (m_connection)
            m_connection->dropIfBroken(failure);
        std::rethrow_exception(failure);
    }
}

void SqlQuery::close()
{
    if (!m_cursor)
        return;
    m_cursor.reset();
    for (const Column& column : m_columns)
        column.field->bind(-1);
    m_columns.clear();
    m_eof = true;
}

Value SqlQuery::fieldValue(const Field& field) const
{
    if (!m_cursor || field.fieldNo() < 0 || std::size_t(field.fieldNo()) >= m_columns.size())
        return std::monostate{};
    return readColumn(m_columns[std::size_t(field.fieldNo())], rowBuffer(), charset());
}

Value readColumn(const SqlQuery::Column& column, const unsigned char* row, const QString& charset)
{
    // The indicator is a short kept apart from the data; non-zero means null, and the data bytes
    // are then not looked at.
    if (!row || *reinterpret_cast<const short*>(row + column.nullOffset))
        return std::monostate{};
    const unsigned char* data = row + column.offset;
    // The argument's type picks how many bytes are read; copying them avoids a read at a wrong
    // alignment.
    auto load = [data](auto value) {
        std::memcpy(&value, data, sizeof value);
        return value;
    };
    const bool decimal = column.type == FieldType::FMTBcd;
    switch (column.wire) {
    case WireType::Short:
        // A NUMERIC(4,2) of 12.34 travels as the integer 1234 and is paired with the scale 2.
        return decimal ? Value(regional::Decimal{load(std::int16_t{}), column.scale}) : Value(std::int32_t(load(std::int16_t{})));
    case WireType::Long:
        return decimal ? Value(regional::Decimal{load(std::int32_t{}), column.scale}) : Value(load(std::int32_t{}));
    case WireType::Int64:
        return Value(regional::Decimal{load(std::int64_t{}), column.scale});
    case WireType::Date:
        return fromIscDate(load(ISC_DATE{}));
    case WireType::Text:
        return decodeText(reinterpret_cast<const char*>(data), qsizetype(column.length), charset);
    case WireType::Varying:
        // A varying text starts with a two-byte length, then its bytes; column.length is only the
        // maximum.
        return decodeText(reinterpret_cast<const char*>(data) + 2, qsizetype(load(std::uint16_t{})), charset);
    default:
        return std::monostate{};
    }
}

} // namespace sorvanti
