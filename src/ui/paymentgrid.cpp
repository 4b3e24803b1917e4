#include "ui/paymentgrid.h"

#include "payments/paymentcopy.h"
#include "payments/paymentmodel.h"
#include "ui/accessibletexts.h"
#include "ui/gridkeys.h"
#include "ui/indicatorcolumn.h"
#include "ui/shell/application.h"
#include "ui/shell/messagebox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <array>

namespace sorvanti::ui {

using payments::PaymentModel;

// The one current cell: every move of it, from keys, clicks, a removed row
// or an assistive tool, asks the grid first.
class PaymentGrid::CurrentCell final : public QItemSelectionModel
{
public:
    CurrentCell(QAbstractItemModel* model, PaymentGrid& grid)
        : QItemSelectionModel(model, &grid)
        , m_grid(grid)
    {
    }

    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        // Leaving may take an untouched new row away, and the rows below move up.
        const QPersistentModelIndex target(index);
        if (m_grid.leaveCell(currentIndex(), target))
            QItemSelectionModel::setCurrentIndex(target, command);
    }

private:
    PaymentGrid& m_grid;
};

// The editor in place: a frameless line edit aligned as its column's cells
// and held to the longest text the column takes. Of its keys (gridKey()),
// Esc, Enter and Tab end the editing with Qt's hints, whose meaning is the
// grid's (closeEditor()); those that leave the cell go on past it to the
// grid; the rest are the text's.
class PaymentGrid::CellEditor final : public QStyledItemDelegate
{
public:
    explicit CellEditor(PaymentGrid& grid)
        : QStyledItemDelegate(&grid)
        , m_grid(grid)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // An editor opening puts its row into editing.
        if (!m_grid.m_model->beginEdit(index.row()))
            return nullptr;
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        // A screen reader names the field being typed into, not just "edit".
        editor->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString());
        editor->setAlignment(index.data(Qt::TextAlignmentRole).value<Qt::Alignment>());
        if (const QVariant length = index.data(PaymentModel::MaxLengthRole); length.isValid())
            editor->setMaxLength(length.toInt());
        return editor;
    }

protected:
    // The current cell is highlighted only while the grid has the focus.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->showDecorationSelected = true;
        if (!(option->state & QStyle::State_Active))
            option->state &= ~QStyle::State_Selected;
    }

    bool eventFilter(QObject* object, QEvent* event) override;

private:
    PaymentGrid& m_grid;
};

bool PaymentGrid::CellEditor::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (editor && event->type() == QEvent::FocusOut) {
        // Within the grid the move that follows writes the text, if any.
        m_grid.focusLeft();
        return false;
    }
    if (!editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    const GridKey key = gridKey(*static_cast<QKeyEvent*>(event));
    if (const auto hint = endHint(key, editor->isModified())) {
        emit closeEditor(editor, *hint);
        return true;
    }
    // The grid's own keys: an ignored key goes on to the editor's parents.
    if (!leavesTheCell(key) && key != GridKey::Delete)
        return false;
    event->ignore();
    return true;
}

PaymentGrid::PaymentGrid(QWidget* parent)
    : QTableView(parent)
    , m_delegate(new CellEditor(*this))
    , m_menu(new QMenu(this))
    , m_cellFocus(new CellFocus(*this))
{
    setVerticalHeader(new IndicatorColumn(*this));
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    // A press on a title moves it, a click sorts by it (ascending, then
    // descending); it never selects a whole column.
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    titles->setHighlightSections(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(titles, &QHeaderView::sortIndicatorChanged, this, &PaymentGrid::sortRows);

    m_menu->setObjectName(QStringLiteral("GridMenu"));
    m_menu->addAction(QStringLiteral("Copiar célula"), this, [this] { copyCell(); });
    m_menu->addAction(QStringLiteral("Copiar linha"), this, [this] {
        if (currentIndex().isValid())
            copyRows(currentIndex().row(), 1);
    });
    m_menu->addAction(QStringLiteral("Copiar todas as linhas"), this, [this] { copyRows(0, m_model->rowCount()); });
    addMenuEntries();
    applySizes();
}

void PaymentGrid::setModel(QAbstractItemModel* model)
{
    m_model = qobject_cast<PaymentModel*>(model);
    QTableView::setModel(model);
    QItemSelectionModel* made = selectionModel();
    setSelectionModel(new CurrentCell(model, *this));
    delete made;
    // The table view posts a row once the current row has left it; here it
    // is posted before, so that a row that cannot be posted keeps the cell.
    disconnect(selectionModel(), SIGNAL(currentRowChanged(QModelIndex, QModelIndex)), model, SLOT(submit()));
    applySizes();
    if (!m_model)
        return;
    // The date's form, and with it the DATA column's width, follows the locale.
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation orientation) {
        if (orientation == Qt::Horizontal)
            applySizes();
    });
    // After the selection model has let the old current cell go: new rows
    // start at the first, in the column the user was in.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_model->rowCount() > 0)
            setCurrentIndex(m_model->index(0, m_column));
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &PaymentGrid::showSortOrder);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &PaymentGrid::showSortOrder);
}

PaymentGrid::Mark PaymentGrid::mark(int row) const
{
    if (!m_model || row < 0 || row != currentIndex().row())
        return Mark::None;
    const PaymentModel::RowState state = m_model->rowState(row);
    return state == PaymentModel::RowState::Edited ? Mark::Editing
           : state == PaymentModel::RowState::New  ? Mark::Inserting
                                                   : Mark::Current;
}

bool PaymentGrid::leaveCell(const QModelIndex& from, const QModelIndex& to)
{
    if (!from.isValid() || from == to)
        return true;
    if (!commitEditor())
        return false;
    return from.row() == to.row() || m_model->editedRow() != from.row() || m_model->submit();
}

bool PaymentGrid::commitEditor()
{
    auto* editor = qobject_cast<QLineEdit*>(indexWidget(currentIndex()));
    if (!editor)
        return true;
    // Only what was typed: an untouched cell leaves a new row untouched.
    if (editor->isModified() && !m_model->setData(currentIndex(), editor->text())) {
        editor->setFocus(); // the text stays for the user to correct
        return false;
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void PaymentGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    switch (hint) {
    case QAbstractItemDelegate::EditNextItem:
    case QAbstractItemDelegate::EditPreviousItem:
        // The cell is left as Tab leaves it, and no editor opens on the next.
        if (commitEditor())
            focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
        return;
    case QAbstractItemDelegate::SubmitModelCache:
        // The row stays in editing: moving to another row posts it.
        commitEditor();
        return;
    default: QTableView::closeEditor(editor, hint); // without the text; reverting the row
    }
}

void PaymentGrid::focusLeft()
{
    // Only a move to another control of this window leaves the grid; a
    // message box or another window taking the focus does not.
    const QWidget* now = QApplication::focusWidget();
    if (!m_model || !now || now->window() != window() || now == this || isAncestorOf(now))
        return;
    if (commitEditor())
        m_model->dropUntouchedRow();
}

void PaymentGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    focusLeft();
}

bool PaymentGrid::focusNextPrevChild(bool next)
{
    // Reached when a focused editor goes away with its row: the focus stays
    // in the grid rather than moving on.
    if (const QWidget* focus = QApplication::focusWidget(); focus && focus != this && isAncestorOf(focus)) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Tab and Shift+Tab move between cells; where there is no cell further
    // the current one stays, and the focus never leaves.
    if (const QModelIndex to = moveCursor(next ? MoveNext : MovePrevious, Qt::NoModifier); to.isValid())
        setCurrentIndex(to);
    return true;
}

void PaymentGrid::keyPressEvent(QKeyEvent* event)
{
    if (!m_model)
        return QTableView::keyPressEvent(event);
    const GridKey key = gridKey(*event);
    // With an editor open, a key here either went past it (one of the grid's,
    // which leave the cell) or was sent to the grid itself.
    if (auto* editor = qobject_cast<QLineEdit*>(indexWidget(currentIndex()))) {
        if (const auto hint = endHint(key, editor->isModified()))
            return closeEditor(editor, *hint);
        if (leavesTheCell(key) && !commitEditor())
            return;
    }
    switch (key) {
    case GridKey::Typing:
    case GridKey::Open: addRowToTypeInto(); break; // then the table view's edit triggers
    case GridKey::Write:
        addRowToTypeInto();
        edit(currentIndex(), EditKeyPressed, event);
        return;
    case GridKey::Undo: m_model->revert(); return; // nothing while browsing
    case GridKey::NextControl:
    case GridKey::PreviousControl: QWidget::focusNextPrevChild(key == GridKey::NextControl); return;
    case GridKey::Insert:
        if (const int row = std::max(currentIndex().row(), 0); m_model->insertRow(row))
            setCurrentIndex(m_model->index(row, m_column));
        return;
    case GridKey::Delete: return confirmDelete();
    case GridKey::Menu: {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos(), event->modifiers());
        return contextMenuEvent(&menu);
    }
    case GridKey::Copy: return copyCell(); // where the table view would copy the text as shown
    default: break;
    }
    QTableView::keyPressEvent(event);
}

bool PaymentGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Editors open on the current cell only: a click that could not move
    // there opens none. A double-click offers the whole text, as F2 does.
    if (index != currentIndex())
        return false;
    // Typing is the editor's while it is open, as the key that opened it was.
    if (QWidget* editor = indexWidget(index); editor && trigger == AnyKeyPressed && event) {
        QCoreApplication::sendEvent(editor, event);
        return true;
    }
    if (!QTableView::edit(index, trigger, trigger == DoubleClicked ? nullptr : event))
        return false;
    // The table view hands an opening key on, but not a composed character.
    if (QWidget* editor = indexWidget(index); editor && event && event->type() == QEvent::InputMethod)
        QCoreApplication::sendEvent(editor, event);
    return true;
}

QModelIndex PaymentGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (!m_model || !m_model->isOpen())
        return {};
    const QModelIndex current = currentIndex();
    const int last = m_model->rowCount() - 1;
    // Ctrl+Home and Ctrl+End keep the column.
    if ((action == MoveHome || action == MoveEnd) && (modifiers & Qt::ControlModifier))
        return current.isValid() ? current.siblingAtRow(action == MoveHome ? 0 : last) : QModelIndex();
    const QModelIndex next = QTableView::moveCursor(action, modifiers);
    if (action == MoveUp && next == current) {
        m_model->dropUntouchedRow(); // Up from an untouched new row at the top: it goes
        return currentIndex();
    }
    // Tab past the last cell or before the first would wrap around.
    const auto screenOrder = [this](const QModelIndex& a) {
        return std::pair(a.row(), horizontalHeader()->visualIndex(a.column()));
    };
    const bool wrapped = current.isValid() && next.isValid()
                         && (action == MoveNext ? screenOrder(next) <= screenOrder(current)
                                                : action == MovePrevious && screenOrder(next) >= screenOrder(current));
    if (action == MovePrevious && wrapped)
        return current;
    // Past the last row a new one, but one untouched is enough.
    if ((action == MoveDown && current.row() == last) || (action == MoveNext && wrapped)) {
        if (m_model->hasUntouchedNewRow() || !m_model->insertRow(last + 1))
            return current;
        return m_model->index(last + 1, action == MoveNext ? next.column() : m_column);
    }
    return next;
}

void PaymentGrid::setSelection(const QRect&, QItemSelectionModel::SelectionFlags flags)
{
    // The selection is the current cell, wherever the rectangle lies: a move
    // the grid refused selects nothing else.
    selectionModel()->select(currentIndex(), flags);
}

void PaymentGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Past the table view's own, which announces every new cell, focus or not.
    QAbstractItemView::currentChanged(current, previous);
    m_cellFocus->moved(current);
    if (current.isValid())
        m_column = current.column();
    if (current.row() != previous.row())
        verticalHeader()->viewport()->update();
}

void PaymentGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QTableView::dataChanged(topLeft, bottomRight, roles);
    // An edit made through the model on another row makes that row current.
    if (m_model && topLeft == bottomRight && topLeft.row() == m_model->editedRow()
        && topLeft.row() != currentIndex().row())
        setCurrentIndex(topLeft.siblingAtColumn(m_column));
}

// Typing into an empty result adds the row to type into.
void PaymentGrid::addRowToTypeInto()
{
    if (m_model && m_model->rowCount() == 0 && m_model->insertRow(0))
        setCurrentIndex(m_model->index(0, m_column));
}

void PaymentGrid::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty())
        addRowToTypeInto();
    QTableView::inputMethodEvent(event);
}

void PaymentGrid::initViewItemOption(QStyleOptionViewItem* option) const
{
    QTableView::initViewItemOption(option);
    // The cell's own painting shows the selection, and only with the focus
    // (CellEditor::initStyleOption); the row's would show it regardless.
    option->showDecorationSelected = false;
}

void PaymentGrid::mousePressEvent(QMouseEvent* event)
{
    // Only the left button moves the current cell: the context menu is about
    // the cell where it was.
    if (event->button() == Qt::LeftButton)
        QTableView::mousePressEvent(event);
}

void PaymentGrid::mouseMoveEvent(QMouseEvent* event)
{
    // One current cell, moved by clicks: dragging selects and moves nothing.
    if (event->buttons() == Qt::NoButton)
        QTableView::mouseMoveEvent(event);
}

void PaymentGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applySizes();
}

// Column widths in "0"s of the font, at least the title's and the texts the
// column must show whole (DATA's dates); rows as high as the font. Only when the model, the font
// or the regional formats change: the header keeps what the user dragged
// across the resets of every search.
void PaymentGrid::applySizes()
{
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    if (!m_model)
        return;
    const QFontMetrics titles(horizontalHeader()->font());
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int characters = m_model->headerData(c, Qt::Horizontal, PaymentModel::WidthRole).toInt();
        const QString title = m_model->headerData(c, Qt::Horizontal).toString();
        int width = std::max(characters * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 4,
                             titles.horizontalAdvance(title) + 4);
        // Within the cell's text margins as the style lays them out, with a
        // pixel for rounding and the grid line.
        const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
        for (const QString& text : m_model->headerData(c, Qt::Horizontal, PaymentModel::WidestTextsRole).toStringList())
            width = std::max(width, fontMetrics().horizontalAdvance(text) + margins);
        setColumnWidth(c, width);
    }
}

void PaymentGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // About the current cell, wherever the pointer is: copying moves nothing.
    const QModelIndex current = currentIndex();
    QPoint at = event->globalPos();
    if (event->reason() != QContextMenuEvent::Mouse && current.isValid())
        at = viewport()->mapToGlobal(visualRect(current).center());
    const QList<QAction*> entries = m_menu->actions();
    entries[0]->setEnabled(current.isValid());
    entries[1]->setEnabled(current.isValid());
    // Copying all rows, sorting and printing want rows.
    for (QAction* entry : entries.sliced(2))
        entry->setEnabled(m_model && m_model->rowCount() > 0);
    m_menu->popup(at);
    event->accept();
}

// After the copy entries, in this order, which scripts that drive the menu
// by keyboard rely on.
void PaymentGrid::addMenuEntries()
{
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Ordenar crescente"), this, [this] { sortRows(m_column, Qt::AscendingOrder); });
    m_menu->addAction(QStringLiteral("Ordenar decrescente"), this, [this] { sortRows(m_column, Qt::DescendingOrder); });
    m_menu->addSeparator();
    QAction* print = m_menu->addAction(QStringLiteral("Imprimir…"), this, [this] {
        if (commitEditor())
            emit printRequested();
    });
    print->setShortcut(QKeySequence::Print);
    print->setShortcutContext(Qt::WidgetShortcut); // the window's own shortcut prints
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Salvar como PDF…"), this, [this] {
        if (commitEditor())
            emit saveAsPdfRequested();
    });
}

void PaymentGrid::sortRows(int column, Qt::SortOrder order)
{
    // What was typed goes in first; when it cannot, nothing moves.
    if (m_model && m_model->isOpen() && column >= 0 && column < m_model->columnCount() && commitEditor())
        m_model->sort(column, order);
    // Also when nothing was sorted: the title clicked shows the order the rows are in.
    showSortOrder();
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

void PaymentGrid::showSortOrder()
{
    QHeaderView* titles = horizontalHeader();
    const int column = m_model ? m_model->sortColumn() : -1;
    const Qt::SortOrder order = m_model ? m_model->sortOrder() : Qt::AscendingOrder;
    if (titles->sortIndicatorSection() != column || titles->sortIndicatorOrder() != order) {
        const QSignalBlocker quiet(titles);
        titles->setSortIndicator(column, order);
    }
    // Once for each new order, though both the sort and the grid tell of it.
    if (std::pair(column, order) != m_announcedSort) {
        m_announcedSort = {column, order};
        announceSortOrder(*this, column);
    }
}

void PaymentGrid::copyCell()
{
    if (currentIndex().isValid())
        QGuiApplication::clipboard()->setText(payments::copyCell(*m_model, currentIndex()));
}

void PaymentGrid::copyRows(int first, int count)
{
    // In the order the user sees the columns, dragged ones included.
    std::array<int, PaymentModel::kFields.size()> fields{};
    for (std::size_t v = 0; v < fields.size(); ++v)
        fields[v] = PaymentModel::fieldAt(horizontalHeader()->logicalIndex(int(v)));
    QGuiApplication::clipboard()->setText(payments::copyRows(*m_model, fields, first, count));
}

void PaymentGrid::confirmDelete()
{
    if (!m_model || !currentIndex().isValid())
        return;
    const shell::Application* app = shell::Application::instance();
    const QString caption = app ? app->title() : QGuiApplication::applicationDisplayName();
    const QPointer<PaymentGrid> self = this;
    const QMessageBox::StandardButton answer =
        shell::showMessageBox(window(), QStringLiteral("ConfirmBox"), QMessageBox::Question, caption,
                              QStringLiteral("Delete record?"), QMessageBox::Ok | QMessageBox::Cancel);
    if (self && answer == QMessageBox::Ok && currentIndex().isValid()) {
        // An open editor goes with its row, and the focus stays in the grid.
        m_model->removeRow(currentIndex().row());
        setFocus(Qt::ActiveWindowFocusReason);
    }
}

} // namespace sorvanti::ui
