#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

class QLineEdit;

namespace sorvanti {

class ClientDataSet;
class DataSource;
class GridDelegate;
class GridModel;

/// The data grid: shows the result set behind a data source, with a title
/// row, an indicator column for the current row and in-place editing. The
/// result set's current row and the view's current cell move together;
/// every key and click goes to the result set first.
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

    /// The in-place editor while one is open, else null.
    QLineEdit* cellEditor() const;
    /// Model column of the current cell.
    int currentColumn() const noexcept { return m_column; }

    void keyboardSearch(const QString& search) override;

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    friend class GridDelegate;

    ClientDataSet* openDataSet() const;
    bool hasFocusWithin() const;
    bool untouchedNewRow() const;
    int pageRows() const;
    int firstColumn() const;
    int lastColumn() const;
    int visibleColumnFrom(int visual, int step) const;
    int columnBeside(int column, int step) const;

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
    void editorCreated(QLineEdit* editor, const QModelIndex& index);
    void editorGone(QWidget* editor);
    void focusMoved(QWidget* old, QWidget* now);
    void leaveGrid();

    void setCurrentCell(int row, int column);
    void followDataSet();
    void updateHighlight();
    void applyRowHeight();
    void applyColumnWidths();

    GridModel* m_model = nullptr;
    GridDelegate* m_delegate = nullptr;
    int m_column = 0;
    bool m_syncing = false;
    bool m_forwarding = false;
    QMetaObject::Connection m_focusLink;
    QPointer<QLineEdit> m_editor;
    QPersistentModelIndex m_editIndex;
    /// Whether the user typed into the open editor.
    bool m_typed = false;
};

} // namespace sorvanti
