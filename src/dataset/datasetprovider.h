#pragma once

#include "dataaccess/params.h"
#include "dataaccess/sqlquery.h"
#include "dataset/rowstore.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace sorvanti {

/// Description of one field of a data packet.
struct PacketField
{
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0;
    int precision = 0;
    bool required = false;
};

/// All the rows of one run of the query, with their fields.
struct DataPacket
{
    std::vector<PacketField> fields;
    RowStore rows;
};

/// Hands a parameter list to its query, runs it and delivers all its rows.
class DataSetProvider final : public QObject
{
    Q_OBJECT

public:
    DataSetProvider(QObject* owner, const QString& name);
    ~DataSetProvider() override;

    SqlQuery* dataSet() const noexcept { return m_dataSet; }
    void setDataSet(SqlQuery* query);

    /// The query takes over params when they differ from its own (and is
    /// closed), is opened unless open, read to the end and reset. A failure
    /// resets too, leaving the query closed.
    DataPacket getRecords(const Params& params);
    /// Closes the query if this provider opened it.
    void reset() noexcept;

private:
    QPointer<SqlQuery> m_dataSet;
    bool m_openedQuery = false;
};

} // namespace sorvanti
