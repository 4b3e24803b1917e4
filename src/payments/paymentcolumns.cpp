/*
 * Matches the fields of a payment row to a cursor's columns by name and checks that each column
 * has the type its field expects. The result gives each field's column position, so the order of
 * the columns in the query does not matter. The first field that is missing or of another type
 * ends the binding with an exception, and no partial result gets out.
 */
#include "payments/paymentcolumns.h"

#include "core/exceptions.h"
#include "firebird/cursor.h"
#include "payments/paymentmodel.h"

namespace sorvanti::payments {

namespace {

using firebird::ColumnType;

// The type names the query's messages have always used.
QString typeName(ColumnType type)
{
    // Without a default label, a compiler that checks enum switches can point out a ColumnType
    // added later and not named here.
    switch (type) {
    case ColumnType::SmallInt: return QStringLiteral("SmallInt");
    case ColumnType::Integer: return QStringLiteral("Integer");
    case ColumnType::BigInt: return QStringLiteral("LargeInt");
    case ColumnType::FixedPoint: return QStringLiteral("FMTBcd");
    case ColumnType::Float:
    case ColumnType::Double: return QStringLiteral("Float");
    case ColumnType::Date: return QStringLiteral("Date");
    case ColumnType::Time: return QStringLiteral("Time");
    case ColumnType::Timestamp: return QStringLiteral("TimeStamp");
    case ColumnType::Char: return QStringLiteral("FixedChar");
    case ColumnType::VarChar: return QStringLiteral("String");
    case ColumnType::Binary: return QStringLiteral("Bytes");
    case ColumnType::VarBinary: return QStringLiteral("VarBytes");
    case ColumnType::Boolean: return QStringLiteral("Boolean");
    case ColumnType::Blob: return QStringLiteral("Blob");
    case ColumnType::TextBlob: return QStringLiteral("Memo");
    case ColumnType::Other: break;
    }
    return QStringLiteral("Unknown");
}

// The type each field is declared with.
ColumnType fieldType(int column)
{
    switch (column) {
    case IdPagamentos:
    case IdCliente: return ColumnType::Integer;
    case Data: return ColumnType::Date;
    case Valor: return ColumnType::FixedPoint;
    default: return ColumnType::VarChar;
    }
}

// Char and VarChar stand in for each other; other types must match exactly, so a SmallInt column
// does not fit an Integer field, nor a Double column a FixedPoint one.
bool fits(ColumnType field, ColumnType column)
{
    const auto text = [](ColumnType t) { return t == ColumnType::VarChar || t == ColumnType::Char; };
    return field == column || (text(field) && text(column));
}

[[noreturn]] void queryError(const QString& message)
{
    throw DatabaseError(QStringLiteral("SQLQuery1: ") + message);
}

} // namespace

PaymentColumns bindPaymentColumns(const firebird::Cursor& cursor)
{
    PaymentColumns bound;
    for (int field = 0; field < PaymentColumnCount; ++field) {
        const QString name = columnName(field);
        const int index = cursor.columnIndex(name);
        // Tested before the index is cast to std::size_t below, where a negative one would become
        // a huge position.
        if (index < 0)
            queryError(QStringLiteral("Field '%1' not found").arg(name));
        const firebird::Column& column = cursor.columns()[std::size_t(index)];
        if (!fits(fieldType(field), column.type)) {
            // A Double column found for Valor reads "expecting: FMTBcd actual: Float".
            queryError(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                           .arg(name, typeName(fieldType(field)), typeName(column.type)));
        }
        // Indexed by field, holding the column: if Data is the cursor's fourth column, index[Data]
        // is 3.
        bound.index[std::size_t(field)] = index;
        // The scale comes from the column because the field's declared type says only FixedPoint,
        // not how many decimals.
        if (field == Valor)
            bound.valorScale = column.scale;
    }
    return bound;
}

} // namespace sorvanti::payments
