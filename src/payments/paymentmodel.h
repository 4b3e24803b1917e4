#pragma once

#include "payments/paymentrows.h"
#include "regional/formatsettings.h"

#include <QAbstractTableModel>
#include <QMetaType>

#include <array>
#include <exception>
#include <functional>
#include <optional>

namespace sorvanti::payments {

/// The field's name, as the server's column and the grid's title spell it.
QString columnName(int field);

/// The payments of the last search, held in memory, as the grid shows them:
/// a row per payment in the order the server delivered them, the columns
/// ID_PAGAMENTOS, NOME, DATA and VALOR (ID_CLIENTE is a field, no column).
///
/// Edits are buffered for one row at a time, as QSqlTableModel's
/// OnRowChange strategy does: setData() puts a row into editing (posting
/// the one edited before) and keeps its pending values; submit() posts them
/// and revert() drops them; a new row from insertRows() goes with revert(),
/// or with submit() while still untouched. The exact sum of VALOR over the
/// rows as posted is kept through every change. Nothing reaches the database.
///
/// Failures (a text that is no value of its column, a row that cannot be
/// posted) make the call return false and go to the error sink.
class PaymentModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// The field (PaymentColumn) behind each column.
    static constexpr std::array<int, 4> kFields = {IdPagamentos, Nome, Data, Valor};
    static int fieldAt(int column) noexcept;

    /// The model's own roles, beside Qt's display, edit and alignment texts.
    enum Role {
        /// A cell's value as a Cell: null, number, date, amount or text; the
        /// row in editing gives its pending values.
        ValueRole = Qt::UserRole,
        /// The row's ID_CLIENTE, which no column shows, on any of its cells:
        /// a Cell through data(), set through setData() as the edit role sets.
        ClientIdRole,
        /// headerData() of a column: its width in characters (10 for
        /// integers and dates, the name's 30, VALOR's precision + 1).
        WidthRole,
        /// The longest text a cell of the column takes, where it has a limit.
        MaxLengthRole,
        /// headerData() of a column: texts its width must fit whole, such as
        /// the widest of the locale's dates, whose literals may be wider than
        /// digits (年, 月, 日) and whose names differ in length.
        WidestTextsRole,
    };

    enum class RowState { Posted, Edited, New };

    using ErrorSink = std::function<void(std::exception_ptr)>;

    explicit PaymentModel(QObject* parent = nullptr);

    /// The rows of a search; emits totalChanged().
    void setRows(PaymentRows rows);
    /// Drops the rows and every change made to them; no totalChanged().
    void clear();
    /// Between setRows() and clear(): only then rows can be added.
    bool isOpen() const noexcept { return m_open; }
    const PaymentRows& rows() const noexcept { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    /// Display text (money with symbol and grouping), edit text (the fixed
    /// form), alignment (numbers right) and the model's own roles.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// The columns' names and widths, the sorted one's order as its
    /// accessible description; the rows' numbers from 1 as their accessible texts.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// A text is read as the column reads typing, a QDate taken as it is;
    /// dataChanged() without roles, as a value and all its texts change.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    /// One empty row, which becomes the row in editing.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    /// Sorts the rows by a column once (payments::sortedOrder): later edits
    /// move no row. The row in editing is posted first, and when it cannot
    /// be, nothing is sorted; an untouched new row keeps its position.
    /// Persistent indexes (the current cell) follow their rows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    /// The column the rows were last sorted by, -1 for the server's order
    /// (after every search), and in which order.
    int sortColumn() const noexcept { return m_sortColumn; }
    Qt::SortOrder sortOrder() const noexcept { return m_sortOrder; }

    /// Posts the row in editing; "Field 'ID_CLIENTE' must have a value"
    /// when that is empty, and the row stays in editing.
    bool submit() override;
    void revert() override;

    /// Puts a row into editing with nothing changed yet.
    bool beginEdit(int row);
    /// The row in editing, or -1.
    int editedRow() const noexcept { return m_edit.row; }
    bool isModified() const noexcept { return m_edit.modified; }
    /// The row in editing is new and nothing was set in it yet.
    bool hasUntouchedNewRow() const noexcept { return m_edit.isNew && !m_edit.modified; }
    /// Takes an untouched new row away, as leaving it by submit() does;
    /// anything else stays as it is.
    void dropUntouchedRow();
    RowState rowState(int row) const noexcept;

    /// The total box's text for the sum of VALOR over the rows as posted
    /// (regional::totalText); empty where no row has a value.
    QString totalText() const;

    const regional::FormatSettings& formatSettings() const noexcept { return m_formats; }
    /// Every text changes with them (dataChanged() for the display and edit
    /// roles), and the columns' widths may (headerDataChanged()).
    void setFormatSettings(const regional::FormatSettings& settings);

    void setErrorSink(ErrorSink sink) { m_errorSink = std::move(sink); }

signals:
    /// The sum of VALOR over the rows as posted may be another: rows given,
    /// a row posted or removed. Never on clear().
    void totalChanged();

private:
    struct Edit
    {
        int row = -1;
        bool isNew = false;
        bool modified = false;
        std::array<Cell, PaymentColumnCount> values;
    };

    bool report(std::exception_ptr error) const;
    /// A field of a row; the row in editing gives its pending values.
    Cell value(int row, int field) const;
    bool setField(int row, int field, const QVariant& value);
    /// Emits totalChanged() when the sum is not what it was.
    void sumChangedFrom(Int128 sum, std::int64_t valued);
    void endEdit(int row);
    Cell parse(int field, const QString& text) const;
    QString cellText(const Cell& value, bool forEditing) const;

    PaymentRows m_rows;
    Edit m_edit;
    bool m_open = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    regional::FormatSettings m_formats;
    ErrorSink m_errorSink;
};

} // namespace sorvanti::payments

Q_DECLARE_METATYPE(sorvanti::payments::Cell)
