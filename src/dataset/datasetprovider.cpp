#include "dataset/datasetprovider.h"

#include "core/exceptions.h"
#include "dataaccess/sqlquery.h"
#include "dataset/field.h"

#include <cstring>

namespace sorvanti {

namespace {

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

bool isWin1252Text(const QString& charset)
{
    return charset.isEmpty() || charset.compare(QLatin1String("WIN1252"), Qt::CaseInsensitive) == 0
        || charset.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0;
}

// Copies the query's rows into the store. This loop runs once per row of the
// result, so it works on the row buffer directly.
void readAll(SqlQuery& query, RowStore& store)
{
    const std::vector<SqlQuery::Column>& columns = query.columns();
    const bool rawText = isWin1252Text(query.charset());
    while (query.next()) {
        const unsigned char* row = query.rowBuffer();
        store.appendNullRow();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const SqlQuery::Column& c = columns[i];
            if (*reinterpret_cast<const short*>(row + c.nullOffset))
                continue;
            const unsigned char* data = row + c.offset;
            const int col = int(i);
            switch (c.wire) {
            case WireType::Short: {
                std::int16_t v;
                std::memcpy(&v, data, sizeof v);
                if (c.type == FieldType::FMTBcd)
                    store.loadDecimal(col, v);
                else
                    store.loadInt32(col, v);
                break;
            }
            case WireType::Long:
            case WireType::Date: {
                std::int32_t v;
                std::memcpy(&v, data, sizeof v);
                if (c.type == FieldType::FMTBcd)
                    store.loadDecimal(col, v);
                else
                    store.loadInt32(col, v);
                break;
            }
            case WireType::Int64: {
                std::int64_t v;
                std::memcpy(&v, data, sizeof v);
                store.loadDecimal(col, v);
                break;
            }
            case WireType::Varying:
            case WireType::Text: {
                std::uint32_t length = c.length;
                const char* text = reinterpret_cast<const char*>(data);
                if (c.wire == WireType::Varying) {
                    std::uint16_t l;
                    std::memcpy(&l, data, sizeof l);
                    length = l;
                    text += sizeof l;
                }
                if (rawText)
                    store.loadWin1252(col, text, length);
                else
                    store.loadText(col, std::get<QString>(readColumn(c, row, query.charset())));
                break;
            }
            default:
                break;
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
    if (m_openedQuery && m_dataSet)
        m_dataSet->close();
    m_openedQuery = false;
}

} // namespace sorvanti
