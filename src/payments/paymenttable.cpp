/*
 * Keeps one search's payment rows in memory and lets a single current row be edited at a time.
 * Stored values change only on post: setValue collects checked values in a pending copy, post
 * writes those that differ, and cancel throws the copy away. A new row is inserted into the rows
 * as nulls at once, so cancelling it has to remove it again. Moving, inserting and appending first
 * settle an open edit through checkBrowseMode, which can throw and stop the move. Signals tell
 * views about row, state and data changes, and the total is read from the posted rows.
 */
#include "payments/paymenttable.h"

#include "core/exceptions.h"
#include "payments/paymentrows.h"
#include "regional/dates.h"
#include "regional/money.h"
#include "regional/totaltext.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sorvanti::payments {

namespace {

// The field's declared size: a longer text is cut when it is set.
constexpr int kNameLength = 30;
// The field's declared decimals, at which typed amounts are read.
constexpr int kValorDecimals = 2;
// Used for the display width alone: 15 digits and one more character give 16.
constexpr int kValorPrecision = 15;

[[noreturn]] void tableError(const QString& message)
{
    throw EDatabaseError(QStringLiteral("ClientDataSet1: ") + message);
}

// Guards indexing into the pending array, which has exactly PaymentColumnCount cells.
void checkColumn(int column)
{
    if (column < 0 || column >= PaymentColumnCount)
        tableError(QStringLiteral("Field index out of range"));
}

} // namespace

QString columnName(int column)
{
    switch (column) {
    case IdPagamentos: return QStringLiteral("ID_PAGAMENTOS");
    case IdCliente: return QStringLiteral("ID_CLIENTE");
    case Data: return QStringLiteral("DATA");
    case Valor: return QStringLiteral("VALOR");
    case Nome: return QStringLiteral("NOME");
    default: return {};
    }
}

int columnWidthInCharacters(int column)
{
    switch (column) {
    case Nome: return kNameLength;
    case Valor: return kValorPrecision + 1;
    default: return 10;
    }
}

Qt::Alignment columnAlignment(int column)
{
    return column == IdPagamentos || column == IdCliente || column == Valor ? Qt::AlignRight : Qt::AlignLeft;
}

// While no edit is open the pending cells are null and modified is false. The rows hold the posted
// values, plus a row of nulls during an insert.
struct PaymentTable::Impl
{
    State state = State::Closed;
    PaymentRows rows;
    // Index into rows, or -1 when there are none.
    int current = -1;
    bool atStart = true;
    bool atEnd = true;
    // The row being edited or inserted, as it will be posted.
    std::array<Cell, PaymentColumnCount> pending;
    // Decides whether leaving an edit posts it or cancels it; each beginEdit clears it.
    bool modified = false;
    // Where cancelling an insert puts the current row back; -1 if the table had no rows.
    int rowBeforeInsert = -1;
    regional::FormatSettings formats;
};

PaymentTable::PaymentTable(QObject* parent)
    : QObject(parent)
    , m_impl(std::make_unique<Impl>())
{
}

PaymentTable::~PaymentTable() = default;

PaymentTable::State PaymentTable::state() const noexcept
{
    return m_impl->state;
}

int PaymentTable::rowCount() const noexcept
{
    return m_impl->rows.rowCount();
}

int PaymentTable::currentRow() const noexcept
{
    return m_impl->current;
}

bool PaymentTable::atStart() const noexcept
{
    return m_impl->atStart;
}

bool PaymentTable::atEnd() const noexcept
{
    return m_impl->atEnd;
}

bool PaymentTable::modified() const noexcept
{
    return m_impl->modified;
}

// Pending values are not in here: during an edit the current row still has its posted values, and
// a new row is all nulls.
const PaymentRows& PaymentTable::rows() const
{
    return m_impl->rows;
}

const regional::FormatSettings& PaymentTable::formatSettings() const noexcept
{
    return m_impl->formats;
}

// Emits nothing, so texts already shown keep the old format until they are asked for again.
void PaymentTable::setFormatSettings(const regional::FormatSettings& settings)
{
    m_impl->formats = settings;
}

void PaymentTable::open(PaymentRows rows)
{
    // An open table goes through its own reset and stateChanged first, and its unposted changes
    // are lost.
    close();
    Impl& d = *m_impl;
    d.state = State::Browse;
    d.modified = false;
    emit aboutToReset();
    d.rows = std::move(rows);
    const int count = d.rows.rowCount();
    d.current = count == 0 ? -1 : 0;
    d.atStart = true;
    d.atEnd = count == 0;
    emit reset();
    emit stateChanged(d.state);
    emit dataChange(-1);
}

void PaymentTable::close()
{
    Impl& d = *m_impl;
    // Closing twice emits nothing the second time.
    if (d.state == State::Closed)
        return;
    emit aboutToReset();
    d.rows = PaymentRows();
    d.pending = {};
    d.modified = false;
    d.state = State::Closed;
    d.current = -1;
    d.atStart = d.atEnd = true;
    emit reset();
    emit stateChanged(d.state);
}

void PaymentTable::checkOpen() const
{
    if (!isOpen())
        tableError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void PaymentTable::setState(State state)
{
    if (m_impl->state == state)
        return;
    // Stored before the signal, so that a receiver asking for the state gets the new one.
    m_impl->state = state;
    emit stateChanged(state);
}

void PaymentTable::setCurrent(int row)
{
    const int previous = m_impl->current;
    // An unchanged index emits nothing. Insert, append and delete therefore set the index
    // themselves: there the same index can mean a different row.
    if (row == previous)
        return;
    m_impl->current = row;
    emit currentRowChanged(row, previous);
    emit dataChange(-1);
}

int PaymentTable::beginMove()
{
    checkOpen();
    // Comes before the count, because cancelling an untouched new row makes the table one row
    // shorter.
    checkBrowseMode();
    Impl& d = *m_impl;
    const int count = d.rows.rowCount();
    if (count == 0)
        d.atStart = d.atEnd = true;
    return count;
}

void PaymentTable::moveTo(int row)
{
    const int count = beginMove();
    if (count == 0)
        return;
    // Reaching row 0 this way does not mark the start; first() sets that flag afterwards, as
    // last() does for the end.
    m_impl->atStart = m_impl->atEnd = false;
    setCurrent(std::clamp(row, 0, count - 1));
}

void PaymentTable::moveBy(int rows)
{
    const int count = beginMove();
    if (count == 0)
        return;
    Impl& d = *m_impl;
    // Widened to 64 bits so that a large step cannot overflow. With 5 rows and row 4 current, a
    // step of 1 gives target 5: atEnd becomes true and the clamp keeps row 4, so no signal goes
    // out.
    const qint64 target = qint64(d.current) + rows;
    d.atStart = target < 0;
    d.atEnd = target >= count;
    setCurrent(int(std::clamp<qint64>(target, 0, count - 1)));
}

void PaymentTable::first()
{
    moveTo(0);
    m_impl->atStart = true;
}

void PaymentTable::last()
{
    checkOpen();
    // Settles the edit before rowCount() is read. With 5 rows and an untouched sixth being
    // inserted, the target is row 4, not 5.
    checkBrowseMode();
    moveTo(m_impl->rows.rowCount() - 1);
    m_impl->atEnd = true;
}

void PaymentTable::checkBrowseMode()
{
    if (!isEditing())
        return;
    if (m_impl->modified)
        post();
    else
        cancel();
}

// Fills the pending cells from the current row for an edit and leaves them null for an insert. The
// current index must already be set.
void PaymentTable::beginEdit(State state)
{
    Impl& d = *m_impl;
    d.pending = {};
    if (state == State::Edit) {
        for (int c = 0; c < PaymentColumnCount; ++c)
            d.pending[std::size_t(c)] = d.rows.value(d.current, c);
    }
    d.modified = false;
    setState(state);
}

void PaymentTable::edit()
{
    checkOpen();
    if (isEditing())
        return;
    // With no row to edit, a new one is started instead, and insert sends the signals.
    if (m_impl->rows.rowCount() == 0) {
        insert();
        return;
    }
    beginEdit(State::Edit);
    emit rowChanged(m_impl->current);
    emit dataChange(-1);
}

void PaymentTable::insert()
{
    checkOpen();
    checkBrowseMode();
    Impl& d = *m_impl;
    // The new row takes the current row's index and pushes that row down: with row 2 current, the
    // new row is 2 and the old one becomes 3. An empty table gives position 0.
    const int position = std::max(d.current, 0);
    d.rowBeforeInsert = d.current < 0 ? -1 : position;
    emit rowAboutToBeInserted(position);
    d.rows.insertRow(position);
    emit rowInserted(position);
    const int previous = d.current;
    d.current = position;
    d.atStart = d.atEnd = false;
    beginEdit(State::Insert);
    emit currentRowChanged(d.current, previous);
    emit dataChange(-1);
}

void PaymentTable::append()
{
    checkOpen();
    checkBrowseMode();
    Impl& d = *m_impl;
    const int position = d.rows.rowCount();
    // Cancelling an append lands on the row that was last before it, whichever row was current; in
    // an empty table this is -1.
    d.rowBeforeInsert = position - 1;
    emit rowAboutToBeInserted(position);
    d.rows.insertRow(position);
    emit rowInserted(position);
    const int previous = d.current;
    d.current = position;
    d.atStart = false;
    d.atEnd = true;
    beginEdit(State::Insert);
    emit currentRowChanged(d.current, previous);
    emit dataChange(-1);
}

void PaymentTable::post()
{
    if (!isEditing())
        return;
    Impl& d = *m_impl;
    // Thrown before anything is written, so the edit stays open with its pending values intact.
    if (std::holds_alternative<std::monostate>(d.pending[IdCliente]))
        throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(columnName(IdCliente)));
    // Every value was checked against its column as it was set, so writing
    // cannot stop halfway and leave a row or the sum half changed.
    for (int c = 0; c < PaymentColumnCount; ++c) {
        const Cell& value = d.pending[std::size_t(c)];
        if (value != d.rows.value(d.current, c))
            d.rows.setValue(d.current, c, value);
    }
    // Cleared before the state is announced, so that a receiver moving the table from its handler
    // finds nothing left to post.
    d.pending = {};
    d.modified = false;
    setState(State::Browse);
    emit rowChanged(d.current);
    emit dataChange(-1);
}

void PaymentTable::discardInsertedRow()
{
    Impl& d = *m_impl;
    const int row = d.current;
    emit rowAboutToBeRemoved(row);
    d.rows.removeRow(row);
    emit rowRemoved(row);
    const int count = d.rows.rowCount();
    // Inserting at 2 and cancelling returns to row 2, which has moved back up into its old place.
    d.current = count == 0 ? -1 : std::clamp(d.rowBeforeInsert, 0, count - 1);
    d.atStart = d.atEnd = count == 0;
    emit currentRowChanged(d.current, row);
}

void PaymentTable::cancel()
{
    Impl& d = *m_impl;
    // An edit never touched the stored row, so dropping the pending copy is enough.
    if (d.state == State::Edit) {
        d.pending = {};
        d.modified = false;
        setState(State::Browse);
        emit rowChanged(d.current);
        emit dataChange(-1);
    } else if (d.state == State::Insert) {
        d.pending = {};
        d.modified = false;
        // The row goes before the state is announced, so that nothing shows
        // a browsing table with the new row still in it.
        d.state = State::Browse;
        discardInsertedRow();
        emit stateChanged(d.state);
        emit dataChange(-1);
    }
}

void PaymentTable::deleteCurrent()
{
    checkOpen();
    Impl& d = *m_impl;
    // A new row was never posted, so deleting it is the same as cancelling it.
    if (d.state == State::Insert) {
        cancel();
        return;
    }
    if (d.rows.rowCount() == 0)
        tableError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // The pending values go first; otherwise value() would show them for whichever row takes over
    // this index.
    if (d.state == State::Edit) {
        d.pending = {};
        d.modified = false;
        setState(State::Browse);
    }
    const int row = d.current;
    emit rowAboutToBeRemoved(row);
    d.rows.removeRow(row);
    emit rowRemoved(row);
    const int count = d.rows.rowCount();
    // The following row moves into the gap and becomes current. Deleting row 4 of 5 leaves 4 rows,
    // so row 3 becomes current.
    d.current = count == 0 ? -1 : std::min(row, count - 1);
    d.atStart = d.atEnd = count == 0;
    emit currentRowChanged(d.current, row);
    emit dataChange(-1);
}

Cell PaymentTable::value(int row, int column) const
{
    const Impl& d = *m_impl;
    // A closed table has no rows, so it answers null here without an error.
    if (column < 0 || column >= PaymentColumnCount || row < 0 || row >= d.rows.rowCount())
        return std::monostate{};
    if (row == d.current && isEditing())
        return d.pending[std::size_t(column)];
    return d.rows.value(row, column);
}

void PaymentTable::setValue(int column, const Cell& value)
{
    checkOpen();
    checkColumn(column);
    Cell fitted = value;
    if (auto* text = std::get_if<QString>(&fitted); text && text->size() > kNameLength)
        text->truncate(kNameLength);
    // Checked now, so that a value the column cannot take fails here and not at post.
    m_impl->rows.checkValue(column, fitted);
    // Starting the edit only after the check leaves the table browsing when a value is refused. It
    // must also come before the store below, because beginEdit reloads the pending cells and
    // clears modified.
    if (!isEditing())
        edit();
    Impl& d = *m_impl;
    d.pending[std::size_t(column)] = std::move(fitted);
    d.modified = true;
    emit rowChanged(d.current);
    emit dataChange(column);
}

// The kind of value held picks the format, not the column; forEditing matters only for amounts.
QString PaymentTable::cellText(const Cell& value, bool forEditing) const
{
    const regional::FormatSettings& fs = m_impl->formats;
    return std::visit(
        [&](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, QDate>)
                return regional::dateText(v, fs);
            else if constexpr (std::is_same_v<T, Decimal>)
                return forEditing ? regional::fixedText(v, fs) : regional::currencyText(v, fs);
            else
                return v;
        },
        value);
}

QString PaymentTable::displayText(int row, int column) const
{
    return cellText(value(row, column), false);
}

QString PaymentTable::editText(int row, int column) const
{
    return cellText(value(row, column), true);
}

Cell PaymentTable::parse(int column, const QString& text) const
{
    // Empty text means null in every column. Spaces alone are not empty, so an integer column
    // refuses them.
    if (text.isEmpty())
        return std::monostate{};
    switch (column) {
    case IdPagamentos:
    case IdCliente: {
        bool ok = false;
        // Surrounding spaces are accepted, so " 42 " gives 42; text beyond the 32-bit range, such
        // as 3000000000, fails.
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return std::int32_t(v);
    }
    case Data:
        if (auto date = regional::parseDate(text, m_impl->formats))
            return *date;
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    case Valor:
        if (auto amount = regional::parseDecimal(text, kValorDecimals, m_impl->formats))
            return *amount;
        throw EConvertError(QStringLiteral("'%1' is not a valid number").arg(text));
    default: return text;
    }
}

void PaymentTable::setEditText(int column, const QString& text)
{
    // Needed before parsing, since parse takes text for an unknown column as a name. A parse error
    // leaves the pending row and the state as they were.
    checkColumn(column);
    setValue(column, parse(column, text));
}

std::optional<double> PaymentTable::total() const
{
    const PaymentRows& rows = m_impl->rows;
    // Tells "no amounts" from a sum of zero: amounts of 5.00 and -5.00 give 0.0, not nothing. At
    // scale 2 a sum of 123456 units gives 1234.56.
    if (rows.valorCount() == 0)
        return std::nullopt;
    // The total's text is made from a double: the exact sum rounded once to
    // the nearest double, then scaled.
    return double(rows.valorSum()) / std::pow(10.0, rows.valorScale());
}

QString PaymentTable::totalText() const
{
    const regional::FormatSettings& fs = m_impl->formats;
    return regional::totalText(total(), fs.currencyDecimals, fs.decimalSeparator);
}

} // namespace sorvanti::payments
