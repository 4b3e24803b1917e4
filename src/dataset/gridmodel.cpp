/*
 * Presents a client data set to Qt views as a table, passing on its change signals as model
 * signals. The data set comes from a data source, and connectDataSet hooks its signals so that
 * each before/after pair brackets the matching begin/end call of the model. Reads go from a column
 * number to a field name, to the field, to the data set's text for the cell. Edits go through
 * setData to writeCell, which positions the data set on the row and puts it into editing before
 * the field takes the text.
 */
#include "dataset/gridmodel.h"

#include "core/exceptions.h"
#include "dataset/clientdataset.h"
#include "dataset/datasource.h"
#include "dataset/field.h"

namespace sorvanti {

GridModel::GridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

ClientDataSet* GridModel::dataSet() const
{
    return m_dataSet;
}

void GridModel::setDataSource(DataSource* source)
{
    // The flag goes up before the reset begins and comes down after it ends, so slots run by the
    // reset signals still see isChanging() as true.
    m_changing = true;
    beginResetModel();
    m_source = source;
    connectDataSet();
    endResetModel();
    m_changing = false;
}

void GridModel::connectDataSet()
{
    // Dropping the old links first keeps a data set that is no longer shown from driving this
    // model.
    for (const auto& link : m_links)
        disconnect(link);
    m_links.clear();
    // A source whose data set is of another kind leaves the pointer null, and the model then
    // reports no rows.
    m_dataSet = m_source ? qobject_cast<ClientDataSet*>(m_source->dataSet()) : nullptr;
    if (!m_dataSet)
        return;
    ClientDataSet* ds = m_dataSet;
    m_links.push_back(connect(ds, &ClientDataSet::aboutToReset, this, [this] {
        // m_resetting lets one begin pair with one end: a repeated aboutToReset is ignored, and so
        // is a reset that had no beginning.
        if (!m_resetting) {
            m_resetting = true;
            m_changing = true;
            beginResetModel();
        }
    }));
    m_links.push_back(connect(ds, &ClientDataSet::reset, this, [this] {
        if (m_resetting) {
            m_resetting = false;
            endResetModel();
            m_changing = false;
        }
    }));
    m_links.push_back(connect(ds, &ClientDataSet::rowAboutToBeInserted, this, [this](int row) {
        // Qt requires the begin call before the row count changes and the end call after it, hence
        // two signals for each insertion or removal.
        m_changing = true;
        beginInsertRows({}, row, row);
    }));
    m_links.push_back(connect(ds, &ClientDataSet::rowInserted, this, [this](int) {
        endInsertRows();
        m_changing = false;
    }));
    m_links.push_back(connect(ds, &ClientDataSet::rowAboutToBeRemoved, this, [this](int row) {
        m_changing = true;
        beginRemoveRows({}, row, row);
    }));
    m_links.push_back(connect(ds, &ClientDataSet::rowRemoved, this, [this](int) {
        endRemoveRows();
        m_changing = false;
    }));
    m_links.push_back(connect(ds, &ClientDataSet::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        refreshIndicator(row);
    }));
    m_links.push_back(connect(ds, &ClientDataSet::currentRowChanged, this, [this](int row, int previous) {
        // Both rows are repainted because the mark leaves one and appears on the other; a row of
        // -1 is filtered out by refreshIndicator.
        refreshIndicator(previous);
        refreshIndicator(row);
        emit currentRowChanged(row);
    }));
    m_links.push_back(connect(ds, &ClientDataSet::stateChanged, this,
                              [this](DataSetState) { refreshIndicator(m_dataSet ? m_dataSet->recNo() : -1); }));
    // Format settings affect how all cells read, so the whole table is announced as changed while
    // rows and selection stay as they are.
    m_links.push_back(connect(ds, &DataSet::formatSettingsChanged, this, [this] {
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }));
}

void GridModel::refreshIndicator(int row)
{
    if (row >= 0 && row < rowCount())
        emit headerDataChanged(Qt::Vertical, row, row);
}

void GridModel::setColumns(const QStringList& fieldNames)
{
    m_changing = true;
    beginResetModel();
    m_columnNames = fieldNames;
    endResetModel();
    m_changing = false;
}

// Looks the field up by name on each call, so no field pointer is kept that could outlive its data
// set. Gives null for a column out of range.
Field* GridModel::fieldAt(int column) const
{
    if (!m_dataSet || column < 0 || column >= m_columnNames.size())
        return nullptr;
    return m_dataSet->findField(m_columnNames[column]);
}

// A row other than the current one has no mark; for the current one the data set's state picks it.
GridModel::Indicator GridModel::indicator(int row) const
{
    if (!m_dataSet || !m_dataSet->active() || row != m_dataSet->recNo())
        return Indicator::None;
    switch (m_dataSet->state()) {
    case DataSetState::Edit:
        return Indicator::Editing;
    case DataSetState::Insert:
        return Indicator::Inserting;
    default:
        return Indicator::Current;
    }
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a cell is asked for its children; a table has none.
    if (parent.isValid() || !m_dataSet || !m_dataSet->active())
        return 0;
    return m_dataSet->recordCount();
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columnNames.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Field* field = fieldAt(index.column());
    if (!field)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The last argument separates the text for showing (false) from the text for editing
        // (true).
        return m_dataSet->cellText(index.row(), *field, false);
    case Qt::EditRole:
        return m_dataSet->cellText(index.row(), *field, true);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(field->alignment() | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < m_columnNames.size()) {
            if (const Field* field = fieldAt(section))
                return field->displayLabel();
            // A name that matches no field still serves as its own heading, for instance before a
            // data set is attached.
            return m_columnNames[section];
        }
        return {};
    }
    if (role == IndicatorRole)
        return int(indicator(section));
    // An empty text keeps row numbers out of the vertical header, where Qt's default would give
    // section + 1.
    if (role == Qt::DisplayRole)
        return QString();
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_dataSet && m_dataSet->canModify())
        f |= Qt::ItemIsEditable;
    return f;
}

// Exceptions stop here because Qt's views call this from event handling, which must not be left by
// a throw.
bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    try {
        writeCell(index, value.toString());
        return true;
    } catch (...) {
        if (m_errorSink)
            m_errorSink(std::current_exception());
        return false;
    }
}

void GridModel::writeCell(const QModelIndex& index, const QString& text)
{
    if (!m_dataSet || !index.isValid())
        return;
    Field* field = fieldAt(index.column());
    if (!field)
        return;
    // Moving comes first, since edit() and the field work on the data set's current row, not on
    // the index.
    if (index.row() != m_dataSet->recNo())
        m_dataSet->moveTo(index.row());
    // A row already in Edit or Insert takes the text directly; from Browse, editing starts here if
    // the source allows autoEdit.
    if (m_dataSet->state() == DataSetState::Browse) {
        if (!m_source || !m_source->autoEdit())
            throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
        m_dataSet->edit();
    }
    field->setEditText(text);
}

} // namespace sorvanti
