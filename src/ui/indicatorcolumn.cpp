/*
 * Paints a narrow vertical header that shows, for each row, the mark the grid reports for it. The
 * column keeps no row state of its own: paintSection asks the grid's mark() at every paint, so a
 * changed mark shows only once the section is repainted. The width is pinned both in the
 * constructor and in sizeHint.
 */
#include "ui/indicatorcolumn.h"

#include <QPainter>

namespace sorvanti::ui {

namespace {

constexpr int kIndicatorWidth = 12;

} // namespace

IndicatorColumn::IndicatorColumn(PaymentGrid& grid)
    : QHeaderView(Qt::Vertical, &grid)
    , m_grid(grid)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
    setFixedWidth(kIndicatorWidth);
}

QSize IndicatorColumn::sizeHint() const
{
    // Fixed width: the base class would measure sections, which here means rows.
    return {kIndicatorWidth, defaultSectionSize()};
}

void IndicatorColumn::paintSection(QPainter* painter, const QRect& rect, int row) const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = row;
    option.position = QStyleOptionHeader::Middle;
    // CE_HeaderSection draws the bare section without a label, so no row number appears under the
    // mark.
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

    const PaymentGrid::Mark mark = m_grid.mark(row);
    if (mark == PaymentGrid::Mark::None)
        return;
    // Pen, brush and render hint would otherwise carry over into the sections painted next.
    painter->save();
    const QColor ink = palette().color(QPalette::ButtonText);
    const QPoint c = rect.center();
    painter->setPen(ink);
    switch (mark) {
    case PaymentGrid::Mark::Current:
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        // Points right: in a 12 by 16 section at the origin the centre is (5, 7), giving (3, 3),
        // (7, 7) and (3, 11).
        painter->drawPolygon(
            QPolygon({QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)}));
        break;
    case PaymentGrid::Mark::Editing:
        painter->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
        painter->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
        painter->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
        break;
    case PaymentGrid::Mark::Inserting:
        painter->drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
        painter->drawLine(c.x() - 3, c.y() - 2, c.x() + 3, c.y() + 2);
        painter->drawLine(c.x() - 3, c.y() + 2, c.x() + 3, c.y() - 2);
        break;
    case PaymentGrid::Mark::None: break;
    }
    painter->restore();
}

} // namespace sorvanti::ui
