#pragma once

#include "dataset/clientdataset.h"
#include "dataset/datasource.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>
#include <vector>

namespace sorvanti {

/// The grid's view of the result set behind a data source: one row per row
/// held, one column per grid column (a field named by the column).
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// What the indicator column shows for a row.
    enum class Indicator { None, Current, Editing, Inserting };
    static constexpr int IndicatorRole = Qt::UserRole + 1;

    explicit GridModel(QObject* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const noexcept { return m_source; }
    ClientDataSet* dataSet() const;

    /// The fields shown, by name, in column order.
    void setColumns(const QStringList& fieldNames);
    const QStringList& columns() const noexcept { return m_columnNames; }
    Field* fieldAt(int column) const;

    Indicator indicator(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// Reports an error through the error sink instead of throwing.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    /// Writes typed text into the cell's field, putting the row into editing
    /// first; throws when the text is not a value of the field.
    void writeCell(const QModelIndex& index, const QString& text);

    /// Where setData sends an error; without one it is dropped.
    void setErrorSink(std::function<void(std::exception_ptr)> sink) { m_errorSink = std::move(sink); }

    /// True while rows are being inserted, removed or reset: what a view
    /// sees then is the model's own bookkeeping, not a move of the user's.
    bool isChanging() const noexcept { return m_changing; }

signals:
    /// The result set's current row moved (-1: none), after the indicators
    /// were brought up to date.
    void currentRowChanged(int row);

private:
    void connectDataSet();
    void refreshIndicator(int row);

    QPointer<DataSource> m_source;
    QPointer<ClientDataSet> m_dataSet;
    std::vector<QMetaObject::Connection> m_links;
    QStringList m_columnNames;
    std::function<void(std::exception_ptr)> m_errorSink;
    bool m_resetting = false;
    bool m_changing = false;
};

} // namespace sorvanti
