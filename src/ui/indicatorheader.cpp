/*
 * Draws a narrow vertical header whose sections show the state of their rows. For each section the
 * style paints the plain header first, then a small mark is drawn over it, chosen by the value the
 * model returns for IndicatorRole. No state is kept here, so a changed mark shows only once the
 * section is repainted.
 */
#include "ui/indicatorheader.h"

#include "ui/paymentmodel.h"

#include <QPainter>
#include <QPolygon>

namespace sorvanti::ui {

IndicatorHeader::IndicatorHeader(QWidget* parent)
    : QHeaderView(Qt::Vertical, parent)
{
    // Row heights cannot be dragged here, and a click on a section selects no row.
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
    setFixedWidth(kWidth);
}

QSize IndicatorHeader::sizeHint() const
{
    return {kWidth, defaultSectionSize()};
}

void IndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.position = QStyleOptionHeader::Middle;
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

    using Indicator = PaymentModel::Indicator;
    const auto mark = Indicator(model()->headerData(logicalIndex, Qt::Vertical, PaymentModel::IndicatorRole).toInt());
    if (mark == Indicator::None)
        return;
    // Pen, brush and antialiasing change below; restoring them keeps one section's mark from
    // affecting the next.
    painter->save();
    const QColor ink = palette().color(QPalette::ButtonText);
    const QPoint c = rect.center();
    switch (mark) {
    // A filled triangle pointing right: in a 12 by 17 section at the origin the centre is (5, 8),
    // giving the corners (3, 4), (7, 8) and (3, 12).
    case Indicator::Current:
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        painter->drawPolygon(
            QPolygon({QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)}));
        break;
    case Indicator::Editing:
        painter->setPen(ink);
        painter->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
        painter->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
        painter->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
        break;
    case Indicator::Inserting:
        painter->setPen(ink);
        painter->drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
        painter->drawLine(c.x() - 3, c.y() - 2, c.x() + 3, c.y() + 2);
        painter->drawLine(c.x() - 3, c.y() + 2, c.x() + 3, c.y() - 2);
        break;
    case Indicator::None: break;
    }
    painter->restore();
}

} // namespace sorvanti::ui
