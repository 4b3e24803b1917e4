#pragma once

#include <QTableView>

#include <utility>

class QMenu;

namespace sorvanti::payments {
class PaymentModel;
}

namespace sorvanti::ui {

class CellFocus;

/// The payments grid over a payments::PaymentModel: a title row, an
/// indicator column and editing in place. The view's current index is the
/// current row: leaving the cell writes the open editor's text, and leaving
/// the row posts it, before the move; when either fails the cell stays.
/// What Qt's table has no counterpart for lives here: Down on the last row
/// and Tab from its last cell add a row, Up from an untouched new row takes
/// it away, Insert, Ctrl+Delete, Esc undoing the cell and then the row,
/// Ctrl+Tab and the focus leaving the grid, the indicator's marks and
/// copying. What each key means is gridKey()'s; keyPressEvent() acts on it.
class PaymentGrid final : public QTableView
{
    Q_OBJECT

public:
    /// What the indicator column shows beside a row.
    enum class Mark { None, Current, Editing, Inserting };

    explicit PaymentGrid(QWidget* parent = nullptr);

    /// A payments::PaymentModel; the grid does not take it over.
    void setModel(QAbstractItemModel* model) override;

    Mark mark(int row) const;

    /// Sorts the rows by a column, as a click on its title does: an open
    /// editor's text goes in first, the title shows the order the rows are
    /// in, and the current cell stays in view.
    void sortRows(int column, Qt::SortOrder order);
    /// Wherever the cell is left, and before sorting or printing: the open
    /// editor's text, if typed, goes in and the editor closes; false (the
    /// editor kept, the error box has said why) when it is no value of its
    /// column.
    bool commitEditor();

signals:
    /// The context menu's "Imprimir…" and "Salvar como PDF…".
    void printRequested();
    void saveAsPdfRequested();

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    class CurrentCell;
    class CellEditor;

    /// Before the current cell moves from one cell to another: false keeps it.
    bool leaveCell(const QModelIndex& from, const QModelIndex& to);
    /// The focus went from the grid or its editor: when to another control
    /// of this window, the editor's text goes in and a new row left
    /// untouched goes.
    void focusLeft();
    void addRowToTypeInto();
    void confirmDelete();
    void copyCell();
    void copyRows(int first, int count);
    void applySizes();
    void addMenuEntries();
    void showSortOrder();

    payments::PaymentModel* m_model = nullptr;
    CellEditor* m_delegate = nullptr;
    QMenu* m_menu = nullptr;
    CellFocus* m_cellFocus = nullptr;
    /// The column of the last current cell, for when there is none: new
    /// rows, a row typed into an empty result.
    int m_column = 0;
    /// The order a screen reader was last told of.
    std::pair<int, Qt::SortOrder> m_announcedSort{-1, Qt::AscendingOrder};
};

} // namespace sorvanti::ui
