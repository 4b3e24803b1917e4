#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

class QLineEdit;

namespace sorvanti::payments {
class PaymentTable;
}

namespace sorvanti::ui {

class CellDelegate;
class GridCopy;
class PaymentModel;

/// The payments grid: a title row, an indicator column for the current row
/// and in-place editing over a PaymentModel. The table's current row and
/// the view's current cell move together; every key and click goes to the
/// table first, so that what the table refuses (a row it cannot post) never
/// shows as done.
class PaymentGrid final : public QTableView
{
    Q_OBJECT

public:
    explicit PaymentGrid(QWidget* parent = nullptr);
    ~PaymentGrid() override;

    /// The model to show; the grid does not take it over.
    void setPaymentModel(PaymentModel* model);
    PaymentModel* paymentModel() const noexcept { return m_model; }

    /// The in-place editor while one is open, else null.
    QLineEdit* cellEditor() const;

    void keyboardSearch(const QString& search) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    payments::PaymentTable* openTable() const;
    bool hasFocusWithin() const;
    bool untouchedNewRow() const;
    int pageRows() const;
    int firstColumn() const;
    int lastColumn() const;
    int visibleColumnFrom(int visual, int step) const;
    int columnBeside(int column, int step) const;
    int columnWidthFor(int column) const;

    bool gridKey(QKeyEvent* event);
    bool editorKey(QKeyEvent* event);
    void tabKey(bool forward);
    void rowKey(int key, Qt::KeyboardModifiers modifiers);
    void goToRow(int target);
    void clickCell(int row, int column);
    /// Not while an untouched new row is current: one is enough.
    bool appendRow();
    void confirmDelete();

    // These throw on failure, which ends the key's or click's handling there;
    // the handlers at Qt's edge catch and report.
    void openCellEditor(const QString& firstInput);
    void writeCellEditor();
    void closeCellEditor();
    void editorOpened(QLineEdit* editor, const QModelIndex& index);
    void editorClosing(QWidget* editor);
    void focusMoved(QWidget* old, QWidget* now);
    void leaveGrid();

    void setCurrentCell(int row, int column);
    void followTable();
    void updateHighlight();
    void applyRowHeight();
    void applyColumnWidths();

    QPointer<PaymentModel> m_model;
    CellDelegate* m_delegate = nullptr;
    GridCopy* m_copy = nullptr;
    int m_column = 0;
    bool m_syncing = false;
    bool m_forwarding = false;
    QMetaObject::Connection m_focusLink;
    QPointer<QLineEdit> m_editor;
    QPersistentModelIndex m_editIndex;
    /// Whether the user typed into the open editor.
    bool m_typed = false;
};

} // namespace sorvanti::ui
