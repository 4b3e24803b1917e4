/*
 * Draws the current style's tab widget frame around the panel, and a focus rectangle inside it
 * while the panel itself has the focus.
 */
#include "ui/searchpanel.h"

#include <QStyleOptionFocusRect>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

namespace sorvanti::ui {

SearchPanel::SearchPanel(QWidget* parent)
    : QWidget(parent)
{
    // Tab reaches the panel, but a mouse click does not give it the focus.
    setFocusPolicy(Qt::TabFocus);
}

void SearchPanel::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    frame.shape = QTabBar::RoundedNorth;
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
    if (hasFocus()) {
        // Without tabs there is nothing else to show where the focus is.
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Three pixels in on each side: a 100 by 50 panel gets a 94 by 44 rectangle.
        focus.rect = rect().adjusted(3, 3, -3, -3);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace sorvanti::ui
