/*
 * Runs SQL on an open attachment in two ways and turns column values into SqlValue. A statement
 * that changes data is prepared, executed and committed in one transaction, while a query goes
 * through a Cursor, whose rows are copied out until fetch() returns false. Each copied cell passes
 * through valueOf, which picks the decoding by the column's type.
 */
#include "tools/statements.h"

#include "core/exceptions.h"
#include "firebird/attachmentimpl.h"
#include "firebird/error.h"
#include "firebird/message.h"
#include "firebird/transaction.h"

#include <cstring>

namespace sorvanti::firebird {

void execute(Attachment& attachment, const QString& sql, const std::vector<SqlValue>& params)
{
    if (!attachment.isOpen())
        throw DatabaseError(QStringLiteral("Database not open"));
    AttachmentState& state = *stateOf(attachment);
    try {
        Status st;
        Transaction transaction(state.get(), TransactionKind::ReadWrite);
        const QByteArray text = encodeText(sql, state.charset);
        // The length is that of the encoded text in bytes, which can exceed the character count of
        // sql.
        Ref<api::IStatement> statement(state.get()->prepare(&st, transaction.get(), unsigned(text.size()),
                                                            text.constData(), unsigned(state.dialect), 0));
        // The parameter message is built from the prepared statement, so it has to follow prepare.
        Message input = inputMessage(statement.get(), params, state.charset);
        statement->execute(&st, transaction.get(), input.metadata.get(), input.data(), nullptr, nullptr);
        // A successful free also releases the interface, so the Ref must forget it or it would be
        // released twice. If free throws, the Ref still owns it.
        statement->free(&st);
        statement.forget();
        transaction.commit();
    } catch (const api::FbException& e) {
        throw translate(e);
    }
}

std::vector<std::vector<SqlValue>> query(Attachment& attachment, const QString& sql,
                                         const std::vector<SqlValue>& params)
{
    Cursor cursor = Cursor::open(attachment, sql, params);
    const int columns = int(cursor.columns().size());
    std::vector<std::vector<SqlValue>> rows;
    while (cursor.fetch()) {
        std::vector<SqlValue>& row = rows.emplace_back();
        row.reserve(std::size_t(columns));
        for (int i = 0; i < columns; ++i)
            row.push_back(valueOf(cursor, i));
    }
    cursor.close();
    return rows;
}

namespace {

// Copying avoids an unaligned read; bytes must hold at least sizeof(T) bytes, which is not
// checked.
template <class T>
T load(std::string_view bytes) noexcept
{
    T v;
    std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

} // namespace

SqlValue valueOf(const Cursor& cursor, int column)
{
    // A closed cursor and a NULL give the same result. The column index is not range-checked here.
    if (!cursor.isOpen() || cursor.isNull(column))
        return std::monostate{};
    const Column& c = cursor.columns()[std::size_t(column)];
    // A fixed-width column's bytes() are its value as the row holds it.
    switch (c.type) {
    case ColumnType::SmallInt:
    case ColumnType::Integer: return std::int32_t(cursor.integer(column));
    case ColumnType::BigInt: return cursor.integer(column);
    // No scaling happens here: 12345 with scale -2 becomes Decimal{12345, -2}.
    case ColumnType::FixedPoint: return Decimal{cursor.integer(column), c.scale};
    case ColumnType::Float: return double(load<float>(cursor.bytes(column)));
    case ColumnType::Double: return load<double>(cursor.bytes(column));
    case ColumnType::Date: return dateFromDays(cursor.dateDays(column));
    case ColumnType::Char:
    case ColumnType::VarChar: return decodeText(cursor.bytes(column), cursor.charset());
    case ColumnType::Binary:
    case ColumnType::VarBinary: {
        const std::string_view raw = cursor.bytes(column);
        return QByteArray(raw.data(), qsizetype(raw.size()));
    }
    // Yields the integer 1 or 0, not a bool.
    case ColumnType::Boolean: return std::int32_t(cursor.bytes(column).front() != 0);
    // Other types give a text placeholder instead of an error, so a sqlType of 7 reads "<type 7>".
    default: return QStringLiteral("<type %1>").arg(c.sqlType);
    }
}

} // namespace sorvanti::firebird
