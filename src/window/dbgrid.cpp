#include "window/dbgrid.h"

#include "dataset/clientdataset.h"
#include "dataset/datasource.h"
#include "dataset/field.h"
#include "dataset/gridmodel.h"
#include "shell/application.h"
#include "shell/guard.h"
#include "shell/messagebox.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>

#include <algorithm>

namespace sorvanti {

namespace {

constexpr int kIndicatorWidth = 12;

/// The indicator column: a mark on the current row saying whether it is
/// browsed, edited or inserted.
class IndicatorHeader final : public QHeaderView
{
public:
    explicit IndicatorHeader(QWidget* parent)
        : QHeaderView(Qt::Vertical, parent)
    {
    }

    // Fixed width: the base class would measure sections, which means rows.
    QSize sizeHint() const override { return {kIndicatorWidth, defaultSectionSize()}; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

        const auto mark = GridModel::Indicator(model()->headerData(logicalIndex, Qt::Vertical, GridModel::IndicatorRole).toInt());
        if (mark == GridModel::Indicator::None)
            return;
        painter->save();
        const QColor ink = palette().color(QPalette::ButtonText);
        const QPoint c = rect.center();
        switch (mark) {
        case GridModel::Indicator::Current:
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            painter->drawPolygon(QPolygon({QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)}));
            break;
        case GridModel::Indicator::Editing:
            painter->setPen(ink);
            painter->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
            painter->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
            painter->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
            break;
        case GridModel::Indicator::Inserting:
            painter->setPen(ink);
            painter->drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
            painter->drawLine(c.x() - 3, c.y() - 2, c.x() + 3, c.y() + 2);
            painter->drawLine(c.x() - 3, c.y() + 2, c.x() + 3, c.y() - 2);
            break;
        case GridModel::Indicator::None:
            break;
        }
        painter->restore();
    }
};

bool isTextField(const Field& field)
{
    return field.dataType() == FieldType::String || field.dataType() == FieldType::FixedChar;
}

bool isTypedCharacter(const QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

/// A line editor for the cells, whose keys the grid decides.
class GridDelegate final : public QStyledItemDelegate
{
public:
    explicit GridDelegate(DBGrid* grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        if (const Field* field = m_grid->gridModel()->fieldAt(index.column())) {
            editor->setAlignment(field->alignment() | Qt::AlignVCenter);
            if (isTextField(*field) && field->size() > 0)
                editor->setMaxLength(field->size());
        }
        m_grid->editorCreated(editor, index);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(index.data(Qt::EditRole).toString());
    }

    // The grid writes typed text itself, when the user's keys say so.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        m_grid->editorGone(editor);
        QStyledItemDelegate::destroyEditor(editor, index);
    }

protected:
    // Replaces the delegate's own handling (commit on Tab, Enter and focus
    // loss), which would move the view behind the result set's back.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || object != m_grid->m_editor)
            return false;
        bool handled = true;
        shell::guarded([&] { handled = m_grid->editorKey(static_cast<QKeyEvent*>(event)); });
        return handled;
    }

private:
    DBGrid* m_grid;
};

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new GridModel(this))
    , m_delegate(new GridDelegate(this))
{
    setVerticalHeader(new IndicatorHeader(this));
    setModel(m_model);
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
    QHeaderView* indicator = verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setSectionsClickable(false);
    indicator->setHighlightSections(false);
    indicator->setFixedWidth(kIndicatorWidth);
    // A press on a title or on the indicator never selects a whole column or row.
    for (QHeaderView* header : {titles, indicator}) {
        disconnect(header, &QHeaderView::sectionPressed, this, nullptr);
        disconnect(header, &QHeaderView::sectionEntered, this, nullptr);
    }
    applyRowHeight();

    m_model->setErrorSink([](std::exception_ptr error) {
        if (shell::Application* app = shell::Application::instance())
            app->relay(std::move(error));
    });
    connect(m_model, &GridModel::currentRowChanged, this, &DBGrid::followDataSet);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::followDataSet);
    m_focusLink = connect(qApp, &QApplication::focusChanged, this, &DBGrid::focusMoved);
}

DBGrid::~DBGrid()
{
    // The base classes delete the children next, the focused editor among
    // them; this part of the grid is gone by then.
    disconnect(m_focusLink);
}

void DBGrid::setDataSource(DataSource* source)
{
    m_model->setDataSource(source);
    applyColumnWidths();
    followDataSet();
}

DataSource* DBGrid::dataSource() const
{
    return m_model->dataSource();
}

void DBGrid::setColumnFields(const QStringList& fieldNames)
{
    m_model->setColumns(fieldNames);
    m_column = firstColumn();
    applyColumnWidths();
    followDataSet();
}

int DBGrid::columnWidthFor(int column) const
{
    const QFontMetrics metrics(font());
    const Field* field = m_model->fieldAt(column);
    const int characters = field ? field->displayWidth() : 10;
    const QString title = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const QFontMetrics titleMetrics(horizontalHeader()->font());
    return std::max(characters * metrics.horizontalAdvance(QLatin1Char('0')) + 4,
                    titleMetrics.horizontalAdvance(title) + 4);
}

// Only when the columns or the font change: the header keeps its sections
// (and so what the user dragged) across the resets of every search.
void DBGrid::applyColumnWidths()
{
    for (int c = 0; c < m_model->columnCount(); ++c)
        setColumnWidth(c, columnWidthFor(c));
}

void DBGrid::applyRowHeight()
{
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

QLineEdit* DBGrid::cellEditor() const
{
    return m_editor;
}

ClientDataSet* DBGrid::openDataSet() const
{
    ClientDataSet* ds = m_model->dataSet();
    return ds && ds->active() ? ds : nullptr;
}

bool DBGrid::hasFocusWithin() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

bool DBGrid::untouchedNewRow() const
{
    const ClientDataSet* ds = openDataSet();
    return ds && ds->state() == DataSetState::Insert && !ds->modified();
}

int DBGrid::pageRows() const
{
    return std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

// Columns in the order on screen, which the user may have changed by
// dragging titles; -1 when there is none that way.
int DBGrid::visibleColumnFrom(int visual, int step) const
{
    const QHeaderView* titles = horizontalHeader();
    for (; visual >= 0 && visual < titles->count(); visual += step) {
        const int logical = titles->logicalIndex(visual);
        if (!titles->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

int DBGrid::columnBeside(int column, int step) const
{
    return visibleColumnFrom(horizontalHeader()->visualIndex(column) + step, step);
}

int DBGrid::firstColumn() const
{
    return std::max(0, visibleColumnFrom(0, 1));
}

int DBGrid::lastColumn() const
{
    return std::max(0, visibleColumnFrom(horizontalHeader()->count() - 1, -1));
}

void DBGrid::setCurrentCell(int row, int column)
{
    m_column = std::clamp(column, 0, std::max(0, m_model->columnCount() - 1));
    m_syncing = true;
    if (row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0) {
        selectionModel()->clear();
    } else {
        const QModelIndex index = m_model->index(row, m_column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        scrollTo(index);
        updateHighlight();
    }
    m_syncing = false;
}

// The selection is the current cell's highlight, there only while the grid
// has the focus.
void DBGrid::updateHighlight()
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && hasFocusWithin())
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clearSelection();
}

void DBGrid::followDataSet()
{
    const ClientDataSet* ds = openDataSet();
    setCurrentCell(ds ? ds->recNo() : -1, m_column);
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (m_syncing || m_model->isChanging() || !current.isValid() || !openDataSet()) {
        QTableView::currentChanged(current, previous);
        return;
    }
    // Moved from outside the grid's own keys and clicks (accessibility, a
    // program): the result set follows as if the cell had been clicked.
    shell::guarded([&] {
        writeCellEditor();
        closeCellEditor();
    });
    QTableView::currentChanged(current, previous);
    m_column = current.column();
    shell::guarded([&] {
        if (current.row() != openDataSet()->recNo())
            goToRow(current.row());
    });
    const ClientDataSet* ds = openDataSet();
    if (ds && ds->recNo() != current.row()) {
        // Put the view back, but not from inside the selection model's own notification.
        QMetaObject::invokeMethod(this, &DBGrid::followDataSet, Qt::QueuedConnection);
    }
}

QModelIndex DBGrid::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    // The grid moves by its own keys; this only tells the base class where
    // the current cell is.
    const ClientDataSet* ds = openDataSet();
    return ds && ds->recNo() >= 0 ? m_model->index(ds->recNo(), m_column) : QModelIndex();
}

void DBGrid::goToRow(int target)
{
    ClientDataSet* ds = openDataSet();
    if (!ds || target == ds->recNo())
        return;
    if (untouchedNewRow()) {
        const int removed = ds->recNo();
        ds->cancel();
        if (target > removed)
            --target;
    }
    const int count = ds->recordCount();
    if (count > 0)
        ds->moveTo(std::clamp(target, 0, count - 1)); // posts a pending change first
}

bool DBGrid::appendRow()
{
    ClientDataSet* ds = openDataSet();
    if (!ds || !ds->canModify() || untouchedNewRow())
        return false;
    ds->append();
    return true;
}

void DBGrid::confirmDelete()
{
    ClientDataSet* ds = openDataSet();
    if (!ds || !ds->canModify() || ds->isEmpty())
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
    if (answer != QMessageBox::Ok || !openDataSet())
        return;
    closeCellEditor(); // what was typed goes with the row
    ds->deleteRecord();
}

void DBGrid::tabKey(bool forward)
{
    ClientDataSet* ds = openDataSet();
    if (!ds)
        return;
    writeCellEditor();
    closeCellEditor();
    if (ds->recNo() < 0)
        return;
    const int beside = columnBeside(m_column, forward ? 1 : -1);
    if (beside >= 0) {
        setCurrentCell(ds->recNo(), beside);
        return;
    }
    const int row = ds->recNo();
    if (forward) {
        if (row < ds->recordCount() - 1)
            goToRow(row + 1);
        else if (!appendRow())
            return;
        setCurrentCell(ds->recNo(), firstColumn());
    } else if (row > 0 || untouchedNewRow()) {
        goToRow(row - 1);
        setCurrentCell(ds->recNo(), lastColumn());
    }
}

void DBGrid::rowKey(int key, Qt::KeyboardModifiers modifiers)
{
    ClientDataSet* ds = openDataSet();
    if (!ds)
        return;
    writeCellEditor();
    closeCellEditor();
    const int row = ds->recNo();
    const int last = ds->recordCount() - 1;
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
    default:
        break;
    }
}

bool DBGrid::gridKey(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    ClientDataSet* ds = openDataSet();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        rowKey(key, modifiers);
        return true;
    case Qt::Key_Insert:
        if (ds && ds->canModify() && !ctrl) {
            writeCellEditor();
            closeCellEditor();
            ds->insert();
        }
        return true;
    case Qt::Key_Delete:
        if (!ctrl)
            return false;
        confirmDelete();
        return true;
    case Qt::Key_F2:
        openCellEditor(QString());
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_editor)
            return editorKey(event);
        openCellEditor(QString());
        return true;
    case Qt::Key_Escape:
        if (m_editor)
            return editorKey(event);
        if (ds)
            ds->cancel(); // nothing in browsing
        return true;
    default:
        break;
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

bool DBGrid::editorKey(QKeyEvent* event)
{
    ClientDataSet* ds = openDataSet();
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
        if (!typed && ds)
            ds->cancel();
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
    case Qt::Key_PageDown:
        return gridKey(event);
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
        return ctrl && gridKey(event); // without Ctrl they work within the text
    default:
        return false;
    }
}

bool DBGrid::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Tab moves between cells and never out of the grid, even
            // while the result set is closed.
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            shell::guarded([&] { tabKey(forward); });
            event->accept();
            return true;
        }
    }
    return QTableView::event(event);
}

bool DBGrid::focusNextPrevChild(bool)
{
    // Reached when a focused editor goes away: keep the focus in the grid
    // rather than passing it on, or moving a cell as the base class would.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus != this && isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
    return true;
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    shell::guarded([&] { handled = (m_editor && editorKey(event)) || gridKey(event); });
    event->setAccepted(handled);
}

void DBGrid::inputMethodEvent(QInputMethodEvent* event)
{
    // A composed character opens the editor as a typed one does (the base
    // class would search the rows for it instead).
    const QString text = event->commitString();
    if (!text.isEmpty() && !m_editor)
        shell::guarded([&] { openCellEditor(text); });
    event->accept();
}

void DBGrid::keyboardSearch(const QString&)
{
    // Typing edits the current cell; it never jumps to a matching row.
}

void DBGrid::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && openDataSet())
        shell::guarded([&] { clickCell(index.row(), index.column()); });
}

void DBGrid::clickCell(int row, int column)
{
    ClientDataSet* ds = openDataSet();
    writeCellEditor();
    closeCellEditor();
    if (row != ds->recNo())
        goToRow(row); // stays put when the pending change cannot be posted
    setCurrentCell(ds->recNo(), column);
}

void DBGrid::mouseMoveEvent(QMouseEvent* event)
{
    // No drag-selecting: one current cell, moved by clicks only.
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void DBGrid::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid() || !openDataSet())
        return;
    shell::guarded([&] {
        const int rowsBefore = m_model->rowCount();
        clickCell(index.row(), index.column());
        // Only on the cell clicked: not when the row could not be left, nor
        // when a new row above went and the rows moved up.
        if (m_model->rowCount() == rowsBefore && openDataSet()->recNo() == index.row())
            openCellEditor(QString());
    });
}

void DBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyRowHeight();
        applyColumnWidths();
    }
}

void DBGrid::openCellEditor(const QString& firstInput)
{
    ClientDataSet* ds = openDataSet();
    if (!ds || m_editor || !ds->canModify() || !m_model->fieldAt(m_column))
        return;
    if (ds->state() == DataSetState::Browse) {
        const DataSource* source = m_model->dataSource();
        if (!source || !source->autoEdit())
            return;
        ds->edit(); // in an empty result set this inserts the row to type into
    }
    const int row = ds->recNo();
    if (row < 0)
        return;
    setCurrentCell(row, m_column);
    if (!QAbstractItemView::edit(m_model->index(row, m_column), QAbstractItemView::AllEditTriggers, nullptr) || !m_editor)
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

void DBGrid::editorCreated(QLineEdit* editor, const QModelIndex& index)
{
    m_editor = editor;
    m_editIndex = index;
    m_typed = false;
    connect(editor, &QLineEdit::textEdited, this, [this, editor] {
        if (m_editor == editor)
            m_typed = true;
    });
}

void DBGrid::editorGone(QWidget* editor)
{
    if (m_editor != editor)
        return;
    m_editor = nullptr;
    m_editIndex = QPersistentModelIndex();
    m_typed = false;
}

void DBGrid::writeCellEditor()
{
    if (!m_editor || !m_typed)
        return;
    // Throws when the text is no value of the field; the editor keeps it.
    m_model->writeCell(m_editIndex, m_editor->text());
    m_typed = false;
}

void DBGrid::closeCellEditor()
{
    if (!m_editor)
        return;
    QLineEdit* editor = m_editor;
    editorGone(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DBGrid::focusMoved(QWidget* old, QWidget* now)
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

void DBGrid::leaveGrid()
{
    if (!openDataSet())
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
            openDataSet()->cancel();
    });
}

} // namespace sorvanti
