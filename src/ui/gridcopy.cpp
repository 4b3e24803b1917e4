/*
 * Puts the grid's current cell or a run of its rows on the clipboard as plain text, and offers
 * this through a context menu. Each copy reads the grid's current index and model when it is
 * triggered, so nothing is cached between calls. Both row copies end in copyRows, which hands the
 * table to the payments code for formatting.
 */
#include "ui/gridcopy.h"

#include "payments/paymentcopy.h"
#include "payments/paymenttable.h"
#include "ui/paymentgrid.h"
#include "ui/paymentmodel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <vector>

namespace sorvanti::ui {

namespace {

void toClipboard(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace

GridCopy::GridCopy(PaymentGrid& grid)
    : QObject(&grid)
    , m_grid(grid)
    , m_menu(new QMenu(&grid))
{
    m_menu->setObjectName(QStringLiteral("GridMenu"));
    m_cell = m_menu->addAction(QStringLiteral("Copiar célula"), this, &GridCopy::copyCell);
    m_row = m_menu->addAction(QStringLiteral("Copiar linha"), this, &GridCopy::copyRow);
    m_all = m_menu->addAction(QStringLiteral("Copiar todas as linhas"), this, &GridCopy::copyAllRows);
}

void GridCopy::copyCell()
{
    const QModelIndex current = m_grid.currentIndex();
    if (current.isValid())
        toClipboard(current.data(Qt::DisplayRole).toString());
}

void GridCopy::copyRow()
{
    const QModelIndex current = m_grid.currentIndex();
    if (current.isValid())
        copyRows(current.row(), 1);
}

void GridCopy::copyAllRows()
{
    // With no rows the clipboard keeps what it had, rather than being overwritten.
    if (const PaymentModel* model = m_grid.paymentModel(); model && model->rowCount() > 0)
        copyRows(0, model->rowCount());
}

void GridCopy::copyRows(int first, int count)
{
    const PaymentModel* model = m_grid.paymentModel();
    if (!model)
        return;
    std::vector<int> columns;
    // Columns go out in the model's order, even if the header shows them in another.
    for (int c = 0; c < model->columnCount(); ++c)
        columns.push_back(PaymentModel::tableColumn(c));
    toClipboard(payments::copyRows(model->table(), columns, first, count));
}

void GridCopy::showMenu(const QPoint& globalPosition)
{
    const PaymentModel* model = m_grid.paymentModel();
    const bool hasCell = m_grid.currentIndex().isValid();
    // Set afresh at each showing, since the current cell and the rows may have changed since the
    // last one.
    m_cell->setEnabled(hasCell);
    m_row->setEnabled(hasCell);
    m_all->setEnabled(model && model->rowCount() > 0);
    // popup returns at once; the chosen action runs its copy later, from the event loop.
    m_menu->popup(globalPosition);
}

} // namespace sorvanti::ui
