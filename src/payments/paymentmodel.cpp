/*
 * Serves rows to a grid as a flat table and keeps the changes to one row in m_edit, apart from the
 * posted rows in m_rows. Typed text goes through parse() and a column check into that buffer;
 * reads come back through value(), which prefers the buffer, and cellText(). Moving to another
 * row, inserting, removing or sorting can first post the open row through submit(), which may take
 * a row away and shift the numbers after it, so row numbers are worked out again after that call.
 * A rejected text, a missing client or a failed sort ends in report().
 */
#include "payments/paymentmodel.h"

#include "core/exceptions.h"
#include "payments/paymentsort.h"
#include "regional/dates.h"
#include "regional/money.h"
#include "regional/totaltext.h"

#include <QCollator>
#include <QDate>
#include <QLocale>

#include <algorithm>

namespace sorvanti::payments {

namespace {

// The field's declared size: a longer text is cut when it is set.
constexpr int kNameLength = 30;
// The field's declared decimals, at which typed amounts are read.
constexpr int kValorDecimals = 2;
constexpr int kValorPrecision = 15;

} // namespace

QString columnName(int field)
{
    // Indexed by PaymentColumn value, not by grid column, so the order must follow that enum.
    static constexpr const char* kNames[] = {"ID_PAGAMENTOS", "ID_CLIENTE", "DATA", "VALOR", "NOME"};
    return field >= 0 && field < PaymentColumnCount ? QString::fromLatin1(kNames[field]) : QString();
}

namespace {

int widthInCharacters(int field)
{
    switch (field) {
    case Nome: return kNameLength;
    case Valor: return kValorPrecision + 1;
    default: return 10;
    }
}

Qt::Alignment alignment(int field)
{
    return field == IdPagamentos || field == IdCliente || field == Valor ? Qt::AlignRight : Qt::AlignLeft;
}

} // namespace

int PaymentModel::fieldAt(int column) noexcept
{
    // The lower bound is tested before the cast to an unsigned index. Column 1 gives Nome; a
    // column outside the table gives -1, which callers must test for.
    return column >= 0 && column < int(kFields.size()) ? kFields[std::size_t(column)] : -1;
}

PaymentModel::PaymentModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void PaymentModel::setRows(PaymentRows rows)
{
    // Pending changes of the old rows are dropped here, not posted. The edit and sort state are
    // reset inside the model reset, so a view that reads again at its end finds no row in editing
    // and no sorted column.
    beginResetModel();
    m_rows = std::move(rows);
    m_edit = {};
    m_open = true;
    m_sortColumn = -1;
    endResetModel();
    emit totalChanged();
}

void PaymentModel::clear()
{
    // A second call resets nothing, so views are not disturbed for a model that is already closed.
    if (!m_open)
        return;
    beginResetModel();
    m_rows = PaymentRows();
    m_edit = {};
    m_open = false;
    m_sortColumn = -1;
    endResetModel();
}

int PaymentModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.rowCount();
}

int PaymentModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(kFields.size());
}

QVariant PaymentModel::data(const QModelIndex& index, int role) const
{
    // checkIndex() lets an invalid index pass unless told otherwise, so isValid() is tested as
    // well.
    if (!(index.isValid() && checkIndex(index, CheckIndexOption::ParentIsInvalid)))
        return {};
    const int field = fieldAt(index.column());
    switch (role) {
    case Qt::DisplayRole: return cellText(value(index.row(), field), false);
    case Qt::EditRole: return cellText(value(index.row(), field), true);
    case Qt::TextAlignmentRole: return QVariant::fromValue(alignment(field) | Qt::AlignVCenter);
    case ValueRole: return QVariant::fromValue(value(index.row(), field));
    case ClientIdRole: return QVariant::fromValue(value(index.row(), IdCliente));
    case MaxLengthRole: return field == Nome ? QVariant(kNameLength) : QVariant();
    default: return {};
    }
}

QVariant PaymentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The indicator column shows marks, never row numbers; a screen reader
    // names the rows by their numbers.
    if (orientation == Qt::Vertical && role == Qt::AccessibleTextRole)
        return QString::number(section + 1);
    // The display role gets an empty string instead of no value, so a row header has a text but
    // shows no number.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    switch (role) {
    case Qt::DisplayRole: return columnName(fieldAt(section));
    case WidthRole: return widthInCharacters(fieldAt(section));
    case Qt::AccessibleDescriptionRole:
        // With no sort m_sortColumn is -1, which equals no section that gets this far.
        if (section != m_sortColumn)
            return {};
        return m_sortOrder == Qt::AscendingOrder ? QStringLiteral("Ordem crescente")
                                                 : QStringLiteral("Ordem decrescente");
    case WidestTextsRole: {
        if (fieldAt(section) != Data)
            return {};
        // The 28th of each month of 2000 falls on every weekday; 9999 is a
        // year shown in four digits everywhere.
        QStringList dates;
        for (const int year : {2000, 9999}) {
            for (int month = 1; month <= 12; ++month)
                dates << regional::dateText(QDate(year, month, 28), m_formats);
        }
        return dates;
    }
    default: return {};
    }
}

Qt::ItemFlags PaymentModel::flags(const QModelIndex& index) const
{
    if (!(index.isValid() && checkIndex(index, CheckIndexOption::ParentIsInvalid)))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool PaymentModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // With ClientIdRole the index only picks the row; its column is ignored, as ID_CLIENTE has
    // none.
    if ((role != Qt::EditRole && role != ClientIdRole)
        || !(index.isValid() && checkIndex(index, CheckIndexOption::ParentIsInvalid)))
        return false;
    return setField(index.row(), role == ClientIdRole ? IdCliente : fieldAt(index.column()), value);
}

bool PaymentModel::setField(int row, int field, const QVariant& value)
{
    if (row < 0 || row >= rowCount() || field < 0 || field >= PaymentColumnCount)
        return false;
    try {
        // A QDate skips parse() whatever the field, so checkValue() below is what holds it against
        // the column's type. Only NOME yields a text from parse(); one of 35 UTF-16 units keeps
        // its first 30.
        Cell cell = value.typeId() == QMetaType::QDate ? Cell(value.toDate()) : parse(field, value.toString());
        if (auto* text = std::get_if<QString>(&cell); text && text->size() > kNameLength)
            text->truncate(kNameLength);
        // Checked now, so that a value the column cannot take fails here and not at post.
        m_rows.checkValue(field, cell);
        // Runs after the value has been read and checked, so a bad text leaves the row edited
        // before unposted and still in editing. It may also shift rows, so from here on m_edit.row
        // counts and not row.
        if (!beginEdit(row))
            return false;
        m_edit.values[std::size_t(field)] = std::move(cell);
        m_edit.modified = true;
    } catch (...) {
        return report(std::current_exception());
    }
    // ID_CLIENTE is not in kFields, so the search ends at 4, which is no column. The whole row is
    // then announced, since ClientIdRole can be read from any of its cells.
    const auto column = std::find(kFields.begin(), kFields.end(), field) - kFields.begin();
    if (column < columnCount())
        emit dataChanged(index(m_edit.row, int(column)), index(m_edit.row, int(column)));
    else
        emit dataChanged(index(m_edit.row, 0), index(m_edit.row, columnCount() - 1));
    return true;
}

bool PaymentModel::beginEdit(int row)
{
    if (row == m_edit.row)
        return true;
    // Posting the row edited before may take an untouched new row away, and
    // the rows after it move up.
    const QPersistentModelIndex target = index(row, 0);
    // With an untouched new row at 2 and row 5 asked for, submit() removes row 2 and target.row()
    // becomes 4.
    if (!target.isValid() || !submit())
        return false;
    m_edit = {target.row(), false, false, {}};
    for (int f = 0; f < PaymentColumnCount; ++f)
        m_edit.values[std::size_t(f)] = m_rows.value(m_edit.row, f);
    emit headerDataChanged(Qt::Vertical, m_edit.row, m_edit.row);
    return true;
}

bool PaymentModel::submit()
{
    const int row = m_edit.row;
    if (row < 0)
        return true;
    // Nothing to write: a new row is removed again, an existing one just leaves editing. Neither
    // needs an ID_CLIENTE.
    if (!m_edit.modified) {
        if (m_edit.isNew)
            dropUntouchedRow();
        else
            endEdit(row);
        return true;
    }
    // Tested before the first write, so a refused row keeps its pending values and stays in
    // editing.
    if (std::holds_alternative<std::monostate>(m_edit.values[IdCliente])) {
        return report(std::make_exception_ptr(
            DatabaseError(QStringLiteral("Field '%1' must have a value").arg(columnName(IdCliente)))));
    }
    // Every value was checked against its column as it was set, so writing
    // cannot stop halfway and leave a row or the sum half changed.
    const Int128 sum = m_rows.valorSum();
    const std::int64_t valued = m_rows.valorCount();
    for (int f = 0; f < PaymentColumnCount; ++f) {
        const Cell& value = m_edit.values[std::size_t(f)];
        if (value != m_rows.value(row, f))
            m_rows.setValue(row, f, value);
    }
    // Must follow the loop, as it empties the buffer the loop reads, and precede the total's
    // signal, so that listeners find the row posted.
    endEdit(row);
    sumChangedFrom(sum, valued);
    return true;
}

void PaymentModel::revert()
{
    const int row = m_edit.row;
    if (row < 0)
        return;
    // The posted values were never touched, so forgetting the buffer brings them back. A new row
    // already takes a place in m_rows and has to be removed; its amount was only pending, so the
    // sum stays as it was.
    if (!m_edit.isNew) {
        endEdit(row);
        return;
    }
    m_edit = {};
    beginRemoveRows({}, row, row);
    m_rows.removeRow(row);
    endRemoveRows();
}

void PaymentModel::dropUntouchedRow()
{
    if (hasUntouchedNewRow())
        revert();
}

void PaymentModel::endEdit(int row)
{
    // Cleared before the signals, because views answer them by calling data() and rowState(),
    // which look at m_edit.
    m_edit = {};
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}

bool PaymentModel::insertRows(int row, int count, const QModelIndex& parent)
{
    // A row equal to rowCount() appends. Only one row is taken at a time, as there is one edit
    // buffer.
    if (!m_open || parent.isValid() || count != 1 || row < 0 || row > rowCount())
        return false;
    // With an untouched new row at 2, an insert at 5 lands at 4 once that row is gone.
    if (hasUntouchedNewRow() && m_edit.row < row)
        --row; // that one goes first
    if (!submit())
        return false;
    beginInsertRows({}, row, row);
    m_rows.insertRow(row);
    // Set before endInsertRows(), so that views told of the row already see it as new.
    m_edit = {row, true, false, {}};
    endInsertRows();
    return true;
}

bool PaymentModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || count != 1 || row < 0 || row >= rowCount())
        return false;
    if (row == m_edit.row) {
        m_edit = {}; // its changes go with it
    } else {
        // Posting may remove an untouched new row above this one; the persistent index follows the
        // shift. If posting fails, nothing is removed.
        const QPersistentModelIndex target = index(row, 0);
        if (!submit())
            return false;
        row = target.row();
    }
    // Taken after submit(), which announces its own change of the total, so only the removal is
    // compared here.
    const Int128 sum = m_rows.valorSum();
    const std::int64_t valued = m_rows.valorCount();
    beginRemoveRows({}, row, row);
    m_rows.removeRow(row);
    endRemoveRows();
    sumChangedFrom(sum, valued);
    return true;
}

void PaymentModel::sort(int column, Qt::SortOrder order)
{
    const int field = fieldAt(column);
    if (field < 0 || !m_open)
        return;
    // Posting would take an untouched new row away; it stays where it was put.
    const bool untouchedNew = m_edit.isNew && !m_edit.modified;
    if (!untouchedNew && !submit())
        return;
    std::vector<int> sorted;
    // Worked out before any layout signal, so a failure leaves rows and views as they were.
    try {
        sorted = sortedOrder(m_rows, field, order, QCollator(QLocale(m_formats.collationLocale)),
                             untouchedNew ? m_edit.row : -1);
    } catch (...) {
        report(std::current_exception());
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_rows.reorder(sorted);
    // sorted gives the old row for each new place; this is the inverse. For {2, 0, 1} it is {1, 2,
    // 0}, so an index on row 0 moves to row 1.
    std::vector<int> placeOf(sorted.size());
    for (std::size_t to = 0; to < sorted.size(); ++to)
        placeOf[std::size_t(sorted[to])] = int(to);
    // Read after layoutAboutToBeChanged(), since views may create persistent indexes in answer to
    // it.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.push_back(this->index(placeOf[std::size_t(index.row())], index.column()));
    changePersistentIndexList(before, after);
    const int previous = m_sortColumn;
    m_sortColumn = column;
    m_sortOrder = order;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // One range covers the old and the new sorted column: from 3 to 1 it is 1 to 3. With no
    // earlier sort (-1) it starts at 0.
    emit headerDataChanged(Qt::Horizontal, std::min(std::max(previous, 0), column), std::max(previous, column));
}

PaymentModel::RowState PaymentModel::rowState(int row) const noexcept
{
    // Without the first test row -1 would match the -1 that means no row is in editing, and count
    // as edited.
    if (row < 0 || row != m_edit.row)
        return RowState::Posted;
    return m_edit.isNew ? RowState::New : RowState::Edited;
}

Cell PaymentModel::value(int row, int field) const
{
    if (field < 0 || field >= PaymentColumnCount || row < 0 || row >= rowCount())
        return std::monostate{};
    return row == m_edit.row ? m_edit.values[std::size_t(field)] : m_rows.value(row, field);
}

QString PaymentModel::cellText(const Cell& value, bool forEditing) const
{
    return std::visit(
        [&](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, QDate>)
                return regional::dateText(v, m_formats);
            else if constexpr (std::is_same_v<T, Decimal>)
                return forEditing ? regional::fixedText(v, m_formats) : regional::currencyText(v, m_formats);
            else
                return v;
        },
        value);
}

Cell PaymentModel::parse(int field, const QString& text) const
{
    // Only a text of no characters is null. Blanks alone fail as an integer and are kept as a
    // name.
    if (text.isEmpty())
        return std::monostate{};
    switch (field) {
    case IdPagamentos:
    case IdCliente: {
        bool ok = false;
        // toInt() also fails for a number beyond the range of int, so such an ID is refused and
        // not wrapped.
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return std::int32_t(v);
    }
    case Data:
        if (auto date = regional::parseDate(text, m_formats))
            return *date;
        throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
    case Valor:
        if (auto amount = regional::parseDecimal(text, kValorDecimals, m_formats))
            return *amount;
        throw ConversionError(QStringLiteral("'%1' is not a valid number").arg(text));
    default: return text;
    }
}

QString PaymentModel::totalText() const
{
    // The count tells no amounts from amounts that cancel out: 5.00 and -5.00 give a sum of zero,
    // no amounts give no sum.
    const auto sum = m_rows.valorCount() == 0 ? std::nullopt : std::optional<Int128>(m_rows.valorSum());
    return regional::totalText(sum, m_rows.valorScale(), m_formats.currencyDecimals, m_formats.decimalSeparator);
}

void PaymentModel::setFormatSettings(const regional::FormatSettings& settings)
{
    // Cells hold values and not texts, so nothing is parsed again, pending values included. The
    // rows keep their order even if the collation locale changes.
    m_formats = settings;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); // the dates' width
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
}

void PaymentModel::sumChangedFrom(Int128 sum, std::int64_t valued)
{
    // The count matters too: removing the only amount, a 0.00, leaves the sum at zero but must
    // empty the total's text.
    if (sum != m_rows.valorSum() || valued != m_rows.valorCount())
        emit totalChanged();
}

bool PaymentModel::report(std::exception_ptr error) const
{
    // The result is always false, so a failing method can return this call directly. Without a
    // sink the error is dropped and only that result remains.
    if (m_errorSink)
        m_errorSink(std::move(error));
    return false;
}

} // namespace sorvanti::payments
