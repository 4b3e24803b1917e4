/*
 * Runs a query and copies its whole result into an in-memory packet. getRecords passes the
 * parameters on, opens the query if needed, describes each column for the packet and the row
 * store, and lets readAll move the rows. The column order of the query is also that of the
 * packet's fields, the store and the load plan, so one index serves them all. m_openedQuery
 * records whether this provider opened the query, and reset closes it only in that case.
 */
#include "dataset/datasetprovider.h"

#include "core/exceptions.h"
#include "dataaccess/sqlquery.h"
#include "dataset/field.h"

#include <cstring>

namespace sorvanti {

namespace {

// Chosen by the persistent field's type, not by the wire type. getRecords calls this for every
// column before it reads a row, so an unsupported type fails before any data is copied.
ColumnType storeType(const SqlQuery::Column& column)
{
    switch (column.field->dataType()) {
    case FieldType::Integer:
    case FieldType::SmallInt:
        return ColumnType::Int32;
    case FieldType::Date:
        return ColumnType::Date;
    case FieldType::FMTBcd:
        return ColumnType::Decimal;
    case FieldType::String:
    case FieldType::FixedChar:
        return ColumnType::String;
    default:
        throw EDatabaseError(QStringLiteral("Field '%1' of type %2 cannot be held in memory")
                                 .arg(column.field->fieldName(), fieldTypeName(column.field->dataType())));
    }
}

// An empty name and NONE count as WIN1252 too. For these readAll hands the bytes over undecoded.
bool isWin1252Text(const QString& charset)
{
    return charset.isEmpty() || charset.compare(QLatin1String("WIN1252"), Qt::CaseInsensitive) == 0
        || charset.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0;
}

// How readAll moves one column from the row buffer into the store, decided
// once per query rather than once per cell.
enum class Load : std::uint8_t { Int16, Int32, Decimal16, Decimal32, Decimal64, Text, Varying, Skip };

// The wire type gives the width of the number, the column type whether it is a decimal. A Short
// column is thus loaded as Decimal16 if it is FMTBcd and as Int16 otherwise, while Int64 is loaded
// as a decimal in either case.
Load loadFor(const SqlQuery::Column& c)
{
    const bool decimal = c.type == FieldType::FMTBcd;
    switch (c.wire) {
    case WireType::Short: return decimal ? Load::Decimal16 : Load::Int16;
    case WireType::Long:
    case WireType::Date: return decimal ? Load::Decimal32 : Load::Int32;
    case WireType::Int64: return Load::Decimal64;
    case WireType::Text: return Load::Text;
    case WireType::Varying: return Load::Varying;
    default: return Load::Skip;
    }
}

// Copies the bytes out instead of casting the pointer, since a column's offset need not be aligned
// for T and a direct read would then be undefined behaviour.
template <class T>
T read(const unsigned char* data) noexcept
{
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// Copies the query's rows into the store. This loop runs once per row of the
// result, so it works on the row buffer directly, which stays in place for
// the whole cursor.
void readAll(SqlQuery& query, RowStore& store)
{
    struct Plan
    {
        Load load;
        unsigned offset;
        unsigned nullOffset;
        std::uint32_t length;
        const SqlQuery::Column* column;
    };
    std::vector<Plan> plan;
    for (const SqlQuery::Column& c : query.columns())
        plan.push_back({loadFor(c), c.offset, c.nullOffset, c.length, &c});
    const bool rawText = isWin1252Text(query.charset());
    const unsigned char* row = query.rowBuffer();
    if (rawText) {
        // One set of cells is reused for every row. A null cell keeps the number or text of an
        // earlier row, so its null flag has to be looked at first.
        std::vector<RowStore::LoadCell> cells(plan.size());
        while (query.next()) {
            for (std::size_t i = 0; i < plan.size(); ++i) {
                const Plan& p = plan[i];
                RowStore::LoadCell& cell = cells[i];
                // Any nonzero indicator means null; the data bytes are then not read.
                cell.null = read<short>(row + p.nullOffset) != 0;
                if (cell.null)
                    continue;
                const unsigned char* data = row + p.offset;
                switch (p.load) {
                case Load::Int16:
                case Load::Decimal16: cell.number = read<std::int16_t>(data); break;
                case Load::Int32:
                case Load::Decimal32: cell.number = read<std::int32_t>(data); break;
                case Load::Decimal64: cell.number = read<std::int64_t>(data); break;
                case Load::Text:
                    // Fixed-length text takes the full column length, with whatever padding the
                    // buffer holds. The pointer refers to the row buffer, so it describes this row
                    // only until the next call of next().
                    cell.text = reinterpret_cast<const char*>(data);
                    cell.length = p.length;
                    break;
                case Load::Varying:
                    // Varying text starts with its 16-bit length. A length of 3 followed by "abc"
                    // gives text at data + 2 and length 3.
                    cell.text = reinterpret_cast<const char*>(data) + sizeof(std::uint16_t);
                    cell.length = read<std::uint16_t>(data);
                    break;
                // A wire type that loadFor does not know is stored as null.
                case Load::Skip: cell.null = true; break;
                }
            }
            store.appendRow(cells.data());
        }
        store.finishLoading();
        return;
    }
    while (query.next()) {
        // The row starts out all null, so null and skipped columns need no further work below.
        store.appendNullRow();
        for (std::size_t i = 0; i < plan.size(); ++i) {
            const Plan& p = plan[i];
            if (read<short>(row + p.nullOffset))
                continue;
            const unsigned char* data = row + p.offset;
            const int col = int(i);
            switch (p.load) {
            case Load::Int16: store.loadInt32(col, read<std::int16_t>(data)); break;
            case Load::Int32: store.loadInt32(col, read<std::int32_t>(data)); break;
            case Load::Decimal16: store.loadDecimal(col, read<std::int16_t>(data)); break;
            case Load::Decimal32: store.loadDecimal(col, read<std::int32_t>(data)); break;
            case Load::Decimal64: store.loadDecimal(col, read<std::int64_t>(data)); break;
            case Load::Text:
            case Load::Varying:
                // Another character set: decoded here, kept as WIN1252 where it fits.
                store.loadText(col, std::get<QString>(readColumn(*p.column, row, query.charset())));
                break;
            case Load::Skip: break;
            }
        }
    }
    store.finishLoading();
}

} // namespace

DataSetProvider::DataSetProvider(QObject* owner, const QString& name)
    : QObject(owner)
{
    setObjectName(name);
}

DataSetProvider::~DataSetProvider()
{
    reset();
}

// The reset comes first because it acts on m_dataSet: after the assignment, a query opened here
// could no longer be closed.
void DataSetProvider::setDataSet(SqlQuery* query)
{
    reset();
    m_dataSet = query;
}

DataPacket DataSetProvider::getRecords(const Params& params)
{
    if (!m_dataSet)
        throw EDatabaseError(objectName() + QStringLiteral(": Missing data set"));
    SqlQuery& query = *m_dataSet;
    try {
        if (!params.sameAs(query.params()))
            query.setParams(params);
        if (!query.active()) {
            query.open();
            // Set only after open() has returned. A query that was open beforehand leaves the flag
            // false and stays open after the read.
            m_openedQuery = true;
        }
        DataPacket packet;
        std::vector<ColumnDesc> descs;
        for (const SqlQuery::Column& column : query.columns()) {
            PacketField field;
            field.name = column.field->fieldName();
            field.type = column.field->dataType();
            field.size = column.field->size();
            field.precision = column.field->precision();
            field.required = column.field->required();
            packet.fields.push_back(field);
            // Only decimals carry a scale; the other columns get 0.
            descs.push_back({storeType(column), column.type == FieldType::FMTBcd ? column.scale : 0});
        }
        packet.rows = RowStore(std::move(descs));
        readAll(query, packet.rows);
        reset();
        return packet;
    } catch (...) {
        reset();
        throw;
    }
}

void DataSetProvider::reset() noexcept
{
    // m_dataSet is a QPointer and turns null when the query is destroyed, so this also works if
    // the query goes before the provider.
    if (m_openedQuery && m_dataSet)
        m_dataSet->close();
    m_openedQuery = false;
}

} // namespace sorvanti
