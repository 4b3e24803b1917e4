/*
 * Puts Qt's table model protocol on top of a PaymentTable, which holds the rows, the current row
 * and the edit state; the model itself keeps only a pointer, an error sink and two flags. The
 * table's signals come in before-and-after pairs and are turned into the matching begin and end
 * calls, so both halves must arrive around the change. Reads go from a model index through
 * tableColumn to the table's texts. Edits from setData and writeCell meet in writeValue, and the
 * views hear of the result through the table's signals.
 */
#include "ui/paymentmodel.h"

#include "payments/paymenttable.h"

#include <QDate>

#include <array>

namespace sorvanti::ui {

using payments::PaymentTable;

namespace {

// The position is the model column and the value the table column. columnCount follows the size,
// so reordering or extending the array changes the grid alone.
constexpr std::array<int, 4> kShownColumns = {payments::IdPagamentos, payments::Nome, payments::Data, payments::Valor};

} // namespace

PaymentModel::PaymentModel(PaymentTable& table, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(&table)
{
    connectTable();
}

PaymentModel::~PaymentModel() = default;

int PaymentModel::tableColumn(int column) noexcept
{
    // With four entries, column 3 gives payments::Valor, while 4 and -1 both give -1.
    return column >= 0 && column < int(kShownColumns.size()) ? kShownColumns[std::size_t(column)] : -1;
}

void PaymentModel::connectTable()
{
    PaymentTable* t = m_table;
    connect(t, &PaymentTable::aboutToReset, this, [this] {
        // A second aboutToReset before the reset is swallowed, as beginResetModel and
        // endResetModel must pair one to one.
        if (!m_resetting) {
            m_resetting = true;
            m_changing = true;
            beginResetModel();
        }
    });
    connect(t, &PaymentTable::reset, this, [this] {
        if (m_resetting) {
            m_resetting = false;
            // Views move their current cell while this call runs, so m_changing falls only
            // afterwards; the row handlers below keep the same order.
            endResetModel();
            m_changing = false;
        }
    });
    connect(t, &PaymentTable::rowAboutToBeInserted, this, [this](int row) {
        m_changing = true;
        beginInsertRows({}, row, row);
    });
    connect(t, &PaymentTable::rowInserted, this, [this](int) {
        endInsertRows();
        m_changing = false;
    });
    connect(t, &PaymentTable::rowAboutToBeRemoved, this, [this](int row) {
        m_changing = true;
        beginRemoveRows({}, row, row);
    });
    connect(t, &PaymentTable::rowRemoved, this, [this](int) {
        endRemoveRows();
        m_changing = false;
    });
    connect(t, &PaymentTable::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        refreshIndicator(row);
    });
    connect(t, &PaymentTable::currentRowChanged, this, [this](int row, int previous) {
        refreshIndicator(previous);
        refreshIndicator(row);
        emit currentRowChanged(row);
    });
    connect(t, &PaymentTable::stateChanged, this,
            [this](PaymentTable::State) { refreshIndicator(m_table ? m_table->currentRow() : -1); });
}

void PaymentModel::refreshIndicator(int row)
{
    // Callers pass -1 for no row, or a row that has since gone; both end here.
    if (row >= 0 && row < rowCount())
        emit headerDataChanged(Qt::Vertical, row, row);
}

void PaymentModel::textsChanged()
{
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
}

PaymentModel::Indicator PaymentModel::indicator(int row) const
{
    if (!m_table || !m_table->isOpen() || row != m_table->currentRow())
        return Indicator::None;
    switch (m_table->state()) {
    case PaymentTable::State::Edit: return Indicator::Editing;
    case PaymentTable::State::Insert: return Indicator::Inserting;
    default: return Indicator::Current;
    }
}

int PaymentModel::rowCount(const QModelIndex& parent) const
{
    // A closed or destroyed table counts as empty. The checkIndex calls below then refuse every
    // index, which is why data uses m_table without testing it.
    if (parent.isValid() || !m_table || !m_table->isOpen())
        return 0;
    return m_table->rowCount();
}

int PaymentModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(kShownColumns.size());
}

QVariant PaymentModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int column = tableColumn(index.column());
    switch (role) {
    case Qt::DisplayRole: return m_table->displayText(index.row(), column);
    case Qt::EditRole: return m_table->editText(index.row(), column);
    case Qt::TextAlignmentRole: return QVariant::fromValue(payments::columnAlignment(column) | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant PaymentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < columnCount())
            return payments::columnName(tableColumn(section));
        return {};
    }
    if (role == IndicatorRole)
        return int(indicator(section));
    // The indicator column shows marks, never row numbers.
    if (role == Qt::DisplayRole)
        return QString();
    return {};
}

Qt::ItemFlags PaymentModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool PaymentModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Views call setData from event handlers, which an exception must not leave. Nothing is rolled
    // back here: when only the value is refused, the row stays current and in editing.
    try {
        writeValue(index, value);
        return true;
    } catch (...) {
        if (m_errorSink)
            m_errorSink(std::current_exception());
        return false;
    }
}

void PaymentModel::writeCell(const QModelIndex& index, const QString& text)
{
    writeValue(index, text);
}

void PaymentModel::writeValue(const QModelIndex& index, const QVariant& value)
{
    // writeCell comes here without a checkIndex, so a bad index is dropped silently.
    if (!m_table || !index.isValid() || index.row() >= rowCount())
        return;
    const int column = tableColumn(index.column());
    if (column < 0)
        return;
    // Moving comes before editing: with row 2 pending and a write to row 5, a failed post of row 2
    // throws before row 5 is touched.
    if (index.row() != m_table->currentRow())
        m_table->moveTo(index.row()); // posts a pending change first, or throws
    if (!m_table->isEditing())
        m_table->edit();
    // A QDate skips text parsing; any other type is written through its string form.
    if (value.typeId() == QMetaType::QDate)
        m_table->setValue(column, payments::Cell(value.toDate()));
    else
        m_table->setEditText(column, value.toString());
}

} // namespace sorvanti::ui
