#pragma once

#include "core/decimal.h"
#include "payments/paymentrows.h"
#include "regional/formatsettings.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace sorvanti::payments {

/// The field's name, as the server's column and the grid's title spell it.
QString columnName(int column);
/// Display width in characters: 10 for integers and dates, 30 for the name,
/// precision + 1 (16) for the value.
int columnWidthInCharacters(int column);
/// Numbers right, the rest left.
Qt::Alignment columnAlignment(int column);

/// The payments of the last search, held in memory: the rows in the order
/// the server delivered them, a current row, in-memory editing (edit,
/// insert, append, post, cancel, delete) and the exact sum of VALOR kept
/// current on every post and delete. Nothing here reaches the database.
class PaymentTable final : public QObject
{
    Q_OBJECT

public:
    enum class State { Closed, Browse, Edit, Insert };

    explicit PaymentTable(QObject* parent = nullptr);
    ~PaymentTable() override;

    State state() const noexcept;
    bool isOpen() const noexcept { return state() != State::Closed; }
    bool isEditing() const noexcept { return state() == State::Edit || state() == State::Insert; }

    /// Takes the rows of a search (closing an open table first); the first
    /// row becomes current. Emits the reset signals, stateChanged, then
    /// dataChange(-1).
    void open(PaymentRows rows);
    /// Drops the rows and every change made to them. No dataChange.
    void close();

    int rowCount() const noexcept;
    /// The current row; -1 when there is none.
    int currentRow() const noexcept;
    /// Moving posts a pending change first (or drops an untouched new row).
    void moveTo(int row);
    void moveBy(int rows);
    /// The first row, marking the start; the last row, marking the end.
    void first();
    void last();
    /// Before the first or after the last row after a move that went past it.
    bool atStart() const noexcept;
    bool atEnd() const noexcept;

    /// The current row into editing (an empty table inserts instead).
    void edit();
    /// A new empty row before the current one, or at the end.
    void insert();
    void append();
    /// Writes the pending row. Throws EDatabaseError "Field 'ID_CLIENTE'
    /// must have a value" and stays in editing when it is empty.
    void post();
    void cancel();
    /// Deletes the current row (cancels a new one).
    void deleteCurrent();
    /// Posts a changed row, cancels an untouched one.
    void checkBrowseMode();
    /// Whether the row being edited or inserted has been changed.
    bool modified() const noexcept;

    /// A cell; the row being edited shows its pending values.
    Cell value(int row, int column) const;
    /// Puts the current row into editing if needed and sets one of its
    /// cells; texts longer than the name's 30 characters are cut. Throws
    /// when the column cannot hold the value.
    void setValue(int column, const Cell& value);

    /// Display text (money with symbol and grouping) or edit text (fixed form).
    QString displayText(int row, int column) const;
    QString editText(int row, int column) const;
    /// Reads typed text as the column's value (EConvertError when it is
    /// not one) and sets it on the current row.
    void setEditText(int column, const QString& text);

    /// The sum of VALOR over the rows as posted; nothing without rows or
    /// when no value is set.
    std::optional<double> total() const;
    /// The total box's text: the sum's edit form (regional::totalText).
    QString totalText() const;

    const regional::FormatSettings& formatSettings() const noexcept;
    void setFormatSettings(const regional::FormatSettings& settings);

    const PaymentRows& rows() const;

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
    void stateChanged(sorvanti::payments::PaymentTable::State state);
    /// The data-change notification that refreshes the total box: opened,
    /// current row moved, row put into editing, a cell of the edited row
    /// changed (its column; -1 otherwise), posted, cancelled, inserted,
    /// appended, deleted. Never on close.
    void dataChange(int column);

private:
    void checkOpen() const;
    // Posts or drops a pending row first; returns the row count.
    int beginMove();
    void setState(State state);
    void setCurrent(int row);
    void beginEdit(State state);
    void discardInsertedRow();
    QString cellText(const Cell& value, bool forEditing) const;
    Cell parse(int column, const QString& text) const;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sorvanti::payments
