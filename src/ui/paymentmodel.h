#pragma once

#include "payments/paymenttable.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <exception>
#include <functional>

namespace sorvanti::ui {

/// The grid's view of the payments table: a row per payment held and the
/// four columns the grid shows, ID_PAGAMENTOS, NOME, DATA and VALOR
/// (ID_CLIENTE is not shown). Cells give the table's display texts, and
/// its edit texts for editing; the vertical header says what the indicator
/// column marks.
class PaymentModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// What the indicator column shows for a row.
    enum class Indicator { None, Current, Editing, Inserting };
    /// headerData(row, Qt::Vertical, IndicatorRole): the row's Indicator, as int.
    static constexpr int IndicatorRole = Qt::UserRole + 1;

    using ErrorSink = std::function<void(std::exception_ptr)>;

    explicit PaymentModel(payments::PaymentTable& table, QObject* parent = nullptr);
    ~PaymentModel() override;

    payments::PaymentTable& table() const noexcept { return *m_table; }
    /// The table's column (payments::PaymentColumn) behind a model column; -1 for none.
    static int tableColumn(int column) noexcept;

    Indicator indicator(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// Writes an edit into the table, in memory: a text is read as the
    /// column's value, a QDate taken as it is; the row becomes current and
    /// goes into editing first. A value the column cannot take goes to the
    /// error sink and false is returned; nothing throws.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    /// What setData does with a typed text, except that a failure throws.
    void writeCell(const QModelIndex& index, const QString& text);

    /// Where setData sends an error; without one it is dropped.
    void setErrorSink(ErrorSink sink) { m_errorSink = std::move(sink); }

    /// True while rows are inserted, removed or reset: a move of the view's
    /// current cell then is the model's bookkeeping, not the user's.
    bool isChanging() const noexcept { return m_changing; }

    /// Every text is new (the table's regional formats changed).
    void textsChanged();

signals:
    /// The table's current row moved (-1: none), after the indicators were
    /// brought up to date.
    void currentRowChanged(int row);

private:
    void connectTable();
    void refreshIndicator(int row);
    void writeValue(const QModelIndex& index, const QVariant& value);

    QPointer<payments::PaymentTable> m_table;
    ErrorSink m_errorSink;
    bool m_resetting = false;
    bool m_changing = false;
};

} // namespace sorvanti::ui
