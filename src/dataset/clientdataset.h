#pragma once

#include "dataaccess/params.h"
#include "dataset/dataset.h"
#include "dataset/datasetprovider.h"
#include "dataset/rowstore.h"

#include <vector>

namespace sorvanti {

class AggregateField;

/// The in-memory result set: all rows of a query in the order the server
/// delivered them, changed in memory only, with its aggregates kept current.
class ClientDataSet final : public DataSet
{
    Q_OBJECT

public:
    ClientDataSet(QObject* owner, const QString& name);
    ~ClientDataSet() override;

    const QString& providerName() const noexcept { return m_providerName; }
    /// The provider is the component of that name among the owner's children.
    void setProviderName(const QString& name) { m_providerName = name; }
    Params& params() noexcept { return m_params; }
    const Params& params() const noexcept { return m_params; }
    int packetRecords() const noexcept { return m_packetRecords; }
    void setPacketRecords(int count) { m_packetRecords = count; }
    bool aggregatesActive() const noexcept { return m_aggregatesActive; }
    void setAggregatesActive(bool on) { m_aggregatesActive = on; }
    bool readOnly() const noexcept { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }

    bool active() const override { return m_state != DataSetState::Inactive; }
    /// Asks the provider for all rows; either the result set opens with
    /// them, or it stays closed and the error goes on.
    void open() override;
    /// Drops the rows and every change made to them.
    void close() override;
    /// Reads the rows again with the same parameters.
    void refresh();
    DataSetState state() const override { return m_state; }

    int recordCount() const noexcept { return m_rows.rowCount(); }
    bool isEmpty() const noexcept { return m_rows.rowCount() == 0; }
    /// The current row; -1 when there is none.
    int recNo() const noexcept { return m_recNo; }
    bool bof() const noexcept { return m_bof; }
    bool eof() const noexcept { return m_eof; }
    void first();
    void last();
    void next();
    void prior();
    /// Moves by n rows, stopping at either end (which sets bof or eof).
    void moveBy(int n);
    void moveTo(int row);

    bool canModify() const noexcept { return active() && !m_readOnly; }
    bool modified() const noexcept { return m_modified; }
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    /// Posts pending changes, or cancels an edit or insert that changed
    /// nothing.
    void checkBrowseMode();

    /// The value of a field in any row; the row being edited shows its
    /// pending changes.
    Value cellValue(int row, const Field& field) const;
    QString cellText(int row, const Field& field, bool forEditing) const;

    Value fieldValue(const Field& field) const override;
    void setFieldValue(Field& field, const Value& value) override;

    const RowStore& rows() const noexcept { return m_rows; }

signals:
    void aboutToReset();
    void reset();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    /// Values or state of one row changed.
    void rowChanged(int row);
    void currentRowChanged(int row, int previous);
    void stateChanged(sorvanti::DataSetState state);

private:
    struct Aggregate
    {
        AggregateField* field;
        int column;
    };

    /// A packet of rows and the aggregates over it, checked against the fields.
    struct Fetched
    {
        DataPacket packet;
        std::vector<Aggregate> aggregates;
    };

    DataSetProvider* provider() const;
    Fetched fetch() const;
    void install(Fetched fetched, int current);
    void load();
    void bindFields(const std::vector<struct PacketField>& packetFields, std::vector<Aggregate>& aggregates) const;
    void setState(DataSetState state);
    void setCurrent(int row);
    void beginEdit(DataSetState state);
    void discardInsertedRow();

    QString m_providerName;
    Params m_params;
    int m_packetRecords = -1;
    bool m_aggregatesActive = false;
    bool m_readOnly = false;

    DataSetState m_state = DataSetState::Inactive;
    RowStore m_rows;
    std::vector<Aggregate> m_aggregates;
    int m_recNo = -1;
    bool m_bof = true;
    bool m_eof = true;
    std::vector<Value> m_buffer;
    bool m_modified = false;
    int m_rowBeforeInsert = -1;
};

} // namespace sorvanti
