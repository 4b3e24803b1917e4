#pragma once

#include <QPointer>
#include <QTableView>

namespace sorvanti {

class ClientDataSet;
class DataSource;
class GridModel;

/// The data grid: shows the result set behind a data source, with a title
/// row, an indicator column for the current row and in-place editing.
class DBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const;
    /// Field names of the columns, in order.
    void setColumnFields(const QStringList& fieldNames);
    GridModel* gridModel() const noexcept { return m_model; }

    /// Width of a column: characters × width of "0" + 4, at least the
    /// title's width + 4.
    int columnWidthFor(int column) const;

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColumnWidths();

    GridModel* m_model = nullptr;
};

} // namespace sorvanti
