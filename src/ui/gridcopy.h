#pragma once

#include <QObject>
#include <QPoint>

class QAction;
class QMenu;

namespace sorvanti::ui {

class PaymentGrid;

/// What the grid gives to the clipboard: the current cell's display text
/// (Ctrl+C, "Copiar célula"), or the current row or every row as
/// tab-separated text with the column titles first ("Copiar linha",
/// "Copiar todas as linhas", from the grid's context menu). Copying reads
/// what the grid holds, pending edits included, and moves or posts nothing.
class GridCopy final : public QObject
{
    Q_OBJECT

public:
    explicit GridCopy(PaymentGrid& grid);

    void copyCell();
    void copyRow();
    void copyAllRows();

    /// The context menu at a point of the screen, its entries enabled as
    /// there is something to copy.
    void showMenu(const QPoint& globalPosition);
    QMenu* menu() const noexcept { return m_menu; }

private:
    void copyRows(int first, int count);

    PaymentGrid& m_grid;
    QMenu* m_menu = nullptr;
    QAction* m_cell = nullptr;
    QAction* m_row = nullptr;
    QAction* m_all = nullptr;
};

} // namespace sorvanti::ui
