#include "window/dbgrid.h"

#include "dataset/clientdataset.h"
#include "dataset/datasource.h"
#include "dataset/field.h"
#include "dataset/gridmodel.h"
#include "shell/application.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>

namespace sorvanti {

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new GridModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(12);
    verticalHeader()->setHighlightSections(false);
    m_model->setErrorSink([](std::exception_ptr error) {
        if (shell::Application* app = shell::Application::instance())
            app->relay(std::move(error));
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::applyColumnWidths);
}

DBGrid::~DBGrid() = default;

void DBGrid::setDataSource(DataSource* source)
{
    m_model->setDataSource(source);
    applyColumnWidths();
}

DataSource* DBGrid::dataSource() const
{
    return m_model->dataSource();
}

void DBGrid::setColumnFields(const QStringList& fieldNames)
{
    m_model->setColumns(fieldNames);
    applyColumnWidths();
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

void DBGrid::applyColumnWidths()
{
    for (int c = 0; c < m_model->columnCount(); ++c)
        setColumnWidth(c, columnWidthFor(c));
}

void DBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyColumnWidths();
}

bool DBGrid::focusNextPrevChild(bool next)
{
    // Tab moves between cells and never out of the grid; with no rows it
    // does nothing at all.
    if (m_model->rowCount() == 0)
        return true;
    return QTableView::focusNextPrevChild(next);
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && m_model->rowCount() == 0) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace sorvanti
