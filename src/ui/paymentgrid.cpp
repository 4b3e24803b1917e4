#include "ui/paymentgrid.h"

#include "payments/paymenttable.h"
#include "ui/celldelegate.h"
#include "ui/gridcopy.h"
#include "ui/indicatorheader.h"
#include "ui/paymentmodel.h"
#include "ui/shell/application.h"
#include "ui/shell/guard.h"
#include "ui/shell/messagebox.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopedValueRollback>

#include <algorithm>

namespace sorvanti::ui {

using payments::PaymentTable;

namespace {

bool isTypedCharacter(const QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

PaymentGrid::PaymentGrid(QWidget* parent)
    : QTableView(parent)
    , m_delegate(new CellDelegate(this))
    , m_copy(new GridCopy(*this))
{
    setVerticalHeader(new IndicatorHeader(this));
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setAutoScroll(false);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A press on a title or on the indicator never selects a whole column or row.
    for (QHeaderView* header : {titles, verticalHeader()}) {
        disconnect(header, &QHeaderView::sectionPressed, this, nullptr);
        disconnect(header, &QHeaderView::sectionEntered, this, nullptr);
    }
    applyRowHeight();

    connect(m_delegate, &CellDelegate::editorOpened, this, &PaymentGrid::editorOpened);
    connect(m_delegate, &CellDelegate::editorClosing, this, &PaymentGrid::editorClosing);
    m_focusLink = connect(qApp, &QApplication::focusChanged, this, &PaymentGrid::focusMoved);
}

PaymentGrid::~PaymentGrid()
{
    // The base classes delete the children next, the focused editor among
    // them; this part of the grid is gone by then.
    disconnect(m_focusLink);
}

void PaymentGrid::setPaymentModel(PaymentModel* model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    setModel(model);
    if (model) {
        connect(model, &PaymentModel::currentRowChanged, this, &PaymentGrid::followTable);
        connect(model, &QAbstractItemModel::modelReset, this, &PaymentGrid::followTable);
    }
    m_column = firstColumn();
    applyColumnWidths();
    followTable();
}

// Characters of the column's display width in "0"s, at least its title.
int PaymentGrid::columnWidthFor(int column) const
{
    const int characters = payments::columnWidthInCharacters(PaymentModel::tableColumn(column));
    const QString title = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const QFontMetrics titleMetrics(horizontalHeader()->font());
    return std::max(characters * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 4,
                    titleMetrics.horizontalAdvance(title) + 4);
}

// Only when the model or the font changes: the header keeps its sections
// (and so what the user dragged) across the resets of every search.
void PaymentGrid::applyColumnWidths()
{
    if (!m_model)
        return;
    for (int c = 0; c < m_model->columnCount(); ++c)
        setColumnWidth(c, columnWidthFor(c));
}

void PaymentGrid::applyRowHeight()
{
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

QLineEdit* PaymentGrid::cellEditor() const
{
    return m_editor;
}

PaymentTable* PaymentGrid::openTable() const
{
    if (!m_model)
        return nullptr;
    PaymentTable& table = m_model->table();
    return table.isOpen() ? &table : nullptr;
}

bool PaymentGrid::hasFocusWithin() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

bool PaymentGrid::untouchedNewRow() const
{
    const PaymentTable* table = openTable();
    return table && table->state() == PaymentTable::State::Insert && !table->modified();
}

int PaymentGrid::pageRows() const
{
    return std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

// Columns in the order on screen, which the user may have changed by
// dragging titles; -1 when there is none that way.
int PaymentGrid::visibleColumnFrom(int visual, int step) const
{
    const QHeaderView* titles = horizontalHeader();
    for (; visual >= 0 && visual < titles->count(); visual += step) {
        const int logical = titles->logicalIndex(visual);
        if (!titles->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

int PaymentGrid::columnBeside(int column, int step) const
{
    return visibleColumnFrom(horizontalHeader()->visualIndex(column) + step, step);
}

int PaymentGrid::firstColumn() const
{
    return std::max(0, visibleColumnFrom(0, 1));
}

int PaymentGrid::lastColumn() const
{
    return std::max(0, visibleColumnFrom(horizontalHeader()->count() - 1, -1));
}

void PaymentGrid::setCurrentCell(int row, int column)
{
    if (!m_model)
        return;
    m_column = std::clamp(column, 0, std::max(0, m_model->columnCount() - 1));
    const QScopedValueRollback syncing(m_syncing, true);
    if (row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0) {
        selectionModel()->clear();
    } else {
        const QModelIndex index = m_model->index(row, m_column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        scrollTo(index);
        updateHighlight();
    }
}

// The selection is the current cell's highlight, there only while the grid
// has the focus.
void PaymentGrid::updateHighlight()
{
    if (!selectionModel())
        return;
    const QModelIndex current = currentIndex();
    if (current.isValid() && hasFocusWithin())
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clearSelection();
}

void PaymentGrid::followTable()
{
    const PaymentTable* table = openTable();
    setCurrentCell(table ? table->currentRow() : -1, m_column);
}

void PaymentGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (m_syncing || !m_model || m_model->isChanging() || !current.isValid() || !openTable()) {
        QTableView::currentChanged(current, previous);
        return;
    }
    // Moved from outside the grid's own keys and clicks (accessibility, a
    // program): the table follows as if the cell had been clicked.
    shell::guarded([&] {
        writeCellEditor();
        closeCellEditor();
    });
    QTableView::currentChanged(current, previous);
    m_column = current.column();
    shell::guarded([&] {
        if (current.row() != openTable()->currentRow())
            goToRow(current.row());
    });
    const PaymentTable* table = openTable();
    if (table && table->currentRow() != current.row()) {
        // Put the view back, but not from inside the selection model's own notification.
        QMetaObject::invokeMethod(this, &PaymentGrid::followTable, Qt::QueuedConnection);
    }
}

QModelIndex PaymentGrid::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    // The grid moves by its own keys; this only tells the base class where
    // the current cell is.
    const PaymentTable* table = openTable();
    return table && table->currentRow() >= 0 ? m_model->index(table->currentRow(), m_column) : QModelIndex();
}

void PaymentGrid::goToRow(int target)
{
    PaymentTable* table = openTable();
    if (!table || target == table->currentRow())
        return;
    if (untouchedNewRow()) {
        const int removed = table->currentRow();
        table->cancel();
        if (target > removed)
            --target;
    }
    const int count = table->rowCount();
    if (count > 0)
        table->moveTo(std::clamp(target, 0, count - 1)); // posts a pending change first
}

bool PaymentGrid::appendRow()
{
    PaymentTable* table = openTable();
    if (!table || untouchedNewRow())
        return false;
    table->append();
    return true;
}

void PaymentGrid::confirmDelete()
{
    PaymentTable* table = openTable();
    if (!table || table->rowCount() == 0)
        return;
    const shell::Application* app = shell::Application::instance();
    const QString caption = app ? app->title() : QGuiApplication::applicationDisplayName();
    const QPointer<QWidget> owner = window();
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const QMessageBox::StandardButton answer =
        shell::showMessageBox(owner, QStringLiteral("ConfirmBox"), QMessageBox::Question, caption,
                              QStringLiteral("Delete record?"), QMessageBox::Ok | QMessageBox::Cancel);
    // Back to where the user was, as after the error box.
    if (owner)
        owner->activateWindow();
    if (focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
    if (answer != QMessageBox::Ok || !openTable())
        return;
    closeCellEditor(); // what was typed goes with the row
    table->deleteCurrent();
}

void PaymentGrid::tabKey(bool forward)
{
    PaymentTable* table = openTable();
    if (!table)
        return;
    writeCellEditor();
    closeCellEditor();
    if (table->currentRow() < 0)
        return;
    const int beside = columnBeside(m_column, forward ? 1 : -1);
    if (beside >= 0) {
        setCurrentCell(table->currentRow(), beside);
        return;
    }
    const int row = table->currentRow();
    if (forward) {
        if (row < table->rowCount() - 1)
            goToRow(row + 1);
        else if (!appendRow())
            return;
        setCurrentCell(table->currentRow(), firstColumn());
    } else if (row > 0 || untouchedNewRow()) {
        goToRow(row - 1);
        setCurrentCell(table->currentRow(), lastColumn());
    }
}

void PaymentGrid::rowKey(int key, Qt::KeyboardModifiers modifiers)
{
    PaymentTable* table = openTable();
    if (!table)
        return;
    writeCellEditor();
    closeCellEditor();
    const int row = table->currentRow();
    const int last = table->rowCount() - 1;
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Down:
        if (row >= last)
            appendRow();
        else
            goToRow(row + 1);
        break;
    case Qt::Key_Up:
        if (row > 0 || untouchedNewRow())
            goToRow(row - 1);
        break;
    case Qt::Key_PageDown:
        if (row < last)
            goToRow(std::min(row + pageRows(), last));
        break;
    case Qt::Key_PageUp:
        if (row > 0)
            goToRow(std::max(row - pageRows(), 0));
        break;
    case Qt::Key_Home:
        if (ctrl && row > 0)
            goToRow(0);
        else if (!ctrl)
            setCurrentCell(row, firstColumn());
        break;
    case Qt::Key_End:
        if (ctrl && row < last)
            goToRow(last);
        else if (!ctrl)
            setCurrentCell(row, lastColumn());
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int beside = columnBeside(m_column, key == Qt::Key_Left ? -1 : 1);
        if (beside >= 0)
            setCurrentCell(row, beside);
        break;
    }
    default: break;
    }
}

bool PaymentGrid::gridKey(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    PaymentTable* table = openTable();
    if (event->matches(QKeySequence::Copy)) {
        m_copy->copyCell(); // the open editor's own Ctrl+C copies its selection before this
        return true;
    }
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos(), modifiers);
        contextMenuEvent(&menu);
        return true;
    }
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right: rowKey(key, modifiers); return true;
    case Qt::Key_Insert:
        if (table && !ctrl) {
            writeCellEditor();
            closeCellEditor();
            table->insert();
        }
        return true;
    case Qt::Key_Delete:
        if (!ctrl)
            return false;
        confirmDelete();
        return true;
    case Qt::Key_F2: openCellEditor(QString()); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_editor)
            return editorKey(event);
        openCellEditor(QString());
        return true;
    case Qt::Key_Escape:
        if (m_editor)
            return editorKey(event);
        if (table)
            table->cancel(); // nothing in browsing
        return true;
    default: break;
    }
    if (!isTypedCharacter(event))
        return false;
    if (!m_editor) {
        openCellEditor(event->text());
        return true;
    }
    // Typing belongs in the open editor. What the editor does not take comes
    // back up here; it goes no further.
    if (m_forwarding)
        return false;
    const QScopedValueRollback forwarding(m_forwarding, true);
    QCoreApplication::sendEvent(m_editor, event);
    return true;
}

bool PaymentGrid::editorKey(QKeyEvent* event)
{
    PaymentTable* table = openTable();
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The row stays in editing: moving to another row posts it.
        writeCellEditor();
        closeCellEditor();
        return true;
    case Qt::Key_Escape: {
        // Typing undone first; with nothing typed, the row's changes.
        const bool typed = m_typed;
        closeCellEditor();
        if (!typed && table)
            table->cancel();
        return true;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        tabKey(key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return gridKey(event);
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete: return ctrl && gridKey(event); // without Ctrl they work within the text
    default: return false;
    }
}

bool PaymentGrid::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Tab moves between cells and never out of the grid, even
            // while the table is closed.
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            shell::guarded([&] { tabKey(forward); });
            event->accept();
            return true;
        }
    }
    return QTableView::event(event);
}

bool PaymentGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Every key pressed in the editor is the grid's to decide first.
    if (event->type() == QEvent::KeyPress && m_editor && watched == m_editor) {
        bool handled = true;
        shell::guarded([&] { handled = editorKey(static_cast<QKeyEvent*>(event)); });
        return handled;
    }
    return QTableView::eventFilter(watched, event);
}

bool PaymentGrid::focusNextPrevChild(bool)
{
    // Reached when a focused editor goes away: keep the focus in the grid
    // rather than passing it on, or moving a cell as the base class would.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus != this && isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
    return true;
}

void PaymentGrid::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    shell::guarded([&] { handled = (m_editor && editorKey(event)) || gridKey(event); });
    event->setAccepted(handled);
}

void PaymentGrid::inputMethodEvent(QInputMethodEvent* event)
{
    // A composed character opens the editor as a typed one does (the base
    // class would search the rows for it instead).
    const QString text = event->commitString();
    if (!text.isEmpty() && !m_editor)
        shell::guarded([&] { openCellEditor(text); });
    event->accept();
}

void PaymentGrid::keyboardSearch(const QString&)
{
    // Typing edits the current cell; it never jumps to a matching row.
}

void PaymentGrid::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && openTable())
        shell::guarded([&] { clickCell(index.row(), index.column()); });
}

void PaymentGrid::clickCell(int row, int column)
{
    PaymentTable* table = openTable();
    writeCellEditor();
    closeCellEditor();
    if (row != table->currentRow())
        goToRow(row); // stays put when the pending change cannot be posted
    setCurrentCell(table->currentRow(), column);
}

void PaymentGrid::mouseMoveEvent(QMouseEvent* event)
{
    // No drag-selecting: one current cell, moved by clicks only.
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void PaymentGrid::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void PaymentGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid() || !openTable())
        return;
    shell::guarded([&] {
        const int rowsBefore = m_model->rowCount();
        clickCell(index.row(), index.column());
        // Only on the cell clicked: not when the row could not be left, nor
        // when a new row above went and the rows moved up.
        if (m_model->rowCount() == rowsBefore && openTable()->currentRow() == index.row())
            openCellEditor(QString());
    });
}

void PaymentGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyRowHeight();
        applyColumnWidths();
    }
}

void PaymentGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // About the current cell, wherever the pointer is: copying moves nothing.
    QPoint at = event->globalPos();
    if (event->reason() != QContextMenuEvent::Mouse && currentIndex().isValid())
        at = viewport()->mapToGlobal(visualRect(currentIndex()).center());
    m_copy->showMenu(at);
    event->accept();
}

void PaymentGrid::openCellEditor(const QString& firstInput)
{
    PaymentTable* table = openTable();
    if (!table || m_editor || PaymentModel::tableColumn(m_column) < 0)
        return;
    if (!table->isEditing())
        table->edit(); // in an empty table this inserts the row to type into
    const int row = table->currentRow();
    if (row < 0)
        return;
    setCurrentCell(row, m_column);
    if (!QAbstractItemView::edit(m_model->index(row, m_column), QAbstractItemView::AllEditTriggers, nullptr)
        || !m_editor)
        return;
    if (firstInput.isEmpty()) {
        m_editor->selectAll();
    } else {
        // The key that opened the editor is its first input, not a
        // replacement for a selection made after it.
        m_editor->setText(firstInput);
        m_typed = true;
    }
}

void PaymentGrid::editorOpened(QLineEdit* editor, const QModelIndex& index)
{
    m_editor = editor;
    m_editIndex = index;
    m_typed = false;
    editor->installEventFilter(this);
    connect(editor, &QLineEdit::textEdited, this, [this, editor] {
        if (m_editor == editor)
            m_typed = true;
    });
}

void PaymentGrid::editorClosing(QWidget* editor)
{
    if (m_editor != editor)
        return;
    m_editor = nullptr;
    m_editIndex = QPersistentModelIndex();
    m_typed = false;
}

void PaymentGrid::writeCellEditor()
{
    if (!m_editor || !m_typed)
        return;
    // Throws when the text is no value of the column; the editor keeps it.
    m_model->writeCell(m_editIndex, m_editor->text());
    m_typed = false;
}

void PaymentGrid::closeCellEditor()
{
    if (!m_editor)
        return;
    QLineEdit* editor = m_editor;
    editorClosing(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void PaymentGrid::focusMoved(QWidget* old, QWidget* now)
{
    const auto inside = [this](const QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    const bool wasInside = inside(old);
    const bool isInside = inside(now);
    if (wasInside != isInside)
        updateHighlight();
    // Only a move to another control of this window leaves the grid; a
    // message box or another window taking the focus does not.
    if (wasInside && !isInside && now && now->window() == window())
        leaveGrid();
}

void PaymentGrid::leaveGrid()
{
    if (!openTable())
        return;
    try {
        writeCellEditor();
    } catch (...) {
        // The text stays for the user to correct, and the focus with it.
        if (m_editor)
            m_editor->setFocus(Qt::OtherFocusReason);
        if (shell::Application* app = shell::Application::instance())
            app->relay(std::current_exception());
        return;
    }
    shell::guarded([&] {
        closeCellEditor();
        if (untouchedNewRow())
            openTable()->cancel();
    });
}

} // namespace sorvanti::ui
